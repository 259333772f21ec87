// The PDUs: A-ASSOCIATE-RQ/-AC, the reject, release and abort PDUs and
// P-DATA-TF. Golden bytes read field by field, written byte for byte, and
// sized as written.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "dicom/data/DcmObj.h"
#include "dicom/net/AAbortRQ.h"
#include "dicom/net/AAssociate.h"
#include "dicom/net/AAssociateRJ.h"
#include "dicom/net/ARelease.h"
#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/PDU_Service.h"
#include "dicom/net/PDataTF.h"
#include "tests/dicom/net/WireSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UpperLayerBytes.h"

using testsupport::Be16;
using testsupport::Be32;
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Hex;
using testsupport::LogCapture;
using testsupport::Pdv;
using testsupport::Text;
using wiretest::Served;
using wiretest::Writes;

namespace {

Bytes Zeros(size_t n) { return Bytes(n, 0x00); }

Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
  return bytes;
}

// The A-ASSOCIATE-RQ of an echo, 228 bytes:
const Bytes kAssociateRQ = Concat({
    Hex("01 00 00 00 00 DE"),    // type 1, reserved, length 222 = 68 + 25 + 50 + 79
    Hex("00 01 00 00"),          // protocol version 1, reserved
    Text("PACS            "),    // called AE title, blank-padded
    Text("RIZUDEVE        "),    // calling AE title, blank-padded
    Zeros(32),                   // reserved
    Hex("10 00 00 15"), Text("1.2.840.10008.3.1.1.1"),  // application context, 25 bytes
    Hex("20 00 00 2E 01 00 00 00"),                     // presentation context 1, 50 bytes:
    Hex("30 00 00 11"), Text("1.2.840.10008.1.1"),      //   Verification
    Hex("40 00 00 11"), Text("1.2.840.10008.1.2"),      //   implicit VR little endian
    Hex("50 00 00 4B"),                                 // user information, 79 bytes:
    Hex("51 00 00 04 00 00 40 00"),                     //   maximum length 16384
    Hex("52 00 00 30"), Text(kImplementationClassUID),  //   implementation class UID, 48 characters
    Hex("55 00 00 0B"), Text("VelmoraSoft"),            //   version name, 11 characters
});

// An A-ASSOCIATE-AC, 159 bytes:
const Bytes kAssociateAC = Concat({
    Hex("02 00 00 00 00 99"),  // type 2, reserved, length 153 = 68 + 25 + 29 + 31
    Hex("00 01 00 00"),        // protocol version 1, reserved
    Text("PACS            "),  // called AE title, as requested
    Text("RIZUDEVE        "),  // calling AE title, as requested
    Zeros(32),                 // reserved
    Hex("10 00 00 15"), Text("1.2.840.10008.3.1.1.1"),                     // application context
    Hex("21 00 00 19 01 00 00 00"), Hex("40 00 00 11"), Text("1.2.840.10008.1.2"),  // context 1 accepted, implicit LE
    Hex("50 00 00 1B"),                                                    // user information, 31 bytes:
    Hex("51 00 00 04 00 00 80 00"),                                        //   maximum length 32768
    Hex("52 00 00 07"), Text("1.2.3.4"),                                   //   implementation class UID
    Hex("55 00 00 04"), Text("PEER"),                                      //   version name
});

}  // namespace

TEST(AAssociateRQWire, WritesReadsAndSizesTheRequestOfAnEcho) {
  IdentifierCounter = 1;
  AAssociateRQ request;
  request.SetCalledApTitle("PACS            ");
  request.SetCallingApTitle("RIZUDEVE        ");
  auto context = std::make_unique<PresentationContext>();
  context->SetAbstractSyntax("1.2.840.10008.1.1");
  context->AddTransferSyntax("1.2.840.10008.1.2");
  request.AddPresentationContext(std::move(context));
  request.UserInfo.MaxSubLength.MaximumLength = 16384;
  request.UserInfo.SetImpClass(kImplementationClassUID);
  request.UserInfo.SetImpVersion("VelmoraSoft");
  EXPECT_EQ(request.Size(), 228u);
  EXPECT_EQ(request.Length, 222u);
  EXPECT_TRUE(Writes(kAssociateRQ, [&](Buffer& link) { EXPECT_TRUE(request.Write(link)); }));

  Served served(kAssociateRQ);
  AAssociateRQ read;
  EXPECT_TRUE(read.Read(served.Link()));
  EXPECT_EQ(read.ItemType, 0x01);
  EXPECT_EQ(read.Length, 222u);
  EXPECT_EQ(read.ProtocolVersion, 1);
  EXPECT_STREQ(read.CalledApTitle, "PACS            ");
  EXPECT_STREQ(read.CallingApTitle, "RIZUDEVE        ");
  EXPECT_EQ(read.AppContext.UID, "1.2.840.10008.3.1.1.1");
  ASSERT_EQ(read.PresContexts.size(), 1u);
  EXPECT_EQ(read.PresContexts[0]->PresentationContextID, 1);
  EXPECT_EQ(read.PresContexts[0]->AbsSyntax.UID, "1.2.840.10008.1.1");
  EXPECT_EQ(read.UserInfo.MaxSubLength.MaximumLength, 16384u);
  EXPECT_EQ(read.UserInfo.ImpClass.UID, kImplementationClassUID);
  EXPECT_EQ(read.UserInfo.ImpVersion.UID, "VelmoraSoft");
  EXPECT_EQ(read.Size(), 228u);
}

TEST(AAssociateRQWire, SendsZeroBytesAfterAnUnpaddedTitleAndCutsALongOne) {
  AAssociateRQ request;
  request.SetCalledApTitle("PACS");
  request.SetCallingApTitle("ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(request.Size(), 6u + 68 + 25 + 20);  // user information with empty texts: 20
  const Bytes expected = Concat({Hex("01 00 00 00 00 71 00 01 00 00"), Text("PACS"), Zeros(12), Text("ABCDEFGHIJKLMNOP"),
                              Zeros(32), Hex("10 00 00 15"), Text("1.2.840.10008.3.1.1.1"),
                              Hex("50 00 00 10 51 00 00 04 00 00 00 00 52 00 00 00 55 00 00 00")});
  EXPECT_TRUE(Writes(expected, [&](Buffer& link) { request.Write(link); }));
}

TEST(AAssociateRQWire, WarnsAboutAnItemOfUnknownType) {
  LogCapture log;
  Served served(Concat({Hex("01 00 00 00 00 4C 00 01 00 00"), Zeros(64), Hex("60 00 00 04 01 02 03 04")}));
  AAssociateRQ read;
  EXPECT_FALSE(read.Read(served.Link()));
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"WARNING, AAssociateRQ::Read Unknown Packet",
                                                      "WARNING, AAssociateRQ::Read Count=-1"}));
}

TEST(AAssociateACWire, ReadsWritesAndSizesAnAccept) {
  IdentifierCounter = 1;
  Served served(kAssociateAC);
  AAssociateAC accept;
  EXPECT_TRUE(accept.Read(served.Link()));
  EXPECT_EQ(accept.ItemType, 0x02);
  EXPECT_EQ(accept.Length, 153u);
  EXPECT_STREQ(accept.CalledApTitle, "PACS            ");
  EXPECT_STREQ(accept.CallingApTitle, "RIZUDEVE        ");
  EXPECT_EQ(accept.AppContext.UID, "1.2.840.10008.3.1.1.1");
  ASSERT_EQ(accept.PresContextAccepts.size(), 1u);
  EXPECT_EQ(accept.PresContextAccepts[0]->PresentationContextID, 1);
  EXPECT_EQ(accept.PresContextAccepts[0]->Result, 0);
  EXPECT_EQ(accept.PresContextAccepts[0]->TrnSyntax.UID, "1.2.840.10008.1.2");
  EXPECT_EQ(accept.UserInfo.MaxSubLength.MaximumLength, 32768u);
  EXPECT_EQ(accept.UserInfo.ImpVersion.UID, "PEER");
  EXPECT_EQ(IdentifierCounter, 2u);  // the accept item drew its placeholder
  EXPECT_EQ(accept.Size(), 159u);
  EXPECT_TRUE(Writes(kAssociateAC, [&](Buffer& link) { accept.Write(link); }));
}

TEST(AAssociateACWire, ReadsItemsInAnyOrder) {
  using namespace testsupport;
  Served served(AssociateAC(Concat({UserInfoItem(4096), AcceptItem(3, 0, kExplicitLE), UidItem(0x10, kAppContext)})));
  AAssociateAC accept;
  EXPECT_TRUE(accept.Read(served.Link()));
  ASSERT_EQ(accept.PresContextAccepts.size(), 1u);
  EXPECT_EQ(accept.PresContextAccepts[0]->TrnSyntax.UID, kExplicitLE);
  EXPECT_EQ(accept.UserInfo.MaxSubLength.MaximumLength, 4096u);
}

TEST(AAssociateACWire, SkipsTheRestAfterAnUnknownItemAndKeepsWhatCameBefore) {
  using namespace testsupport;
  LogCapture log;
  // A 0x55 item at PDU level, then a context that is never read, then one byte past the PDU.
  const Bytes items =
      Concat({AcceptItem(1, 0, kImplicitLE), UidItem(0x55, "odd"), AcceptItem(3, 0, kImplicitLE), UserInfoItem(16384)});
  Served served(Concat({AssociateAC(items), Hex("7E")}));
  AAssociateAC accept;
  EXPECT_FALSE(accept.Read(served.Link()));
  ASSERT_EQ(accept.PresContextAccepts.size(), 1u);
  EXPECT_EQ(accept.PresContextAccepts[0]->PresentationContextID, 1);
  EXPECT_EQ(served.Type(), 0x7E);
  EXPECT_TRUE(log.Messages().empty());
}

TEST(AAssociateACWire, KeepsNoMoreContextsThanIDsExist) {
  using namespace testsupport;
  // 129 accept items: the last has no ID of its own left and ends the reading.
  Bytes items = UidItem(0x10, kAppContext);
  for (int i = 0; i < 129; ++i) items = Concat({items, AcceptItem(static_cast<uint8_t>(2 * i + 1), 0, kImplicitLE)});
  Served served(Concat({AssociateAC(Concat({items, UserInfoItem(16384)})), Hex("7E")}));
  AAssociateAC accept;
  EXPECT_FALSE(accept.Read(served.Link()));
  EXPECT_EQ(accept.PresContextAccepts.size(), AAssociatePDU::MaxContexts);
  EXPECT_EQ(accept.PresContextAccepts.back()->PresentationContextID, 255);
  EXPECT_EQ(served.Type(), 0x7E);
}

// Items whose readers take more or fewer bytes than their lengths say: the
// accept is read to exactly the end of its PDU (0x7E is the next PDU's first
// byte), and called whole only when the items took exactly its bytes.
struct MisfitItemCase {
  const char* name;
  Bytes items;  // after the application context
  Bytes after;  // between the PDU and the 0x7E
  bool whole;
  size_t contexts;
};

class AAssociateACMisfitItem : public ::testing::TestWithParam<MisfitItemCase> {};

TEST_P(AAssociateACMisfitItem, NeitherEndsTheReadingInsideThePduNorCallsItWholeAfterIt) {
  using namespace testsupport;
  const MisfitItemCase& c = GetParam();
  Served served(Concat({AssociateAC(Concat({UidItem(0x10, kAppContext), c.items})), c.after, Hex("7E")}));
  AAssociateAC accept;
  EXPECT_EQ(accept.Read(served.Link()), c.whole);
  EXPECT_EQ(accept.PresContextAccepts.size(), c.contexts);
  EXPECT_EQ(served.Type(), 0x7E);
}

INSTANTIATE_TEST_SUITE_P(
    Items, AAssociateACMisfitItem,
    ::testing::Values(
        // user information of 12 bytes whose maximum length sub-item says 16
        // (it takes 8); its last 4 bytes are no item of the PDU
        MisfitItemCase{"SubItemLongerThanTheUserInformation",
                       Concat({testsupport::AcceptItem(1, 0, testsupport::kImplicitLE),
                               Hex("50 00 00 0C  51 00 00 10 00 00 40 00  55 00 00 00")}),
                       {}, true, 1},
        // an empty user information item (4 bytes), then an accept of 16 bytes
        MisfitItemCase{"EmptyUserInformationBeforeAContext",
                       Concat({Hex("50 00 00 00"), testsupport::AcceptItem(1, 0, "1.2.")}), {}, true, 1},
        // user information of 6 bytes whose maximum length sub-item takes 8:
        // the last item runs 2 bytes past the PDU
        MisfitItemCase{"SubItemRunsPastThePdu", Hex("50 00 00 06  51 00 00 04 00 00"), Hex("40 00"), false, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// A PDU of no items (length 68) whose fixed part never comes: the count of
// its items ends at 0, but it is not whole.
TEST(AAssociateWire, NeitherPduIsWholeWhenItsBytesStopComing) {
  {
    Served served(Hex("01 00 00 00 00 44"), true);
    AAssociateRQ request;
    EXPECT_FALSE(request.Read(served.Link()));
    EXPECT_TRUE(served.Link().ReadFailed());
  }
  Served served(Hex("02 00 00 00 00 44"), true);
  AAssociateAC accept;
  EXPECT_FALSE(accept.Read(served.Link()));
  EXPECT_TRUE(served.Link().ReadFailed());
}

TEST(AAssociateACWire, DumpsItsHeaderOnlyAtLevelThree) {
  LogCapture log(2);
  {
    Served served(kAssociateAC);
    AAssociateAC accept;
    accept.Read(served.Link());
  }
  for (const std::string& line : log.Messages()) EXPECT_EQ(line.find("AAssociateAC::Read"), std::string::npos);
  LogCapture detailed(3);
  Served served(kAssociateAC);
  AAssociateAC accept;
  accept.Read(served.Link());
  const auto lines = detailed.Messages();
  const std::vector<std::string> header = {"INFO, AAssociateAC::Read", "ItemType: 2",      "Reserved1: 0",
                                           "Length: 153",              "ProtocolVersion: 1", "Reserved2: 0",
                                           "CalledApTitle: PACS            ", "CallingApTitle: RIZUDEVE        ",
                                           "Reserved3: "};
  auto first = std::find(lines.begin(), lines.end(), header[0]);
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(header.size())), header);
}

TEST(AAssociateRJWire, ReadsWritesAndSizesARejection) {
  // 03 00, length 4, reserved, result 1 (permanent), source 1 (service user), reason 1 (no reason)
  const Bytes fixture = Hex("03 00 00 00 00 04 00 01 01 01");
  Served served(fixture);
  AAssociateRJ reject;
  EXPECT_EQ(served.Type(), 0x03);
  EXPECT_TRUE(reject.ReadDynamic(served.Link()));
  EXPECT_EQ(reject.Length, 4u);
  EXPECT_EQ(reject.Result, 1);
  EXPECT_EQ(reject.Source, 1);
  EXPECT_EQ(reject.Reason, 1);
  EXPECT_EQ(reject.Size(), 10u);
  EXPECT_TRUE(Writes(fixture, [&](Buffer& link) { reject.Write(link); }));
}

TEST(AReleaseWire, WritesTheRequestAndTheResponseInOneSendEach) {
  LogCapture log(3);
  AReleaseRQ request;
  AReleaseRP response;
  EXPECT_EQ(request.Size(), 10u);
  EXPECT_EQ(response.Size(), 10u);
  // type, reserved, length 4, four reserved bytes
  EXPECT_TRUE(Writes(Hex("05 00 00 00 00 04 00 00 00 00"), [&](Buffer& link) { EXPECT_TRUE(request.Write(link)); }));
  EXPECT_TRUE(Writes(Hex("06 00 00 00 00 04 00 00 00 00"), [&](Buffer& link) { EXPECT_TRUE(response.Write(link)); }));
  int sends = 0;
  for (const std::string& line : log.Messages()) sends += line.rfind("    10 >> ", 0) == 0;
  EXPECT_EQ(sends, 2);
}

TEST(AReleaseWire, TheResponseReaderTakesAnyTypeByteAndNineMore) {
  Served served(Concat({Hex("07 00 00 00 00 04 00 00 02 01"), Hex("7E")}));
  AReleaseRP response;
  EXPECT_TRUE(response.Read(served.Link()));
  EXPECT_EQ(response.ItemType, 0x07);
  EXPECT_EQ(response.Length, 4u);
  EXPECT_EQ(response.Reserved2, 0x0201u);
  EXPECT_EQ(served.Type(), 0x7E);
}

TEST(AReleaseWire, ReadsARequest) {
  Served served(Hex("05 00 00 00 00 04 00 00 00 00"));
  AReleaseRQ request;
  EXPECT_EQ(served.Type(), 0x05);
  EXPECT_TRUE(request.ReadDynamic(served.Link()));
  EXPECT_EQ(request.Length, 4u);
  EXPECT_EQ(request.Reserved2, 0u);
}

// The peer's A-RELEASE-RQ, with bytes in its reserved fields, is answered;
// the request we send at our own release afterwards carries none of them.
TEST(AReleaseWire, OurRequestKeepsNothingOfThePeersRequest) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  PDU_Service service;
  ASSERT_TRUE(service.Link.dsocket.Attach(ends[0]));
  const Bytes peer = Concat({Hex("05 7F 00 00 00 04 01 02 03 04"), testsupport::ReleaseRP()});
  ASSERT_EQ(send(ends[1], peer.data(), peer.size(), MSG_NOSIGNAL), static_cast<ssize_t>(peer.size()));
  DcmObj message;
  EXPECT_FALSE(service.Read(message));
  service.Release();
  Bytes sent(64);
  const ssize_t got = recv(ends[1], sent.data(), sent.size(), MSG_DONTWAIT);
  close(ends[1]);
  ASSERT_GE(got, 0);
  sent.resize(static_cast<size_t>(got));
  EXPECT_EQ(Hex(sent), Hex(Concat({testsupport::ReleaseRP(), testsupport::ReleaseRQ()})));
}

TEST(AAbortRQWire, NamesTheServiceProviderAsSourceWithReasonOne) {
  // type 7, reserved, length 4, two reserved bytes, source 2 (provider), reason 1 (unrecognized PDU)
  const Bytes fixture = Hex("07 00 00 00 00 04 00 00 02 01");
  AAbortRQ abort;
  EXPECT_EQ(abort.Size(), 10u);
  EXPECT_TRUE(Writes(fixture, [&](Buffer& link) { EXPECT_TRUE(abort.Write(link)); }));
  Served served(fixture);
  AAbortRQ read;
  read.Source = 0;
  read.Reason = 0;
  EXPECT_EQ(served.Type(), 0x07);
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.Source, 2);
  EXPECT_EQ(read.Reason, 1);
}

// P-DATA-TF ------------------------------------------------------------------

// One PDU as written: its first 12 bytes, then bytes [from, from + n) of the message.
struct PduCut {
  const char* header;
  size_t from;
  size_t n;
};

struct WriteCase {
  const char* name;
  size_t size;  // of the message, Pattern(size)
  uint8_t contextID;
  uint32_t fragmentSize;
  uint8_t msgHeader;
  std::vector<PduCut> pdus;
};

class PDataTFWriteCuts : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PDataTFWriteCuts, TheMessageIntoOnePduPerFragment) {
  const WriteCase& c = GetParam();
  const Bytes message = Pattern(c.size);
  Bytes expected;
  for (const PduCut& pdu : c.pdus)
    expected = Concat({expected, Hex(pdu.header),
                       Bytes(message.begin() + static_cast<long>(pdu.from),
                             message.begin() + static_cast<long>(pdu.from + pdu.n))});
  PDataTF pdata;
  pdata.PresentationContextID = c.contextID;
  pdata.FragmentSize = c.fragmentSize;
  pdata.MsgHeader = c.msgHeader;
  pdata.VRBuffer.Write(message.data(), static_cast<uint32_t>(message.size()));
  EXPECT_TRUE(Writes(expected, [&](Buffer& link) { EXPECT_TRUE(pdata.Write(link)); }));
  EXPECT_EQ(pdata.VRBuffer.OutSize(), 0u);
  EXPECT_EQ(pdata.Length, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PDataTFWriteCuts,
    ::testing::Values(
        // 04 00, PDU length 106; PDV length 102, context 1, header 03 (command, last); the 100 bytes
        WriteCase{"HundredByteCommandInOnePdu", 100, 1, 16378, 1, {{"04 00 00 00 00 6A  00 00 00 66 01 03", 0, 100}}},
        // PDVs of 16378, 16378 and 7244 bytes: a data set, headers 00, 00 and 02 (last)
        WriteCase{"FortyThousandBytesInThreeFragments",
                  40000,
                  7,
                  16378,
                  0,
                  {{"04 00 00 00 40 00  00 00 3F FC 07 00", 0, 16378},
                   {"04 00 00 00 40 00  00 00 3F FC 07 00", 16378, 16378},
                   {"04 00 00 00 1C 52  00 00 1C 4E 07 02", 32756, 7244}}},
        // FragmentSize 0 is taken as 4096: 4096 bytes, then the last 904
        WriteCase{"FragmentSizeZeroAsFourThousandNinetySix",
                  5000,
                  1,
                  0,
                  1,
                  {{"04 00 00 00 10 06  00 00 10 02 01 01", 0, 4096}, {"04 00 00 00 03 8E  00 00 03 8A 01 03", 4096, 904}}},
        // an empty message sends nothing
        WriteCase{"NothingForAnEmptyMessage", 0, 1, 0, 0, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PDataTFWrite, ReportsAFragmentThatCannotBeSent) {
  LogCapture log;
  Buffer unconnected;
  PDataTF pdata;
  pdata.PresentationContextID = 1;
  pdata.VRBuffer.Write("abc", 3);
  EXPECT_FALSE(pdata.Write(unconnected));
  EXPECT_EQ(log.Messages().back(), "ERROR, PDataTF::Write, failed Link.Flush");
  EXPECT_EQ(pdata.Length, 0u);
}

namespace {

std::string Collected(PDataTF& pdata) {
  std::string text(static_cast<size_t>(pdata.VRBuffer.InSize()), '\0');
  pdata.VRBuffer.Read(text.data(), static_cast<uint32_t>(text.size()));
  return text;
}

}  // namespace

TEST(PDataTFRead, CollectsFragmentsAcrossPdvsAndPdus) {
  // PDU 1: two PDVs, neither last; PDU 2: the last one.
  Served served(Concat({testsupport::PData(Concat({Pdv(1, 0x01, Text("ab")), Pdv(1, 0x01, Text("cd"))})),
                     testsupport::PData(Pdv(1, 0x03, Text("ef")))}));
  PDataTF pdata;
  EXPECT_EQ(served.Type(), 0x04);
  EXPECT_TRUE(pdata.ReadDynamic(served.Link()));
  EXPECT_EQ(pdata.MessageComplete, 0u);
  EXPECT_EQ(pdata.Length, 0u);
  EXPECT_EQ(served.Type(), 0x04);
  EXPECT_TRUE(pdata.ReadDynamic(served.Link()));
  EXPECT_EQ(pdata.MessageComplete, 1u);
  EXPECT_EQ(pdata.PresentationContextID, 1);
  EXPECT_EQ(Collected(pdata), "abcdef");
}

TEST(PDataTFRead, StopsAfterTheLastFragmentAndContinuesWithTheRestOfThePdu) {
  // The command's last fragment, then the first fragment of a data set, in one PDU.
  Served served(testsupport::PData(Concat({Pdv(3, 0x03, Text("cmd")), Pdv(3, 0x02, Text("data!"))})));
  PDataTF pdata;
  served.Type();
  EXPECT_TRUE(pdata.ReadDynamic(served.Link()));
  EXPECT_EQ(pdata.MessageComplete, 1u);
  EXPECT_EQ(pdata.Length, 4u + 2 + 5);
  EXPECT_EQ(Collected(pdata), "cmd");
  EXPECT_TRUE(pdata.ReadDynamic(served.Link()));  // no type byte: the same PDU goes on
  EXPECT_EQ(pdata.MessageComplete, 1u);
  EXPECT_EQ(pdata.Length, 0u);
  EXPECT_EQ(Collected(pdata), "data!");
}

struct BadPdvCase {
  const char* name;
  Bytes pdu;
  std::string line;
};

class PDataTFReadRejects : public ::testing::TestWithParam<BadPdvCase> {};

TEST_P(PDataTFReadRejects, ALengthThatDoesNotFitThePdu) {
  LogCapture log;
  Served served(Concat({GetParam().pdu, Pattern(64)}));
  PDataTF pdata;
  served.Type();
  EXPECT_FALSE(pdata.ReadDynamic(served.Link()));
  EXPECT_EQ(pdata.VRBuffer.InSize(), 0u);
  EXPECT_EQ(pdata.Length, 0u);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PDataTFReadRejects,
    ::testing::Values(
        // PDV length 0: not even room for the context ID and header
        BadPdvCase{"PdvLengthZero", Hex("04 00 00 00 00 06  00 00 00 00 01 03"),
                   "ERROR, PDataTF::ReadDynamic, PDVLength=0 outside the PDU's 2 bytes"},
        BadPdvCase{"PdvLengthOne", Hex("04 00 00 00 00 06  00 00 00 01 01 03"),
                   "ERROR, PDataTF::ReadDynamic, PDVLength=1 outside the PDU's 2 bytes"},
        // a PDV of 100 bytes in a PDU of 20
        BadPdvCase{"PdvOverrunsPdu", Hex("04 00 00 00 00 14  00 00 00 64 01 03"),
                   "ERROR, PDataTF::ReadDynamic, PDVLength=100 outside the PDU's 16 bytes"},
        // a PDV of 0xFFFFFFFF: adding the 4 header bytes must not wrap
        BadPdvCase{"PdvLengthWraps", Hex("04 00 00 00 00 14  FF FF FF FF 01 03"),
                   "ERROR, PDataTF::ReadDynamic, PDVLength=4294967295 outside the PDU's 16 bytes"},
        // a PDU of 3 bytes cannot hold a PDV header
        BadPdvCase{"PduTooShort", Hex("04 00 00 00 00 03  00 00 00"),
                   "ERROR, PDataTF::ReadDynamic, PDU too short for a PDV: 3"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PDataTFRead, EndsAtOnceWhenAHugePduIsCutOff) {
  LogCapture log;
  // A PDU of 0xFFFFFFF0 bytes is announced; the peer closes after the header.
  Served served(Hex("04 00 FF FF FF F0"), true);
  PDataTF pdata;
  served.Type();
  EXPECT_FALSE(pdata.ReadDynamic(served.Link()));
  EXPECT_EQ(pdata.VRBuffer.InSize(), 0u);
  const auto lines = log.Messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "ERROR, Buffer::ReadBlock, Error from ReadBinary()");
  EXPECT_EQ(lines.back(), "ERROR, PDataTF::ReadDynamic, VRBuffer.MoveIn");
  EXPECT_LE(lines.size(), 7u);
}

TEST(PDataTFRead, EndsWhenTheConnectionFailsInsideAFragment) {
  LogCapture log;
  // A PDV of 1000 bytes announced, 10 sent.
  Served served(Concat({Hex("04 00 00 00 03 EE  00 00 03 EA 01 03"), Pattern(10)}), true);
  PDataTF pdata;
  served.Type();
  EXPECT_FALSE(pdata.ReadDynamic(served.Link()));
  EXPECT_EQ(pdata.VRBuffer.InSize(), 0u);
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"ERROR, Buffer::ReadBlock, Error from ReadBinary()", "ERROR, Buffer::Read, failed ReadBlock",
                                      "ERROR, Buffer::MoveIn, in->Read", "ERROR, PDataTF::ReadDynamic, VRBuffer.MoveIn"}));
}
