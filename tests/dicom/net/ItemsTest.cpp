// The association items and the user information item: golden bytes read
// field by field, written byte for byte, and sized as written.

#include <gtest/gtest.h>

#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/PresentationContext.h"
#include "dicom/net/UIDitem.h"
#include "dicom/net/UserInformation.h"
#include "tests/dicom/net/WireSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/UpperLayerBytes.h"

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Hex;
using testsupport::LogCapture;
using testsupport::Text;
using wiretest::Served;
using wiretest::Writes;

namespace {

// Application context item, 25 bytes:
//   10        item type: application context
//   00        reserved
//   00 15     length 21
//   "1.2.840.10008.3.1.1.1"
const Bytes kAppContextItem = Concat({Hex("10 00 00 15"), Text("1.2.840.10008.3.1.1.1")});

// Presentation context proposal, 50 bytes:
//   20 00 00 2E           item type 0x20, reserved, length 46
//   01 00 00 00           context ID 1, three reserved bytes
//   30 00 00 11 "..."     abstract syntax: Verification, 17 characters
//   40 00 00 11 "..."     transfer syntax: implicit VR little endian, 17 characters
const Bytes kProposal = Concat({Hex("20 00 00 2E  01 00 00 00"), Hex("30 00 00 11"), Text("1.2.840.10008.1.1"),
                             Hex("40 00 00 11"), Text("1.2.840.10008.1.2")});

// Presentation context answer, 29 bytes:
//   21 00 00 19           item type 0x21, reserved, length 25
//   03 00 00 00           context ID 3, reserved, result 0 (accepted), reserved
//   40 00 00 11 "..."     transfer syntax: implicit VR little endian
const Bytes kAccept = Concat({Hex("21 00 00 19  03 00 00 00"), Hex("40 00 00 11"), Text("1.2.840.10008.1.2")});

// User information as a requester sends it, 51 bytes (8 + 24 + 15 after the header):
//   50 00 00 2F                    item type 0x50, reserved, length 47
//   51 00 00 04 00 00 40 00        maximum length 16384
//   52 00 00 14 "..."              implementation class UID, 20 characters
//   55 00 00 0B "VelmoraSoft"      implementation version name, 11 characters
const Bytes kUserInfo = Concat({Hex("50 00 00 2F"), Hex("51 00 00 04 00 00 40 00"), Hex("52 00 00 14"),
                             Text("1.2.3.4.5.6.7.8.9.10"), Hex("55 00 00 0B"), Text("VelmoraSoft")});

}  // namespace

TEST(UIDitemWire, ReadsWritesAndSizesTheApplicationContext) {
  UIDitem item;
  item.Set(0x10, "1.2.840.10008.3.1.1.1");
  EXPECT_EQ(item.Size(), 25u);
  EXPECT_TRUE(Writes(kAppContextItem, [&](Buffer& link) { item.Write(link); }));

  Served served(kAppContextItem);
  UIDitem read;
  read.ItemType = served.Type();
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.ItemType, 0x10);
  EXPECT_EQ(read.Length, 21);
  EXPECT_EQ(read.UID, "1.2.840.10008.3.1.1.1");
}

TEST(UIDitemWire, KeepsSixtyFiveCharactersOfALongerUIDAndStaysInStep) {
  const std::string longUID = "1.2." + std::string(70, '9');
  // 74 characters announced and sent, then one more byte that must be next.
  Served served(Concat({Hex("40 00 00 4A"), Text(longUID), Hex("7E")}));
  UIDitem read;
  read.ItemType = served.Type();
  read.ReadDynamic(served.Link());
  EXPECT_EQ(read.UID, longUID.substr(0, 65));
  EXPECT_EQ(read.Length, 74);
  EXPECT_EQ(read.Size(), 78u);
  EXPECT_EQ(served.Type(), 0x7E);
}

TEST(UIDitemWire, CutsALongerUIDSetByTheCaller) {
  UIDitem item;
  item.Set(0x30, std::string(80, '1'));
  EXPECT_EQ(item.UID, std::string(65, '1'));
  EXPECT_EQ(item.Length, 65);
}

TEST(UIDitemWire, EndsTheTextAtAPeersZeroPadding) {
  Served served(Concat({Hex("40 00 00 12"), Text("1.2.840.10008.1.2"), Hex("00")}));
  UIDitem read;
  read.ItemType = served.Type();
  read.ReadDynamic(served.Link());
  EXPECT_EQ(read.UID, "1.2.840.10008.1.2");
  EXPECT_EQ(read.Size(), 22u);
}

TEST(PresentationContextWire, ReadsWritesAndSizesTheFiftyByteProposal) {
  IdentifierCounter = 1;
  PresentationContext context;
  EXPECT_EQ(context.PresentationContextID, 1);
  context.SetAbstractSyntax("1.2.840.10008.1.1");
  context.AddTransferSyntax("1.2.840.10008.1.2");
  EXPECT_EQ(context.Size(), 50u);
  EXPECT_EQ(context.Length, 46);
  EXPECT_TRUE(Writes(kProposal, [&](Buffer& link) { EXPECT_TRUE(context.Write(link)); }));

  Served served(kProposal);
  PresentationContext read;
  EXPECT_EQ(served.Type(), 0x20);
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.Length, 46);
  EXPECT_EQ(read.PresentationContextID, 1);
  EXPECT_EQ(read.AbsSyntax.ItemType, 0x30);
  EXPECT_EQ(read.AbsSyntax.UID, "1.2.840.10008.1.1");
  ASSERT_EQ(read.TrnSyntaxes.size(), 1u);
  EXPECT_EQ(read.TrnSyntaxes[0].ItemType, 0x40);
  EXPECT_EQ(read.TrnSyntaxes[0].UID, "1.2.840.10008.1.2");
  EXPECT_EQ(read.Size(), 50u);
}

TEST(PresentationContextWire, WithoutTransferSyntaxStillSendsHeaderAndAbstractSyntax) {
  LogCapture log;
  IdentifierCounter = 1;
  PresentationContext context;
  context.SetAbstractSyntax("1.2.840.10008.1.1");
  EXPECT_EQ(context.Size(), 29u);
  const Bytes expected = Concat({Hex("20 00 00 19  01 00 00 00  30 00 00 11"), Text("1.2.840.10008.1.1")});
  EXPECT_TRUE(Writes(expected, [&](Buffer& link) { EXPECT_FALSE(context.Write(link)); }));
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR, PresentationContext::Write"});
}

TEST(PresentationContextWire, LogsEveryFieldAtLevelTwo) {
  LogCapture log(2);
  IdentifierCounter = 1;
  PresentationContext context;
  context.SetAbstractSyntax("1.2.840.10008.1.1");
  context.AddTransferSyntax("1.2.840.10008.1.2");
  context.Size();
  EXPECT_TRUE(Writes(kProposal, [&](Buffer& link) { context.Write(link); }));
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"INFO, PresentationContext::Write", "ItemType: 32", "Reserved1: 0", "Length: 46",
                                      "PresentationContextID: 1", "Reserved2: 0", "Reserved3: 0", "Reserved4: 0",
                                      "AbsSyntax: 1.2.840.10008.1.1", "TrnSyntax: 1.2.840.10008.1.2"}));
}

TEST(PresentationContextWire, WarnsWhenSubItemsDoNotAddUpToTheLength) {
  LogCapture log;
  // Length 48: after the two 21-byte sub-items 2 bytes are left, and the
  // next sub-item (4 bytes) overruns them.
  Served served(Concat({Hex("20 00 00 30  01 00 00 00  30 00 00 11"), Text("1.2.840.10008.1.1"), Hex("40 00 00 11"),
                     Text("1.2.840.10008.1.2"), Hex("40 00 00 00")}));
  PresentationContext read;
  served.Type();
  EXPECT_FALSE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING, PresentationContext::Read Count=-2"});
}

TEST(PresentationContextAcceptWire, ReadsWritesAndSizesTheAnswer) {
  IdentifierCounter = 2;
  PresentationContextAccept accept;
  EXPECT_EQ(accept.PresentationContextID, 2);  // the placeholder drawn from the counter
  Served served(kAccept);
  EXPECT_EQ(served.Type(), 0x21);
  EXPECT_TRUE(accept.ReadDynamic(served.Link()));
  EXPECT_EQ(accept.Length, 25);
  EXPECT_EQ(accept.PresentationContextID, 3);
  EXPECT_EQ(accept.Result, 0);
  EXPECT_EQ(accept.TrnSyntax.ItemType, 0x40);
  EXPECT_EQ(accept.TrnSyntax.UID, "1.2.840.10008.1.2");
  EXPECT_EQ(accept.AbsSyntax.UID, "");
  EXPECT_EQ(accept.Size(), 29u);
  EXPECT_TRUE(Writes(kAccept, [&](Buffer& link) { accept.Write(link); }));
}

TEST(PresentationContextAcceptWire, ReadsARejectionWithItsResult) {
  Served served(testsupport::AcceptItem(5, 3, "1.2.840.10008.1.2"));
  PresentationContextAccept accept;
  served.Type();
  EXPECT_TRUE(accept.ReadDynamic(served.Link()));
  EXPECT_EQ(accept.PresentationContextID, 5);
  EXPECT_EQ(accept.Result, 3);
}

TEST(PresentationContextAcceptWire, ReadsExactlyOneSubItemWhateverItsLengthSays) {
  // Length 40 announced for one 21-byte sub-item; the byte after it is next.
  Served served(Concat({Hex("21 00 00 28  01 00 00 00  40 00 00 11"), Text("1.2.840.10008.1.2"), Hex("50")}));
  PresentationContextAccept accept;
  served.Type();
  accept.ReadDynamic(served.Link());
  EXPECT_EQ(accept.Length, 40);
  EXPECT_EQ(accept.Size(), 29u);
  EXPECT_EQ(served.Type(), 0x50);
}

TEST(UserInformationWire, ReadsWritesAndSizesWhatARequesterSends) {
  UserInformation info;
  info.MaxSubLength.MaximumLength = 16384;
  info.SetImpClass("1.2.3.4.5.6.7.8.9.10");
  info.SetImpVersion("VelmoraSoft");
  EXPECT_EQ(info.Size(), 51u);
  EXPECT_EQ(info.Length, 8 + 24 + 15);
  EXPECT_TRUE(Writes(kUserInfo, [&](Buffer& link) { EXPECT_TRUE(info.Write(link)); }));

  Served served(kUserInfo);
  UserInformation read;
  EXPECT_EQ(served.Type(), 0x50);
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.Length, 47);
  EXPECT_EQ(read.MaxSubLength.MaximumLength, 16384u);
  EXPECT_EQ(read.ImpClass.ItemType, 0x52);
  EXPECT_EQ(read.ImpClass.UID, "1.2.3.4.5.6.7.8.9.10");
  EXPECT_EQ(read.ImpVersion.ItemType, 0x55);
  EXPECT_EQ(read.ImpVersion.UID, "VelmoraSoft");
  EXPECT_EQ(read.Size(), 51u);
}

TEST(UserInformationSize, ComputesOnceAndLogsTheFinalLineEachTime) {
  UserInformation info;
  info.MaxSubLength.MaximumLength = 16384;
  info.SetImpClass("1.2.3.4.5.6.7.8.9.10");
  info.SetImpVersion("VelmoraSoft");
  LogCapture log(2);
  EXPECT_EQ(info.Size(), 51u);
  EXPECT_EQ(info.Size(), 51u);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                "INFO, MaxSubLength::Size, Length=8, MaxSubLength.MaximumLength=16384",
                                "INFO, ImpClass::Size, Length=24, \"1.2.3.4.5.6.7.8.9.10\"",
                                "INFO, ImpVersion::Size, Length=15, \"VelmoraSoft\"",
                                "INFO, UserInformation::Size, Length=47",
                                "INFO, UserInformation::Size, Length=47",
                            }));
}

namespace {

// The sub-items a requester never sends, as an acceptor may:
//   53 00 00 04  00 02  00 03                 asynchronous operations window 2 / 3
const Bytes kAsyncOpWindow = Hex("53 00 00 04 00 02 00 03");
//   54 00 00 15  00 11 "..."  01  00          role selection for Verification, SCU 1, SCP 0
const Bytes kRoleSelection = Concat({Hex("54 00 00 15 00 11"), Text("1.2.840.10008.1.1"), Hex("01 00")});
//   58 00 00 0E  02 01  00 04 "user"  00 04 "pass"
//                                             user identity: name and password, response wanted
const Bytes kUserIdentity = Concat({Hex("58 00 00 0E 02 01 00 04"), Text("user"), Hex("00 04"), Text("pass")});
//   59 00 00 04  00 02 "ok"                   server response
const Bytes kServerResponse = Concat({Hex("59 00 00 04 00 02"), Text("ok")});

// Read the fixture, size it and write it back byte for byte.
template <class SubItem>
void ExpectRoundTrip(const Bytes& fixture) {
  SCOPED_TRACE(Hex(fixture));
  Served served(fixture);
  SubItem item;
  item.ItemType = served.Type();
  EXPECT_TRUE(item.ReadDynamic(served.Link()));
  EXPECT_EQ(item.Size(), fixture.size());
  EXPECT_TRUE(Writes(fixture, [&](Buffer& link) { EXPECT_TRUE(item.Write(link)); }));
}

}  // namespace

TEST(UserInformationSubItems, WriteBackTheBytesTheyRead) {
  ExpectRoundTrip<MaxLengthItem>(Hex("51 00 00 04 00 00 40 00"));
  ExpectRoundTrip<AsyncOpWindowItem>(kAsyncOpWindow);
  ExpectRoundTrip<SCPSCURoleItem>(kRoleSelection);
  ExpectRoundTrip<UserIdentity>(kUserIdentity);
  ExpectRoundTrip<UserIdentityResponse>(kServerResponse);
}

TEST(UserInformationWire, ReadsEveryKnownSubItem) {
  const Bytes subItems = Concat({kAsyncOpWindow, kRoleSelection, kUserIdentity, kServerResponse});
  Served served(Concat({Hex("50 00"), testsupport::Be16(static_cast<uint16_t>(subItems.size())), subItems}));
  UserInformation read;
  served.Type();
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.AsyncOpWindow.MaxOpsInvoked, 2);
  EXPECT_EQ(read.AsyncOpWindow.MaxOpsPerformed, 3);
  EXPECT_EQ(read.SCPSCURole.SOPClassUID, "1.2.840.10008.1.1");
  EXPECT_EQ(read.SCPSCURole.SCURole, 1);
  EXPECT_EQ(read.SCPSCURole.SCPRole, 0);
  EXPECT_EQ(read.UserIdent.IdentityType, 2);
  EXPECT_EQ(read.UserIdent.PositiveResponseRequested, 1);
  EXPECT_EQ(read.UserIdent.PrimaryField, "user");
  EXPECT_EQ(read.UserIdent.SecondaryField, "pass");
  EXPECT_EQ(read.UserIdentRes.ServerResponse, "ok");
  EXPECT_EQ(read.MaxSubLength.MaximumLength, 0u);  // none sent: no limit
}

TEST(UserInformationWire, ReadsAUserIdentityWithoutPrimaryField) {
  // Primary field length 0: the secondary length follows at once.
  Served served(Hex("50 00 00 0C  58 00 00 08 01 00 00 00 00 02 68 69"));
  UserInformation read;
  served.Type();
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.UserIdent.PrimaryField, "");
  EXPECT_EQ(read.UserIdent.SecondaryField, "hi");
}

TEST(UserInformationWire, StopsAtAnExtendedNegotiationAndConsumesTheRest) {
  LogCapture log;
  // 56 first (extended negotiation), then a maximum length that must not be taken.
  Served served(Concat({Hex("50 00 00 16"), Hex("56 00 00 0A 00 06 31 2E 32 2E 33 34 01 00"), Hex("51 00 00 04 00 00 10 00"),
                     Hex("7E")}));
  UserInformation read;
  read.MaxSubLength.MaximumLength = 16384;
  served.Type();
  EXPECT_FALSE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.MaxSubLength.MaximumLength, 16384u);
  EXPECT_EQ(read.Size(), 26u);  // the length that arrived, plus 4
  EXPECT_EQ(served.Type(), 0x7E);
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"WARNING, UserInformation::Read Unknown Packet",
                                                      "WARNING, UserInformation::Read Count=-1"}));
}

TEST(UserInformationWire, ReadsNothingFromAnEmptyItemAndThenSizesItsMembers) {
  Served served(Hex("50 00 00 00"));
  UserInformation read;
  served.Type();
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.Size(), 20u);  // 8 + 4 + 4 for empty texts
}

TEST(UserInformationWire, WarnsWhenSubItemsOverrunTheItem) {
  LogCapture log;
  // Length 6, but the maximum length sub-item takes 8.
  Served served(Hex("50 00 00 06  51 00 00 04 00 00 40 00"));
  UserInformation read;
  served.Type();
  EXPECT_FALSE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING, UserInformation::Read Count=-2"});
}

TEST(UserInformationWire, ConsumesTheRestOfTheItemWhenASubItemSaysItIsLonger) {
  LogCapture log;
  // Length 12; the maximum length sub-item says 16 and takes 8, so the
  // reading ends with 4 bytes of the item left, which are no sub-item of it.
  Served served(Hex("50 00 00 0C  51 00 00 10 00 00 40 00  55 00 00 00  7E"));
  UserInformation read;
  served.Type();
  EXPECT_FALSE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.MaxSubLength.MaximumLength, 16384u);
  EXPECT_EQ(served.Type(), 0x7E);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"WARNING, UserInformation::Read Count=-8"});
}

// The counts end at 0, but the connection ended before the bytes came.
TEST(ItemsWire, AreNotWholeWhenTheirBytesStopComing) {
  {
    Served served(Hex("50 00"), true);  // user information, its length cut off
    UserInformation read;
    served.Type();
    EXPECT_FALSE(read.ReadDynamic(served.Link()));
  }
  Served served(Hex("20 00 00 08 01 00 00 00 30"), true);  // a proposal of 8 bytes: its abstract syntax cut off
  PresentationContext read;
  served.Type();
  EXPECT_FALSE(read.ReadDynamic(served.Link()));
  EXPECT_TRUE(served.Link().ReadFailed());
}

TEST(UserInformationWire, KeepsSixtyFourCharactersOfALongRoleUID) {
  const std::string uid(100, '7');
  Served served(Concat({Hex("50 00 00 6C  54 00 00 68 00 64"), Text(uid), Hex("01 01")}));
  UserInformation read;
  served.Type();
  EXPECT_TRUE(read.ReadDynamic(served.Link()));
  EXPECT_EQ(read.SCPSCURole.SOPClassUID, std::string(64, '7'));
  EXPECT_EQ(read.SCPSCURole.SCURole, 1);
  EXPECT_EQ(read.SCPSCURole.SCPRole, 1);
}

TEST(UserInformationWire, StopsReadingWhenTheConnectionEnds) {
  LogCapture log;
  // 300 bytes of sub-items promised; the peer sends four and closes.
  Served served(Hex("50 00 01 2C 51 00 00 04"), true);
  UserInformation read;
  served.Type();
  EXPECT_FALSE(read.ReadDynamic(served.Link()));
  EXPECT_TRUE(served.Link().ReadFailed());
  EXPECT_LE(log.Messages().size(), 6u);
}
