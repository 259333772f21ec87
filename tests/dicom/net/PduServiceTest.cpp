// The association service against a scripted PACS: what it accepts, what
// it refuses, and how messages travel and fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "dicom/data/DcmObj.h"
#include "dicom/data/DcmTag.h"
#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/PDU_Service.h"
#include "tests/dicom/net/ServiceSupport.h"
#include "tests/support/LogCapture.h"

using servicetest::AnswerThen;
using servicetest::EchoResponse;
using servicetest::Joined;
using servicetest::Released;
using servicetest::Steps;
using testsupport::AcceptItem;
using testsupport::AssociateAC;
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::ClosedPort;
using testsupport::Hex;
using testsupport::LogCapture;
using testsupport::Pdv;
using testsupport::ScriptedPeer;
using testsupport::SimpleAccept;
using testsupport::Text;
using testsupport::UidItem;
using testsupport::UserInfoItem;
namespace ul = testsupport;

namespace {

// What the Verification SCU proposes: one context, Verification with
// implicit VR little endian. The read time-out only ends a test whose peer
// went astray.
void ProposeVerification(PDU_Service& service) {
  // AE titles are blank-padded to 16 characters here, which is the width of the request's title
  // fields, so the strings go out unchanged.
  service.assocRQ.SetCalledApTitle("PACS            ");
  service.assocRQ.SetCallingApTitle("RIZUDEVE        ");
  // The request takes ownership of the context through the unique_ptr, so `context` is empty after
  // the move below. It gets no ID here.
  auto context = std::make_unique<PresentationContext>();
  context->SetAbstractSyntax(ul::kVerification);
  context->AddTransferSyntax(ul::kImplicitLE);
  service.assocRQ.AddPresentationContext(std::move(context));
  service.Link.dsocket.SetTimeOut(5);
}

// Matches whole lines only, not substrings. Tests use it where other log lines around the one
// checked may vary in number or order.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A command set of 68 bytes when encoded: the C-ECHO-RQ with message ID 1.
std::unique_ptr<DcmObj> EchoCommand() {
  // The order of elements follows their tags, and the encoding below expects exactly this order.
  auto command = std::make_unique<DcmObj>();
  // Group length 56 counts the bytes after this element: (0000,0002) takes 8 + 18 = 26, and each
  // of the three US elements takes 8 + 2 = 10. That gives 26 + 30 = 56, and with this element's
  // own 12 bytes the command set is 68.
  command->addTag(std::make_unique<DcmTag>(0x0000, 0x0000, uint32_t{56}, "UL"));
  // The UID has 17 characters, so its encoding is padded with one zero byte to the even length 18,
  // as kEchoCommandBytes shows.
  command->addTag(std::make_unique<DcmTag>(0x0000, 0x0002, std::string(ul::kVerification), "UI"));
  command->addTag(std::make_unique<DcmTag>(0x0000, 0x0100, uint16_t{0x0030}, "US"));
  command->addTag(std::make_unique<DcmTag>(0x0000, 0x0110, uint16_t{1}, "US"));
  // 0x0101 is the DICOM value for "no data set follows"; the dump below prints it as Data Set Type
  // 257.
  command->addTag(std::make_unique<DcmTag>(0x0000, 0x0800, uint16_t{0x0101}, "US"));
  return command;
}

// Implicit VR little endian: each element is its group and element as little-endian 16-bit values,
// a 32-bit length, then the value, with no VR letters. The sum is 12 + 26 + 10 + 10 + 10 = 68
// bytes, the concatenation the fragment test expects after reassembly.
const Bytes kEchoCommandBytes = Concat({
    Hex("00 00 00 00 04 00 00 00 38 00 00 00"),                            // (0000,0000) UL 56
    Hex("00 00 02 00 12 00 00 00"), Text("1.2.840.10008.1.1"), Hex("00"),  // (0000,0002) UI, padded
    Hex("00 00 00 01 02 00 00 00 30 00"),                                  // (0000,0100) US 0x0030
    Hex("00 00 10 01 02 00 00 00 01 00"),                                  // (0000,0110) US 1
    Hex("00 00 00 08 02 00 00 00 01 01"),                                  // (0000,0800) US 0x0101
});

}  // namespace

// Connect ---------------------------------------------------------------------

TEST(PduServiceConnect, EstablishesTheAssociationOnContextOne) {
  // IdentifierCounter is a global that reading accept items advances. Resetting it makes this test
  // start from the same value whatever ran before.
  IdentifierCounter = 1;
  // Level 2 lets INFO lines into the capture. Captures made without a level are only checked for
  // ERROR and WARNING lines and dump output.
  LogCapture log(2);
  ScriptedPeer peer(AnswerThen(SimpleAccept(1)));
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_TRUE(service.Connect("127.0.0.1", peer.Port()));
  // PresentationContextID is the context Write uses; 0 means none was chosen, and Write then
  // refuses.
  EXPECT_EQ(service.pdata.PresentationContextID, 1);
  ASSERT_EQ(service.AcceptedContexts.size(), 1u);
  std::string syntax;
  EXPECT_TRUE(service.GetTransferSyntaxUID(1, syntax));
  EXPECT_EQ(syntax, ul::kImplicitLE);
  // ID 3 was never accepted, so the lookup reports false rather than an empty syntax.
  EXPECT_FALSE(service.GetTransferSyntaxUID(3, syntax));
  const auto lines = log.Messages();
  EXPECT_TRUE(Contains(lines, "INFO, Connected to: 127.0.0.1:" + peer.Port()));
  EXPECT_TRUE(Contains(lines, "INFO, PDU_Service::Connect, Item Type: 2"));
  EXPECT_TRUE(Contains(lines, "Presentation Context Accept ID: 1, Transfer Syntax: 1.2.840.10008.1.2"));
  // ProposeVerification sets none of the user information, so these three values are what Connect
  // put into the request itself.
  EXPECT_EQ(service.assocRQ.UserInfo.MaxSubLength.MaximumLength, 16384u);
  EXPECT_EQ(service.assocRQ.UserInfo.ImpClass.UID, kImplementationClassUID);
  EXPECT_EQ(service.assocRQ.UserInfo.ImpVersion.UID, "VelmoraSoft");
}

// `contexts` holds the raw accept items placed between the application context and the user
// information. `chosen` is the ID expected in pdata afterwards.
struct ChoiceCase {
  const char* name;
  Bytes contexts;
  uint8_t chosen;
  // Every accepted context, chosen or not, with its transfer syntax.
  std::vector<std::pair<uint8_t, std::string>> accepted;
};

class PduServiceConnectChooses : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PduServiceConnectChooses, TheFirstAcceptedContextWithARecognisedSyntax) {
  // The accept is built item by item so each case controls which contexts come back and with which
  // result and syntax.
  ScriptedPeer peer(
      AnswerThen(AssociateAC(Concat({UidItem(0x10, ul::kAppContext), GetParam().contexts, UserInfoItem(16384)}))));
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_TRUE(service.Connect("127.0.0.1", peer.Port()));
  EXPECT_EQ(service.pdata.PresentationContextID, GetParam().chosen);
  // AcceptedContexts keeps every context with result 0, including ones passed over for sending.
  EXPECT_EQ(service.AcceptedContexts.size(), GetParam().accepted.size());
  for (const auto& [id, transferSyntax] : GetParam().accepted) {
    std::string syntax;
    EXPECT_TRUE(service.GetTransferSyntaxUID(id, syntax)) << int{id};
    EXPECT_EQ(syntax, transferSyntax);
  }
}

// AcceptItem(id, result, syntax). Result 0 accepts; nonzero results are rejections and are never
// kept. The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Answers, PduServiceConnectChooses,
    ::testing::Values(
        // membership, not rank: JPEG baseline comes first and wins over explicit VR little endian
        ChoiceCase{"FirstOfTwoRecognised",
                   Concat({AcceptItem(1, 0, ul::kJpegBaseline), AcceptItem(3, 0, ul::kExplicitLE)}),
                   1,
                   {{1, ul::kJpegBaseline}, {3, ul::kExplicitLE}}},
        // explicit big endian is kept for decoding but never chosen
        ChoiceCase{"PassingOverExplicitBigEndian",
                   Concat({AcceptItem(1, 0, ul::kExplicitBE), AcceptItem(3, 0, ul::kImplicitLE)}),
                   3,
                   {{1, ul::kExplicitBE}, {3, ul::kImplicitLE}}},
        // a rejected context is not kept, whatever its syntax
        ChoiceCase{"PassingOverARejection",
                   Concat({AcceptItem(1, 3, ul::kImplicitLE), AcceptItem(3, 0, ul::kExplicitLE)}),
                   3,
                   {{3, ul::kExplicitLE}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct NoContextCase {
  const char* name;
  Bytes contexts;
  // The full, exact sequence of captured log lines, not a subset.
  std::vector<std::string> lines;
};

class PduServiceConnectWithoutContext : public ::testing::TestWithParam<NoContextCase> {};

// Connect can fail after a well-formed accept; it must still close the socket, which the peer
// observes once its script has finished.
TEST_P(PduServiceConnectWithoutContext, FailsAndClosesTheConnection) {
  LogCapture log;
  ScriptedPeer peer(AnswerThen(AssociateAC(Concat({UidItem(0x10, ul::kAppContext), GetParam().contexts, UserInfoItem(16384)}))));
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_FALSE(service.Connect("127.0.0.1", peer.Port()));
  EXPECT_FALSE(service.Link.dsocket.IsConnected());
  // The ID stays 0, so any later Write is refused.
  EXPECT_EQ(service.pdata.PresentationContextID, 0);
  EXPECT_EQ(log.Messages(), GetParam().lines);
  peer.Finish();
  EXPECT_TRUE(peer.RequesterClosed());
}

// All three cases fail at the same point, finding no usable transfer syntax. Only the case with no
// accept items at all logs the extra warning about a count of zero.
INSTANTIATE_TEST_SUITE_P(
    Answers, PduServiceConnectWithoutContext,
    ::testing::Values(
        NoContextCase{"OnlyExplicitBigEndian",
                      AcceptItem(1, 0, ul::kExplicitBE),
                      {"ERROR, Transfer Syntax is Empty", "ERROR, PDU_Service::Connect, InterogateAAssociateAC failed"}},
        NoContextCase{"EveryContextRejected",
                      Concat({AcceptItem(1, 1, ul::kImplicitLE), AcceptItem(3, 2, ul::kImplicitLE),
                           AcceptItem(5, 3, ul::kImplicitLE), AcceptItem(7, 4, ul::kImplicitLE)}),
                      {"ERROR, Transfer Syntax is Empty", "ERROR, PDU_Service::Connect, InterogateAAssociateAC failed"}},
        NoContextCase{"NoContextAtAll",
                      {},
                      {"WARNING, assocAC.PresContextAccepts Count==0", "ERROR, Transfer Syntax is Empty",
                       "ERROR, PDU_Service::Connect, InterogateAAssociateAC failed"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PduServiceConnect, KeepsNoRejectedContext) {
  ScriptedPeer peer(AnswerThen(AssociateAC(
      Concat({UidItem(0x10, ul::kAppContext), AcceptItem(1, 3, ul::kImplicitLE), UserInfoItem(16384)}))));
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_FALSE(service.Connect("127.0.0.1", peer.Port()));
  // The rejected item is still stored in assocAC with its result. It is only left out of
  // AcceptedContexts, which the transfer syntax lookup reads.
  ASSERT_EQ(service.assocAC.PresContextAccepts.size(), 1u);
  EXPECT_EQ(service.assocAC.PresContextAccepts[0]->Result, 3);
  EXPECT_TRUE(service.AcceptedContexts.empty());
}

TEST(PduServiceConnect, FailsWhenPeerRejects) {
  LogCapture log;
  ScriptedPeer peer(AnswerThen(ul::RejectPdu(2, 1, 7)));
  PDU_Service service;
  ProposeVerification(service);
  // The three reject fields are copied into assocRJ unchanged before Connect returns false and
  // closes.
  EXPECT_FALSE(service.Connect("127.0.0.1", peer.Port()));
  EXPECT_FALSE(service.Link.dsocket.IsConnected());
  EXPECT_EQ(service.assocRJ.Result, 2);
  EXPECT_EQ(service.assocRJ.Source, 1);
  EXPECT_EQ(service.assocRJ.Reason, 7);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR, Association Rejected..."});
}

TEST(PduServiceConnect, FailsOnAnAbortInsteadOfAnAccept) {
  LogCapture log;
  ScriptedPeer peer(AnswerThen(ul::AbortPdu(2, 0)));
  PDU_Service service;
  ProposeVerification(service);
  // An A-ABORT where an accept was expected is logged as a corrupt transmission, not as an abort.
  EXPECT_FALSE(service.Connect("127.0.0.1", peer.Port()));
  EXPECT_FALSE(service.Link.dsocket.IsConnected());
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR, Corrupt Transmission..."});
}

TEST(PduServiceConnect, FailsWhenNothingListens) {
  LogCapture log;
  ClosedPort port;
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_FALSE(service.Connect("127.0.0.1", port.Port()));
  // The socket error number is appended to the connection line; its value is fixed by this
  // expectation.
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"ERROR, Connecting to Socket: 127.0.0.1:" + port.Port() + ", 10061",
                                                      "ERROR, PDU_Service::Connect, Socket Level Error"}));
}

TEST(PduServiceConnect, FailsWhenThePeerHangsUpInsteadOfAnswering) {
  LogCapture log;
  // The peer reads the A-ASSOCIATE-RQ (type 0x01) and closes without answering. Only the last log
  // line is fixed here.
  ScriptedPeer peer({ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Close()});
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_FALSE(service.Connect("127.0.0.1", peer.Port()));
  EXPECT_EQ(log.Messages().back(), "ERROR, Corrupt Transmission...");
}

TEST(PduServiceConnect, FailsWhenTheAnswerIsCutOffAfterItsContext) {
  LogCapture log;
  // The fixed part, the application context and the accept item of context
  // 1 arrive; the user information does not.
  const Bytes accept = SimpleAccept(1);
  // 74 is the 6-byte PDU header plus the 68-byte fixed part. 25 is the application context item (4
  // + 21 characters). 29 is the accept item (8-byte header + 4 + 17 characters of syntax). The
  // extra 3 bytes cut the user information item inside its own 4-byte header.
  ScriptedPeer peer(AnswerThen(Bytes(accept.begin(), accept.begin() + 74 + 25 + 29 + 3), {ScriptedPeer::Close()}));
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_FALSE(service.Connect("127.0.0.1", peer.Port()));
  EXPECT_FALSE(service.Link.dsocket.IsConnected());
  // Context 1 was read before the cut, yet no context is chosen: Connect chooses only after the
  // whole accept has been read.
  EXPECT_EQ(service.assocAC.PresContextAccepts.size(), 1u);
  EXPECT_EQ(service.pdata.PresentationContextID, 0);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"ERROR, Buffer::ReadBlock, Error from ReadBinary()",
                                                      "ERROR, Buffer::Read, failed ReadBlock"}));
}

TEST(PduServiceConnect, ReadsPastAnExtendedNegotiationSubItem) {
  // The acceptor's user information starts with a 0x56 sub-item: its maximum
  // length is never read, the rest of the answer is.
  const Bytes extended = Hex("56 00 00 0A 00 06 31 2E 32 2E 33 34 01 00");
  // User information length 0x1A = 26 = 14 for the 0x56 sub-item + 8 for the maximum length + 4
  // for the empty class UID. The 0x56 sub-item's length 10 covers a 2-byte length, the 6
  // characters "1.2.34" and 2 more bytes.
  const Bytes userInfo = Concat({Hex("50 00 00 1A"), extended, Hex("51 00 00 04 00 00 00 40"), Hex("52 00 00 00")});
  // User information comes before the accept item here, so the test also shows the reader recovers
  // at PDU level after stopping inside the user information.
  ScriptedPeer peer(AnswerThen(AssociateAC(Concat({UidItem(0x10, ul::kAppContext), userInfo, AcceptItem(1, 0, ul::kImplicitLE)}))));
  PDU_Service service;
  ProposeVerification(service);
  EXPECT_TRUE(service.Connect("127.0.0.1", peer.Port()));
  // The sub-item carried 0x40 = 64; 0 shows reading of the user information stopped at the 0x56
  // sub-item.
  EXPECT_EQ(service.assocAC.UserInfo.MaxSubLength.MaximumLength, 0u);
  EXPECT_EQ(service.pdata.PresentationContextID, 1);
}

// Release -----------------------------------------------------------------------

TEST(PduServiceRelease, SendsTheRequestReadsTheAnswerAndCloses) {
  ScriptedPeer peer(AnswerThen(SimpleAccept(), Released()));
  PDU_Service service;
  ProposeVerification(service);
  ASSERT_TRUE(service.Connect("127.0.0.1", peer.Port()));
  // Release sends the A-RELEASE-RQ, reads the peer's answer and closes the socket.
  EXPECT_TRUE(service.Release());
  EXPECT_FALSE(service.Link.dsocket.IsConnected());
  peer.Finish();
  // gtest evaluates the streamed message only when the expectation fails, so front() is reached
  // only when Failures() is not empty.
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}

TEST(PduServiceRelease, SendsNothingWhenTheConnectionIsGone) {
  LogCapture log;
  PDU_Service service;
  // With no connection, Release reports success without sending or logging anything.
  EXPECT_TRUE(service.Release());
  EXPECT_TRUE(log.Messages().empty());
}

// Write -----------------------------------------------------------------------------

TEST(PduServiceWrite, RefusesBeforeAContextIsChosen) {
  LogCapture log;
  PDU_Service service;
  auto command = EchoCommand();
  EXPECT_FALSE(service.Write(*command, ul::kVerification, 1));
  // OutSize 0 shows the context check runs before the command is encoded into VRBuffer.
  EXPECT_EQ(service.pdata.VRBuffer.OutSize(), 0u);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR, PDU_Service::Write, pdata.PresentationContextID is 0"});
}

struct FragmentCase {
  const char* name;
  std::optional<uint32_t> maximum;  // the acceptor's, none when it sends no maximum length
  // Expected PDV value sizes, in sending order.
  std::vector<size_t> fragments;
};

class PduServiceWriteFragments : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(PduServiceWriteFragments, FollowTheAcceptorsMaximum) {
  // After the accept, the peer reads one P-DATA-TF PDU (type 0x04) per expected fragment, then
  // waits for the socket to close.
  Steps steps = {ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1, ul::kImplicitLE, GetParam().maximum))};
  for (size_t i = 0; i < GetParam().fragments.size(); ++i) steps.push_back(ScriptedPeer::ReadPdu(0x04));
  steps.push_back(ScriptedPeer::WaitForClose());
  ScriptedPeer peer(steps);
  PDU_Service service;
  ProposeVerification(service);
  ASSERT_TRUE(service.Connect("127.0.0.1", peer.Port()));
  auto command = EchoCommand();
  EXPECT_TRUE(service.Write(*command, ul::kVerification, 1));
  // Closing here ends the peer's WaitForClose step so Finish can return.
  service.Link.dsocket.Close();
  peer.Finish();
  ASSERT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  // Pdus() also holds the A-ASSOCIATE-RQ at index 0, hence the + 1 here and the i + 1 below.
  ASSERT_EQ(peer.Pdus().size(), GetParam().fragments.size() + 1);
  Bytes message;
  for (size_t i = 0; i < GetParam().fragments.size(); ++i) {
    const Bytes& pdu = peer.Pdus()[i + 1];
    const bool last = i + 1 == GetParam().fragments.size();
    // 12 = the 6-byte PDU header + the 4-byte PDV length + the context ID byte + the message
    // control header byte.
    ASSERT_EQ(pdu.size(), GetParam().fragments[i] + 12);
    EXPECT_EQ(pdu[10], 1);                     // context
    // Bit 0 marks a command and bit 1 the last fragment: 0x01 is a command fragment with more to
    // come, 0x03 the last one.
    EXPECT_EQ(pdu[11], last ? 0x03 : 0x01);  // command, last fragment
    message.insert(message.end(), pdu.begin() + 12, pdu.end());
  }
  EXPECT_EQ(message, kEchoCommandBytes);
}

// Fragment size is the maximum minus 6, the PDV's length, ID and header bytes. For 64 that gives
// 58, leaving 10 of the 68 bytes. For 12 it gives 6, so 68 = 11 × 6 + 2. For 6 it gives 0, which
// falls back to the default and holds all 68 bytes. A maximum of 0 means no limit.
INSTANTIATE_TEST_SUITE_P(Maximums, PduServiceWriteFragments,
                         ::testing::Values(FragmentCase{"Usual", 16384, {68}},
                                           FragmentCase{"ZeroMeansNoLimit", 0, {68}},
                                           FragmentCase{"NoneSent", std::nullopt, {68}},
                                           FragmentCase{"SixtyFour", 64, {58, 10}},
                                           FragmentCase{"SixGivesTheDefault", 6, {68}},
                                           FragmentCase{"Twelve", 12, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 2}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PduServiceWrite, NeverSendsMoreThanItsOwnMaximum) {
  LogCapture log(2);
  // The acceptor offers 1 << 20 = 1048576. Write keeps its own 16384 instead, and the INFO line
  // records the value it set.
  ScriptedPeer peer(AnswerThen(SimpleAccept(1, ul::kImplicitLE, 1u << 20)));
  PDU_Service service;
  ProposeVerification(service);
  ASSERT_TRUE(service.Connect("127.0.0.1", peer.Port()));
  auto command = EchoCommand();
  EXPECT_TRUE(service.Write(*command, ul::kVerification, 1));
  EXPECT_EQ(service.assocAC.UserInfo.MaxSubLength.MaximumLength, 16384u);
  // 16384 - 6 = 16378; a shorter message gets its own length as the fragment size.
  EXPECT_EQ(service.pdata.FragmentSize, 68u);  // the message was shorter than 16378
  EXPECT_TRUE(Contains(log.Messages(), "INFO, PDU_Service::Write, MaximumLength set to 16384"));
}

// Read --------------------------------------------------------------------------------

namespace {

// Connects a service to a peer that accepts context 1 and then plays rest.
struct Established {
  // The peer is initialized before the constructor body connects to its port. Members are
  // destroyed in reverse order, so the service goes before the peer. Connect's result is stored,
  // not asserted, and each test checks it before using the service.
  explicit Established(Steps rest)
      : peer(Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1))}, rest})) {
    ProposeVerification(service);
    connected = service.Connect("127.0.0.1", peer.Port());
  }
  ScriptedPeer peer;
  PDU_Service service;
  bool connected = false;
};

// The C-ECHO-RSP command answering message ID 1 with status 0.
const Bytes kResponse = ul::EchoResponseCommand(1, 0);

}  // namespace

TEST(PduServiceRead, AssemblesAResponseSplitAcrossPdvsAndPdus) {
  // The cuts at 20 and 50 fall inside elements, so Read must join raw bytes, not whole elements.
  const Bytes first(kResponse.begin(), kResponse.begin() + 20);
  const Bytes second(kResponse.begin() + 20, kResponse.begin() + 50);
  const Bytes third(kResponse.begin() + 50, kResponse.end());
  // Two non-last command PDVs (0x01) in one PDU, then the last (0x03) in a second PDU.
  Established association({ScriptedPeer::Send(ul::PData(Concat({Pdv(1, 0x01, first), Pdv(1, 0x01, second)}))),
                           ScriptedPeer::Send(ul::PData(Pdv(1, 0x03, third))), ScriptedPeer::WaitForClose()});
  ASSERT_TRUE(association.connected);
  DcmObj response;
  EXPECT_TRUE(association.service.Read(response));
  EXPECT_EQ(response.getUS(0x0000, 0x0100), 0x8030);
  EXPECT_EQ(response.getUS(0x0000, 0x0120), 1);
  // The syntax comes from the accepted context 1, implicit VR little endian, so explicitVR is
  // false.
  EXPECT_EQ(response.transferSyntax, ul::kImplicitLE);
  EXPECT_FALSE(response.explicitVR);
}

TEST(PduServiceRead, ContinuesWithTheRestOfAPduThatHeldTheEndOfTheLastMessage) {
  // One PDU: the last fragment of a command, then a second whole command.
  const Bytes second = ul::EchoResponseCommand(2, 0x0110);
  Established association(
      {ScriptedPeer::Send(ul::PData(Concat({Pdv(1, 0x03, kResponse), Pdv(1, 0x03, second)}))), ScriptedPeer::WaitForClose()});
  ASSERT_TRUE(association.connected);
  DcmObj one;
  DcmObj two;
  EXPECT_TRUE(association.service.Read(one));
  // A nonzero Length after the first Read is the unread rest of the same PDU. The second Read
  // continues from it without reading a new PDU header.
  EXPECT_NE(association.service.pdata.Length, 0u);
  EXPECT_TRUE(association.service.Read(two));
  EXPECT_EQ(one.getUS(0x0000, 0x0120), 1);
  EXPECT_EQ(two.getUS(0x0000, 0x0120), 2);
  EXPECT_EQ(two.getUS(0x0000, 0x0900), 0x0110);
  EXPECT_EQ(association.service.pdata.Length, 0u);
}

TEST(PduServiceRead, AbortsOnAContextThatWasNotAccepted) {
  LogCapture log;
  // Context 9 was never accepted. The peer expects exactly an A-ABORT with source 2 and reason 1
  // before the close.
  Established association({ScriptedPeer::Send(ul::PData(Pdv(9, 0x03, kResponse))),
                           ScriptedPeer::Expect(Hex("07 00 00 00 00 04 00 00 02 01")), ScriptedPeer::WaitForClose()});
  ASSERT_TRUE(association.connected);
  DcmObj response;
  EXPECT_FALSE(association.service.Read(response));
  EXPECT_FALSE(association.service.Link.dsocket.IsConnected());
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"ERROR, PDU_Service::ParseRawVRIntoDCM GetTransferSyntaxUID()",
                                                      "ERROR, PDU_Service::Read ParseRawVRIntoDCM()"}));
  association.peer.Finish();
  EXPECT_TRUE(association.peer.Failures().empty()) << association.peer.Failures().front();
}

TEST(PduServiceRead, AnswersAReleaseRequestAndReturnsFalse) {
  LogCapture log(2);
  // A peer's A-RELEASE-RQ during Read is answered with A-RELEASE-RP; Read then returns false
  // rather than a message.
  Established association({ScriptedPeer::Send(ul::ReleaseRQ()), ScriptedPeer::Expect(ul::ReleaseRP()),
                           ScriptedPeer::Close()});
  ASSERT_TRUE(association.connected);
  DcmObj response;
  EXPECT_FALSE(association.service.Read(response));
  EXPECT_TRUE(Contains(log.Messages(), "INFO, PDU_Service::Read Release-RQ"));
  association.peer.Finish();
  EXPECT_TRUE(association.peer.Failures().empty()) << association.peer.Failures().front();
}

struct OtherPduCase {
  const char* name;
  Bytes pdu;
  std::string line;
  // The expected A-ABORT bytes are checked as the last 10 bytes the peer received.
  bool aborts;  // an A-ABORT goes out before the connection is closed
};

class PduServiceReadOtherPdu : public ::testing::TestWithParam<OtherPduCase> {};

TEST_P(PduServiceReadOtherPdu, EndsTheAssociation) {
  LogCapture log;
  Established association({ScriptedPeer::Send(GetParam().pdu), ScriptedPeer::WaitForClose()});
  ASSERT_TRUE(association.connected);
  DcmObj response;
  EXPECT_FALSE(association.service.Read(response));
  EXPECT_FALSE(association.service.Link.dsocket.IsConnected());
  EXPECT_TRUE(Contains(log.Messages(), GetParam().line));
  association.peer.Finish();
  const Bytes& received = association.peer.Received();
  const Bytes abort = Hex("07 00 00 00 00 04 00 00 02 01");
  // The size check guards the subtraction below it when fewer than 10 bytes arrived.
  const bool aborted = received.size() >= 10 && Bytes(received.end() - 10, received.end()) == abort;
  EXPECT_EQ(aborted, GetParam().aborts);
}

INSTANTIATE_TEST_SUITE_P(
    Pdus, PduServiceReadOtherPdu,
    ::testing::Values(
        OtherPduCase{"AssociateRQ", Concat({Hex("01 00 00 00 00 44 00 01 00 00"), Bytes(64, 0x20)}),
                     "ERROR, PDU_Service::Read Associate-RQ", true},
        OtherPduCase{"AssociateAC", SimpleAccept(1), "ERROR, PDU_Service::Read Associate-AC", true},
        OtherPduCase{"AssociateRJ", ul::RejectPdu(), "ERROR, PDU_Service::Read Associate-RJ", true},
        OtherPduCase{"ReleaseRP", ul::ReleaseRP(), "WARNING, PDU_Service::Read Release-RSP", false},
        OtherPduCase{"Abort", ul::AbortPdu(), "WARNING, PDU_Service::Read Abort-RQ", false},
        OtherPduCase{"UnknownType", Hex("09 00 00 00 00 00"), "ERROR, PDU_Service::Read Protocol Error", true},
        OtherPduCase{"PdvLengthOne", Hex("04 00 00 00 00 06 00 00 00 01 01 03"),
                     "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PduServiceRead, EndsAtOnceWhenAHugePduIsCutOff) {
  LogCapture log;
  // 0xFFFFFFF0 = 4294967280 bytes are announced, then the peer closes after the 6-byte header.
  Established association({ScriptedPeer::Send(Hex("04 00 FF FF FF F0")), ScriptedPeer::Close()});
  ASSERT_TRUE(association.connected);
  DcmObj response;
  EXPECT_FALSE(association.service.Read(response));
  EXPECT_FALSE(association.service.Link.dsocket.IsConnected());
  const auto lines = log.Messages();
  // A time-out line would mean Read waited out the 5-second time-out instead of ending at the
  // close.
  EXPECT_FALSE(Contains(lines, "ERROR, Socket::ReadBinary, Timed out")) << "it waited instead of ending";
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "ERROR, PDataTF::ReadDynamic, VRBuffer.MoveIn");
  EXPECT_EQ(lines.back(), "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)");
  // Bounds the chain of error lines, so a failed read cannot repeat for each chunk of the
  // announced length.
  EXPECT_LE(lines.size(), 8u);
}

TEST(PduServiceRead, GivesUpWhenThePeerNeverAnswers) {
  LogCapture log;
  Established association({ScriptedPeer::WaitForClose()});
  ASSERT_TRUE(association.connected);
  // A time-out of 0 fails the first read straight away, giving the three-line error chain below.
  association.service.Link.dsocket.SetTimeOut(0);  // passed the moment the wait begins
  DcmObj response;
  EXPECT_FALSE(association.service.Read(response));
  EXPECT_FALSE(association.service.Link.dsocket.IsConnected());
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"ERROR, Socket::ReadBinary, Timed out",
                                                      "ERROR, Buffer::ReadBlock, Error from ReadBinary()",
                                                      "ERROR, Buffer::Read, failed ReadBlock"}));
}

TEST(PduServiceRead, ReturnsFalseWithoutAConnection) {
  PDU_Service service;
  DcmObj response;
  // Without a connection, Read returns false.
  EXPECT_FALSE(service.Read(response));
}

TEST(PduServiceDump, WritesEveryMessageIntoTheLog) {
  LogCapture log;
  Established association({ScriptedPeer::ReadPdu(0x04), ScriptedPeer::Send(EchoResponse(1, 1)), ScriptedPeer::WaitForClose()});
  ASSERT_TRUE(association.connected);
  // With DumpMessages on, Write and Read each log the message: a direction line, one line per
  // element, then an empty line.
  association.service.DumpMessages = true;
  auto command = EchoCommand();
  ASSERT_TRUE(association.service.Write(*command, ul::kVerification, 1));
  DcmObj response;
  ASSERT_TRUE(association.service.Read(response));
  const auto lines = log.Messages();
  const std::vector<std::string> sent = {"RIZUDEVE >> PACS",
                                         "(0000,0000),  4, UL, Group Length: 56",
                                         "(0000,0002), 18, UI, Affected SOP Class UID: 1.2.840.10008.1.1 (Verification) ",
                                         "(0000,0100),  2, US, Command Field: 48",
                                         "(0000,0110),  2, US, Message ID: 1",
                                         "(0000,0800),  2, US, Data Set Type: 257",
                                         ""};
  ASSERT_GE(lines.size(), sent.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(sent.size())), sent);
  ASSERT_GT(lines.size(), sent.size());
  // The received direction keeps the calling title first; only the arrow changes.
  EXPECT_EQ(lines[sent.size()], "RIZUDEVE << PACS");
  EXPECT_EQ(lines.back(), "");
}
