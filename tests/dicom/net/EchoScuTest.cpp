// The Verification SCU and the Echo button's test against a scripted PACS.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "dicom/net/EchoSCU.h"
#include "dicom/net/EchoTest.h"
#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/PDU_Service.h"
#include "tests/dicom/net/ServiceSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"

using servicetest::AnswerThen;
using servicetest::EchoResponse;
using servicetest::Joined;
using servicetest::Released;
using servicetest::Steps;
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::ClosedPort;
using testsupport::Hex;
using testsupport::LogCapture;
using testsupport::MessageBoxRecorder;
using testsupport::Pdv;
using testsupport::ScriptedPeer;
using testsupport::SimpleAccept;
using testsupport::Text;
namespace ul = testsupport;

namespace {

// The first C-ECHO-RQ of a run, 80 bytes: the context drew 1 and the accept
// item the placeholder 2, so the message ID is 3.
const Bytes kFirstEchoRequest = Concat({
    Hex("04 00 00 00 00 4A"),                                              // P-DATA-TF, length 74
    Hex("00 00 00 46 01 03"),                                              // PDV length 70, context 1, command, last
    Hex("00 00 00 00 04 00 00 00 38 00 00 00"),                            // (0000,0000) UL: group length 56
    Hex("00 00 02 00 12 00 00 00"), Text("1.2.840.10008.1.1"), Hex("00"),  // (0000,0002) UI: Verification, zero-padded
    Hex("00 00 00 01 02 00 00 00 30 00"),                                  // (0000,0100) US: C-ECHO-RQ
    Hex("00 00 10 01 02 00 00 00 03 00"),                                  // (0000,0110) US: message ID 3
    Hex("00 00 00 08 02 00 00 00 01 01"),                                  // (0000,0800) US: no data set
});

// Where the message ID sits in a C-ECHO-RQ PDU like the one above.
constexpr size_t kMessageIDOffset = 12 + 12 + 26 + 10 + 8;

// A PACS that accepts the context, answers the echo and releases.
Steps WellBehaved(uint16_t messageID = 3, std::optional<uint16_t> status = 0, uint16_t commandField = 0x8030,
                  uint8_t contextID = 1) {
  // Steps of a PACS that reads the A-ASSOCIATE-RQ (PDU type 0x01), accepts contextID, and reads
  // the P-DATA-TF (0x04) carrying the request. It then answers with messageID, status and
  // commandField, and plays Released. The defaults, ID 3 and context 1, are what the first echo
  // after IdentifierCounter = 1 uses.
  return Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(contextID)), ScriptedPeer::ReadPdu(0x04),
                  ScriptedPeer::Send(EchoResponse(contextID, messageID, status, commandField))},
                 Released()});
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(EchoSCU, SucceedsAndSendsTheFirstRequestOfARun) {
  // Reset so that this run draws the numbers kFirstEchoRequest was built from: context 1 and
  // message ID 3.
  IdentifierCounter = 1;
  // Expect compares the C-ECHO-RQ byte for byte, so any change in element order, padding or
  // lengths fails here.
  ScriptedPeer peer(Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1)),
                             ScriptedPeer::Expect(kFirstEchoRequest), ScriptedPeer::Send(EchoResponse(1, 3))},
                            Released()}));
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5));
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  // Exactly one connection, and the requester closes it after the release.
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_TRUE(peer.RequesterClosed());
}

TEST(EchoSCU, ContinuesTheCounterInASecondEcho) {
  // The counter is not reset between the two echoes. After one run from 1, the next echo proposes
  // context 5 and sends message ID 7.
  IdentifierCounter = 1;
  {
    ScriptedPeer first(WellBehaved(3));
    EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", first.Port(), 5));
  }
  ScriptedPeer second(WellBehaved(7, 0, 0x8030, 5));
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", second.Port(), 5));
  second.Finish();
  ASSERT_EQ(second.Pdus().size(), 2u);
  // In the A-ASSOCIATE-RQ, the presentation context's ID lies past the 74-byte fixed part, the
  // 25-byte item before it and the item's own 4-byte header.
  EXPECT_EQ(second.Pdus()[0][74 + 25 + 4], 5);  // the proposed context's ID
  const Bytes& request = second.Pdus()[1];
  // In the P-DATA-TF, 6 bytes of PDU header and the 4-byte PDV length come before the PDV's
  // context ID.
  EXPECT_EQ(request[10], 5);
  // kMessageIDOffset is 68: 12 bytes of PDU and PDV headers, the 12-byte group length, the 26-byte
  // UID element, the 10-byte command field and the 8-byte header of the message ID. The ID itself
  // is little-endian.
  EXPECT_EQ(Bytes(request.begin() + kMessageIDOffset, request.begin() + kMessageIDOffset + 2), Hex("07 00"));
}

struct ResponseCase {
  const char* name;
  std::optional<uint16_t> status;
  uint16_t commandField;
  bool success;
};

class EchoSCUJudges : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(EchoSCUJudges, CommandFieldAndStatus) {
  IdentifierCounter = 1;
  ScriptedPeer peer(WellBehaved(3, GetParam().status, GetParam().commandField));
  EXPECT_EQ(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5), GetParam().success);
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}

// Success needs both 0x8030 as the command field and a status of 0 or none. The warning B000 fails
// like a refusal, and a zero status does not rescue a response with another command field.
INSTANTIATE_TEST_SUITE_P(Responses, EchoSCUJudges,
                         ::testing::Values(ResponseCase{"Success", 0x0000, 0x8030, true},
                                           ResponseCase{"RefusedStatus", 0x0110, 0x8030, false},
                                           ResponseCase{"WarningStatus", 0xB000, 0x8030, false},
                                           // an absent Status reads as 0: success
                                           ResponseCase{"NoStatus", std::nullopt, 0x8030, true},
                                           ResponseCase{"NotAnEchoResponse", 0x0000, 0x8020, false},
                                           ResponseCase{"TheRequestEchoedBack", 0x0000, 0x0030, false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct TitleCase {
  const char* name;
  std::string calling;
  std::string called;
  std::string callingOnWire;
  std::string calledOnWire;
};

class EchoSCUTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(EchoSCUTitles, GoOutBlankPaddedToSixteen) {
  ScriptedPeer peer(WellBehaved(0));
  EchoSCU(GetParam().calling, GetParam().called, "127.0.0.1", peer.Port(), 5);
  peer.Finish();
  ASSERT_FALSE(peer.Pdus().empty());
  const Bytes& request = peer.Pdus()[0];
  // The called title sits at bytes 10 to 25, after the 6-byte PDU header, the 2-byte protocol
  // version and 2 reserved bytes; the calling title follows at bytes 26 to 41.
  EXPECT_EQ(std::string(request.begin() + 10, request.begin() + 26), GetParam().calledOnWire);
  EXPECT_EQ(std::string(request.begin() + 26, request.begin() + 42), GetParam().callingOnWire);
}

// A 20-character calling title keeps only its first 16 characters; shorter titles, and an empty
// one, are padded with spaces to 16.
INSTANTIATE_TEST_SUITE_P(
    Titles, EchoSCUTitles,
    ::testing::Values(TitleCase{"Short", "RIZUDEVE", "PACS", "RIZUDEVE        ", "PACS            "},
                      TitleCase{"Long", "ABCDEFGHIJKLMNOPQRST", "PACS", "ABCDEFGHIJKLMNOP", "PACS            "},
                      TitleCase{"EmptyCalled", "RIZUDEVE", "", "RIZUDEVE        ", "                "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EchoSCU, FailsWithoutRequestWhenThePacsRejects) {
  LogCapture log;
  ScriptedPeer peer(AnswerThen(ul::RejectPdu(1, 1, 3)));
  EXPECT_FALSE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5));
  peer.Finish();
  // Only the association request arrives: a rejected association is neither released nor aborted.
  ASSERT_EQ(peer.Pdus().size(), 1u);
  EXPECT_EQ(peer.Received().size(), peer.Pdus()[0].size());  // the request, and nothing after it
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"ERROR, Association Rejected...", "ERROR, EchoSCU, OpenAssoc failed"}));
}

TEST(EchoSCU, FailsWhenNothingListens) {
  LogCapture log;
  ClosedPort port;
  EXPECT_FALSE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", port.Port(), 5));
  EXPECT_EQ(log.Messages().back(), "ERROR, EchoSCU, OpenAssoc failed");
}

// EchoSCU's own steps, with the read time-out brought down to 0 once the
// association stands, so that the wait for the response ends at once.
TEST(EchoSCU, GivesUpAtItsTimeOutWithoutReleasing) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1)), ScriptedPeer::ReadPdu(0x04),
                     ScriptedPeer::WaitForClose()});
  {
    PDU_Service service;
    ASSERT_TRUE(OpenAssociation(service, "RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), kVerificationSOPClassUID, 5));
    // With a time-out of 0, the wait for the response fails at once instead of after 5 seconds.
    service.Link.dsocket.SetTimeOut(0);
    ASSERT_TRUE(WriteEchoRQ(service, kVerificationSOPClassUID));
    EXPECT_FALSE(ReadEchoRSP(service));
    // The failed read has closed the link, so the Release that follows reports true without
    // putting an A-RELEASE-RQ on the wire.
    EXPECT_FALSE(service.Link.dsocket.IsConnected());
    EXPECT_TRUE(service.Release());
  }
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  // The request and the C-ECHO-RQ, and no A-RELEASE-RQ after them.
  ASSERT_EQ(peer.Pdus().size(), 2u);
  EXPECT_EQ(peer.Received().size(), peer.Pdus()[0].size() + peer.Pdus()[1].size());
  EXPECT_TRUE(Contains(log.Messages(), "ERROR, Socket::ReadBinary, Timed out"));
}

TEST(EchoSCU, ReadsAResponseSplitAcrossPdvsAndPdus) {
  // The command is cut after byte 30 and again after byte 31. The first two pieces travel as
  // non-last command PDVs (0x01) in one PDU and the tail as the last one (0x03) in a second PDU,
  // so EchoSCU must join all three.
  const Bytes response = ul::EchoResponseCommand(3, 0);
  const Bytes head(response.begin(), response.begin() + 30);
  const Bytes middle(response.begin() + 30, response.begin() + 31);
  const Bytes tail(response.begin() + 31, response.end());
  ScriptedPeer peer(Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1)), ScriptedPeer::ReadPdu(0x04),
                             ScriptedPeer::Send(ul::PData(Concat({Pdv(1, 0x01, head), Pdv(1, 0x01, middle)}))),
                             ScriptedPeer::Send(ul::PData(Pdv(1, 0x03, tail)))},
                            Released()}));
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5));
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}

TEST(EchoSCU, FailsWhenThePacsReleasesInsteadOfAnswering) {
  // The PACS sends an A-RELEASE-RQ where the response belongs. The SCU must answer with an
  // A-RELEASE-RP and still report failure.
  ScriptedPeer peer({ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1)), ScriptedPeer::ReadPdu(0x04),
                     ScriptedPeer::Send(ul::ReleaseRQ()), ScriptedPeer::Expect(ul::ReleaseRP()), ScriptedPeer::Close()});
  EXPECT_FALSE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5));
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  EXPECT_EQ(peer.Connections(), 1);
}

TEST(EchoSCU, DumpsTheMessagesAtLevelTwo) {
  // At level 2, the padded titles, the direction of each message and the dumped elements are
  // logged; 32816 is 0x8030, the response's command field.
  LogCapture log(2);
  ScriptedPeer peer(WellBehaved(0));
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5));
  const auto lines = log.Messages();
  EXPECT_TRUE(Contains(lines, "INFO, OpenAssociation, Calling Ap. Title: RIZUDEVE        "));
  EXPECT_TRUE(Contains(lines, "INFO, OpenAssociation, Called Ap. Title: PACS            "));
  EXPECT_TRUE(Contains(lines, "RIZUDEVE >> PACS"));
  EXPECT_TRUE(Contains(lines, "RIZUDEVE << PACS"));
  EXPECT_TRUE(Contains(lines, "(0000,0100),  2, US, Command Field: 32816"));
}

TEST(EchoButtonTest, ShowsOkWhenThePacsAnswers) {
  MessageBoxRecorder boxes;
  ScriptedPeer peer(WellBehaved(0));
  EXPECT_TRUE(RunEchoTest("RIZUDEVE", "PACS", "127.0.0.1", peer.Port()));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"DICOM Echo OK!"});
}

TEST(EchoButtonTest, ShowsFailedWhenNothingListens) {
  MessageBoxRecorder boxes;
  ClosedPort port;
  EXPECT_FALSE(RunEchoTest("RIZUDEVE", "PACS", "127.0.0.1", port.Port()));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"ERROR, DICOM Echo Failed!"});
}

// Whatever a broken or hostile PACS sends, the echo ends with false, at once
// when the PACS hangs up, and without touching memory it should not.
TEST(EchoSCU, SurvivesGarbageInsteadOfAnswers) {
  // A fixed seed makes every round the same on each run, so a failing round number can be
  // replayed.
  std::mt19937 random(20240611);
  const auto garbage = [&](bool accepted) {
    const uint8_t types[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x55};
    Bytes pdu = {types[random() % 8], 0x00};
    // The lengths sit at the edges, from 0 to 0xFFFFFFF0, plus one random value below 400. The
    // body is drawn separately, so it can be shorter or longer than the length claims.
    const uint32_t lengths[] = {0u, 1u, 5u, 68u, 74u, 0xFFFFu, 0xFFFFFFF0u, static_cast<uint32_t>(random() % 400)};
    const Bytes length = ul::Be32(lengths[random() % 8]);
    pdu.insert(pdu.end(), length.begin(), length.end());
    const size_t body = random() % 400;
    for (size_t i = 0; i < body; ++i) pdu.push_back(static_cast<uint8_t>(random()));
    // Now and then a plausible start: an accept's fixed part, or a PDV header.
    if (!accepted && pdu[0] == 0x02 && pdu.size() > 10) pdu[6] = 0x00, pdu[7] = 0x01;
    return pdu;
  };
  // Even rounds send the garbage in place of the A-ASSOCIATE-AC; odd rounds send it after a real
  // accept and the C-ECHO-RQ.
  for (int round = 0; round < 150; ++round) {
    const bool afterAccept = round % 2 == 1;
    Steps steps = {ScriptedPeer::ReadPdu(0x01)};
    if (afterAccept) {
      // SimpleAccept's third argument is 0 in about a third of the rounds and 16384 in the rest.
      steps.push_back(ScriptedPeer::Send(SimpleAccept(1, ul::kImplicitLE, random() % 3 == 0 ? 0 : 16384)));
      steps.push_back(ScriptedPeer::ReadPdu(0x04));
    }
    steps.push_back(ScriptedPeer::Send(garbage(afterAccept)));
    steps.push_back(ScriptedPeer::Close());
    ScriptedPeer peer(steps);
    LogCapture log;
    EXPECT_FALSE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 5)) << "round " << round;
    // Every wait ended with the hang-up, none at the time-out.
    EXPECT_FALSE(Contains(log.Messages(), "ERROR, Socket::ReadBinary, Timed out")) << "round " << round;
    peer.Finish();
    EXPECT_EQ(peer.Connections(), 1);
  }
}
