#pragma once
// Links to a scripted peer for the wire-format tests: one that serves
// fixture bytes to a reader, and a check that a writer produced exactly a
// fixture.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dicom/net/Buffer.h"
#include "tests/support/ScriptedPeer.h"

namespace wiretest {

using testsupport::Bytes;
using testsupport::ScriptedPeer;

// A big-endian Link connected to a peer that sends these bytes and then
// waits for the Link to close.
class Served {
 public:
  explicit Served(const Bytes& bytes, bool thenClose = false)
      : peer_(thenClose ? std::vector<ScriptedPeer::Step>{ScriptedPeer::Send(bytes), ScriptedPeer::Close()}
                        : std::vector<ScriptedPeer::Step>{ScriptedPeer::Send(bytes), ScriptedPeer::WaitForClose()}) {
    link_.SetInByteOrder(2);
    link_.SetOutByteOrder(2);
    EXPECT_TRUE(link_.dsocket.Connect("127.0.0.1", peer_.Port()));
  }
  ~Served() { link_.dsocket.Close(); }

  Buffer& Link() { return link_; }
  uint8_t Type() {
    uint8_t type = 0;
    link_.Read8(type);
    return type;
  }

 private:
  ScriptedPeer peer_;
  Buffer link_;
};

// Runs write on a big-endian Link and holds what the peer received
// against the expected bytes.
inline ::testing::AssertionResult Writes(const Bytes& expected, const std::function<void(Buffer&)>& write) {
  ScriptedPeer peer({ScriptedPeer::Expect(expected), ScriptedPeer::WaitForClose()});
  {
    Buffer link;
    link.SetInByteOrder(2);
    link.SetOutByteOrder(2);
    if (!link.dsocket.Connect("127.0.0.1", peer.Port())) return ::testing::AssertionFailure() << "no connection";
    write(link);
    link.Flush();
  }
  peer.Finish();
  if (!peer.Failures().empty()) return ::testing::AssertionFailure() << peer.Failures().front();
  if (peer.Received() != expected)
    return ::testing::AssertionFailure() << "more than expected: " << testsupport::Hex(peer.Received());
  return ::testing::AssertionSuccess();
}

}  // namespace wiretest
