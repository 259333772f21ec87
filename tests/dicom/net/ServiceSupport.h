#pragma once
// Scripts of a PACS for the association and echo tests: what it answers to
// the A-ASSOCIATE-RQ, and the C-ECHO exchange.

#include <vector>

#include "tests/support/ScriptedPeer.h"
#include "tests/support/UpperLayerBytes.h"

namespace servicetest {

using testsupport::Bytes;
using testsupport::ScriptedPeer;
using Steps = std::vector<ScriptedPeer::Step>;

// Reads the request, answers it, then plays the rest.
inline Steps AnswerThen(const Bytes& answer, Steps rest = {ScriptedPeer::WaitForClose()}) {
  Steps steps = {ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(answer)};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

// The orderly end as an acceptor plays it.
inline Steps Released() {
  return {ScriptedPeer::Expect(testsupport::ReleaseRQ()), ScriptedPeer::Send(testsupport::ReleaseRP()),
          ScriptedPeer::WaitForClose()};
}

// A whole command in one PDV, context and message ID as given.
inline Bytes EchoResponse(uint8_t contextID, uint16_t messageID, std::optional<uint16_t> status = 0,
                          uint16_t commandField = 0x8030) {
  return testsupport::PData(
      testsupport::Pdv(contextID, 0x03, testsupport::EchoResponseCommand(messageID, status, commandField)));
}

inline Steps Joined(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace servicetest
