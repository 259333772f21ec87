// Broken and hostile PACS peers against the whole echo, as the Echo button
// and `wlsctl echo` run it: lengths that claim gigabytes, PDVs and elements
// that overrun what holds them, resets in the middle of a PDU, text or noise
// instead of an answer, and a peer that answers one byte at a time. Every
// broken answer ends the echo with false, the reason in the event log, at
// once and within little memory.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dicom/net/EchoSCU.h"
#include "dicom/net/IdentifierCounter.h"
#include "platform/ProcessMemory.h"
#include "tests/dicom/net/ServiceSupport.h"
#include "tests/support/CaseName.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wlsctl.h"

using servicetest::EchoResponse;
using servicetest::Joined;
using servicetest::Released;
using servicetest::Steps;
using testsupport::Be32;
using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Hex;
using testsupport::LogCapture;
using testsupport::ScriptedPeer;
using testsupport::SimpleAccept;
using testsupport::Text;
namespace ul = testsupport;

// Every allocation of this program passes here, so that a test can see the
// largest block asked for while the echo runs: a block sized from a hostile
// length would show even where the system hands out pages lazily and the
// resident size would not grow. The sanitizers keep their own allocator
// (clang does not say so through __SANITIZE_ADDRESS__; the build does).
#ifndef WLS_SANITIZED
namespace {
std::atomic<bool> watching{false};
std::atomic<size_t> largestBlock{0};
std::atomic<uint64_t> allocatedBytes{0};

void* Allocate(size_t size) noexcept {
  if (watching.load(std::memory_order_relaxed)) {
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    size_t largest = largestBlock.load(std::memory_order_relaxed);
    while (size > largest && !largestBlock.compare_exchange_weak(largest, size)) {
    }
  }
  return std::malloc(size != 0 ? size : 1);
}

// Out of line, so that the compiler does not see free() meet a block of new.
[[gnu::noinline]] void Release(void* block) noexcept { std::free(block); }
}  // namespace

void* operator new(size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
#endif

namespace {

using Lines = std::vector<std::string>;

// What the echo cost in memory: the largest block and all bytes asked for,
// and the growth of the resident size.
struct MemoryUse {
  size_t largestBlock = 0;
  uint64_t allocated = 0;
  int64_t residentGrowth = 0;
};

template <class Call>
MemoryUse Measure(Call&& call) {
  MemoryUse use;
  const uint64_t residentBefore = platform::WorkingSetBytes();
#ifndef WLS_SANITIZED
  largestBlock = 0;
  allocatedBytes = 0;
  watching = true;
#endif
  call();
#ifndef WLS_SANITIZED
  watching = false;
  use.largestBlock = largestBlock;
  use.allocated = allocatedBytes;
#endif
  use.residentGrowth = static_cast<int64_t>(platform::WorkingSetBytes()) - static_cast<int64_t>(residentBefore);
  return use;
}

// A whole echo holds a few 32600-byte send chunks and the message; nothing
// a peer announces may make it ask for more.
constexpr size_t kLargestBlock = 1u << 20;
constexpr uint64_t kAllocated = 16u << 20;
constexpr int64_t kResidentGrowth = 16 << 20;

// A socket read that fails, as the buffer reports it.
const Lines kReadFailed = {"ERROR, Buffer::ReadBlock, Error from ReadBinary()", "ERROR, Buffer::Read, failed ReadBlock"};

Lines Log(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Lines Repeated(int times, const Lines& lines) {
  Lines all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

// The log as expected, line by line; an expected line that ends in "mem="
// stands for that line with the working-set figure, which varies.
::testing::AssertionResult LogIs(const Lines& actual, const Lines& expected) {
  bool same = actual.size() == expected.size();
  for (size_t i = 0; same && i < expected.size(); ++i) {
    const std::string& want = expected[i];
    const bool figure = want.size() > 4 && want.compare(want.size() - 4, 4, "mem=") == 0;
    if (!figure) {
      same = actual[i] == want;
      continue;
    }
    same = actual[i].size() > want.size() && actual[i].compare(0, want.size(), want) == 0 &&
           actual[i].find_first_not_of("0123456789", want.size()) == std::string::npos;
  }
  if (same) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the log was:\n";
  for (const std::string& line : actual) failure << "  \"" << line << "\"\n";
  failure << "expected:\n";
  for (const std::string& line : expected) failure << "  \"" << line << "\"\n";
  return failure;
}

// The messages of a log file, without their "hh:nn:ss, " stamps.
Lines Messages(const std::string& text) {
  Lines lines;
  std::istringstream file(text);
  for (std::string line; std::getline(file, line);) lines.push_back(line.size() >= 10 ? line.substr(10) : line);
  return lines;
}

// What the peer got after the PDUs it read: the association dropped, aborted
// or released.
enum class Ending { Dropped, Aborted, Released };

Bytes EndingBytes(Ending ending) {
  switch (ending) {
    case Ending::Aborted: return Hex("07 00 00 00 00 04 00 00 02 01");
    case Ending::Released: return ul::ReleaseRQ();
    case Ending::Dropped: break;
  }
  return {};
}

struct HostileCase {
  const char* name;
  Steps steps;
  Lines log;  // the event log at level 1, exactly
  Ending ending;
};

void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

// What the peer does after its answer: hang up, or wait for the requester
// to. (No braced default arguments here: g++ 12 gives every such default of
// one type in a file the value of the first.)
Steps ThenClose() { return {ScriptedPeer::Close()}; }
Steps ThenWait() { return {ScriptedPeer::WaitForClose()}; }

// The peer reads the request and answers it with these bytes, then plays rest.
Steps Instead(const Bytes& answer, const Steps& rest) {
  return Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(answer)}, rest});
}

// The peer accepts context 1, reads the C-ECHO-RQ and answers it with these bytes.
Steps AfterAccept(const Bytes& answer, const Steps& rest) {
  return Joined({{ScriptedPeer::ReadPdu(0x01), ScriptedPeer::Send(SimpleAccept(1)), ScriptedPeer::ReadPdu(0x04),
                  ScriptedPeer::Send(answer)},
                 rest});
}

Bytes Head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

// The A-ASSOCIATE-AC's fixed part, with any length.
Bytes AcceptHeader(uint32_t length) {
  return Concat({{0x02, 0x00}, Be32(length), Hex("00 01 00 00"), ul::Title16("PACS"), ul::Title16("RIZUDEVE"), Bytes(32, 0)});
}

// The C-ECHO-RSP command with the length field of the element at offset
// (of its header) replaced.
Bytes ResponseWithLength(size_t offset, uint32_t length) {
  Bytes command = ul::EchoResponseCommand(3, 0);
  const Bytes field = ul::U32(length);
  std::copy(field.begin(), field.end(), command.begin() + static_cast<long>(offset + 4));
  return command;
}

Bytes InPData(const Bytes& command) { return ul::PData(ul::Pdv(1, 0x03, command)); }

const Bytes kResponse = ul::EchoResponseCommand(3, 0);
const size_t kStatusOffset = kResponse.size() - 10;  // the last element, 8 + 2 bytes

const Bytes kHttp = Text("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");

Bytes Noise() {
  std::mt19937 random(104);
  Bytes bytes(300);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  bytes[0] = 0xC3;  // no PDU type
  return bytes;
}

// 257 P-DATA-TF PDUs of one 16 KiB command fragment each, none the last:
// just over 4 MiB of a message.
Bytes EndlessMessage() {
  const Bytes pdu = ul::PData(ul::Pdv(1, 0x01, Bytes(16384 - 12, 0x20)));
  Bytes all;
  for (int i = 0; i < 257; ++i) all.insert(all.end(), pdu.begin(), pdu.end());
  return all;
}

std::string Decimal(size_t n) { return std::to_string(n); }

const std::vector<HostileCase> kCases = {
    // --- instead of the A-ASSOCIATE-AC -------------------------------------------
    {"AcceptLengthOfFourGigabytesThenClose", Instead(Hex("02 00 FF FF FF F0"), ThenClose()),
     // ProtocolVersion, Reserved2, both titles and Reserved3 each find the connection gone
     Log({Repeated(5, kReadFailed), {"ERROR, EchoSCU, OpenAssoc failed"}}), Ending::Dropped},
    // the first item's type, then the skip of the rest of an item of that unknown type
    {"AcceptFixedPartOfFourGigabytesThenClose", Instead(AcceptHeader(0xFFFFFFF0), ThenClose()),
     Log({Repeated(2, kReadFailed), {"ERROR, EchoSCU, OpenAssoc failed"}}), Ending::Dropped},
    // the skip of the unknown item takes what came, then finds the connection gone
    {"AcceptWithAnUnknownItemOfFourGigabytesThenClose",
     Instead(Concat({AcceptHeader(0xFFFFFFF0), Hex("99 00 FF FF"), Bytes(100, 0xEE)}), ThenClose()),
     Log({kReadFailed, {"ERROR, EchoSCU, OpenAssoc failed"}}), Ending::Dropped},
    {"AcceptOfGarbageItems",
     Instead(ul::AssociateAC(Concat({Hex("99 00 00 10"), Bytes(16, 0xEE), ul::UidItem(0x10, ul::kAppContext),
                                     ul::AcceptItem(1, 0, ul::kImplicitLE), ul::UserInfoItem(16384)})),
             ThenWait()),
     {"WARNING, assocAC.PresContextAccepts Count==0", "ERROR, Transfer Syntax is Empty",
      "ERROR, PDU_Service::Connect, InterogateAAssociateAC failed", "ERROR, EchoSCU, OpenAssoc failed"},
     Ending::Dropped},
    {"HttpText", Instead(kHttp, ThenWait()),
     {"ERROR, Corrupt Transmission...", "ERROR, EchoSCU, OpenAssoc failed"}, Ending::Dropped},
    {"RandomBytes", Instead(Noise(), ThenWait()),
     {"ERROR, Corrupt Transmission...", "ERROR, EchoSCU, OpenAssoc failed"}, Ending::Dropped},
    {"UnknownPduType", Instead(Hex("09 00 00 00 00 04 00 00 00 00"), ThenWait()),
     {"ERROR, Corrupt Transmission...", "ERROR, EchoSCU, OpenAssoc failed"}, Ending::Dropped},
    // 40 bytes: the calling title is cut off
    {"ResetInTheMiddleOfTheAccept", Instead(Head(SimpleAccept(1), 40), Steps{ScriptedPeer::Reset()}),
     Log({Repeated(2, kReadFailed), {"ERROR, EchoSCU, OpenAssoc failed"}}), Ending::Dropped},

    // --- instead of the C-ECHO-RSP ------------------------------------------------
    {"PDataLengthOfFourGigabytesThenClose", AfterAccept(Hex("04 00 FF FF FF F0"), ThenClose()),
     // the PDV's length, context and header each find the connection gone
     Log({Repeated(3, kReadFailed),
          {"ERROR, PDataTF::ReadDynamic, VRBuffer.MoveIn", "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"}}),
     Ending::Dropped},
    // refused by its length before any of it is read
    {"PdvOfFourGigabytesThenClose",
     AfterAccept(Concat({Hex("04 00 FF FF FF F0 FF FF FF EC 01 03"), Bytes(64 * 1024, 0x5A)}), ThenClose()),
     {"ERROR, PDataTF::ReadDynamic, message longer than 4194304 bytes",
      "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Dropped},
    {"PdvLengthZero", AfterAccept(ul::PData(Hex("00 00 00 00 01 03")), ThenWait()),
     {"ERROR, PDataTF::ReadDynamic, PDVLength=0 outside the PDU's 2 bytes",
      "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Aborted},
    {"PdvLengthOne", AfterAccept(ul::PData(Hex("00 00 00 01 01 03")), ThenWait()),
     {"ERROR, PDataTF::ReadDynamic, PDVLength=1 outside the PDU's 2 bytes",
      "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Aborted},
    {"PduTooShortForAPdv", AfterAccept(Hex("04 00 00 00 00 04 00 00 00 00"), ThenWait()),
     {"ERROR, PDataTF::ReadDynamic, PDU too short for a PDV: 4", "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Aborted},
    {"PdvOverrunsItsPdu", AfterAccept(ul::PData(Concat({Be32(100), {0x01, 0x03}, Bytes(14, 0)})), ThenWait()),
     {"ERROR, PDataTF::ReadDynamic, PDVLength=100 outside the PDU's 16 bytes",
      "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Aborted},
    {"SecondPdvOverrunsItsPdu",
     AfterAccept(ul::PData(Concat({ul::Pdv(1, 0x01, Head(kResponse, 10)), Be32(50), {0x01, 0x03}, Bytes(6, 0)})),
                 ThenWait()),
     {"ERROR, PDataTF::ReadDynamic, PDVLength=50 outside the PDU's 8 bytes",
      "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Aborted},
    // fragments of 16 KiB never marked last: the message is given up past 4 MiB
    {"MessageThatNeverEnds", AfterAccept(EndlessMessage(), ThenWait()),
     {"ERROR, PDataTF::ReadDynamic, message longer than 4194304 bytes",
      "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)"},
     Ending::Aborted},
    {"GroupLengthElementOfFourGigabytes", AfterAccept(InPData(ResponseWithLength(0, 0xFFFFFFF0)), ThenWait()),
     {"ERROR: BufData::ReadTag, (0000,0000) tag->length=4294967280, MS Size=" + Decimal(kResponse.size()) + ", MS Pos=8",
      "ERROR, PDU_Service::ParseRawVRIntoDCM buf.ReadOjb()", "ERROR, PDU_Service::Read ParseRawVRIntoDCM()"},
     Ending::Aborted},
    {"StatusElementOfAGigabyte", AfterAccept(InPData(ResponseWithLength(kStatusOffset, 1u << 30)), ThenWait()),
     {"ERROR: BufData::ReadTag, (0000,0900) tag->length=1073741824, MS Size=" + Decimal(kResponse.size()) +
          ", MS Pos=" + Decimal(kResponse.size() - 2),
      "ERROR, PDU_Service::ParseRawVRIntoDCM buf.ReadOjb()", "ERROR, PDU_Service::Read ParseRawVRIntoDCM()"},
     Ending::Aborted},
    // the UID swallows the rest of the command: no Command Field is left
    {"AffectedSopClassRunsPastTheMessage", AfterAccept(InPData(ResponseWithLength(12, 4096)), Released()),
     {"WARNING, BufData::ReadTag, read bytes!=tag->length (0000,0002) count=" + Decimal(kResponse.size() - 20) +
      ", tag->length=4096"},
     Ending::Released},
    // the two bytes that arrived are 00 00, success, but the Status is cut off
    {"StatusRunsPastTheMessage", AfterAccept(InPData(ResponseWithLength(kStatusOffset, 4)), Released()),
     {"WARNING, BufData::ReadTag, read bytes!=tag->length (0000,0900) count=2, tag->length=4"}, Ending::Released},
    {"HttpTextInsteadOfTheResponse", AfterAccept(kHttp, ThenWait()),
     {"ERROR, PDU_Service::Read Protocol Error"}, Ending::Aborted},
    // 20 bytes: the PDV header and part of the group length
    {"ResetInTheMiddleOfTheResponse", AfterAccept(Head(EchoResponse(1, 3), 20), Steps{ScriptedPeer::Reset()}),
     Log({kReadFailed,
          {"ERROR, Buffer::MoveIn, in->Read", "ERROR, PDataTF::ReadDynamic, VRBuffer.MoveIn",
           "ERROR, PDU_Service::Read, pdata.ReadDynamic(Link)", "ERROR, Socket::SendBinary, couldn't send: 10054",
           "ERROR, Buffer::Flush, failed socket::SendBinary, mem="}}),
     Ending::Dropped},
};

// Everything the peer received after the PDUs it read whole.
Bytes AfterThePdus(const ScriptedPeer& peer) {
  size_t read = 0;
  for (const Bytes& pdu : peer.Pdus()) read += pdu.size();
  const Bytes& received = peer.Received();
  return read <= received.size() ? Bytes(received.begin() + static_cast<long>(read), received.end()) : Bytes{};
}

class HostilePeer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeer, EndsTheEchoWithFalseAtOnceAndInLittleMemory) {
  const HostileCase& hostile = GetParam();
  IdentifierCounter = 1;
  LogCapture log;
  ScriptedPeer peer(hostile.steps);
  bool answered = true;
  const auto start = std::chrono::steady_clock::now();
  // A read time-out far beyond the test's patience: an echo that waited for
  // it would show in the log and in the run time.
  const MemoryUse use = Measure([&] { answered = EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 30); });
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(answered);
  EXPECT_TRUE(LogIs(log.Messages(), hostile.log));
  EXPECT_LT(took, std::chrono::seconds(10)) << "it waited instead of ending";
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(AfterThePdus(peer), EndingBytes(hostile.ending));
  EXPECT_LT(use.largestBlock, kLargestBlock);
  EXPECT_LT(use.allocated, kAllocated);
#ifndef WLS_SANITIZED
  // Shadow memory and the quarantine of freed blocks grow the checked
  // build's resident size by their own rules.
  EXPECT_LT(use.residentGrowth, kResidentGrowth);
#endif
}

// The same peers against the command-line program: one line, exit status 1,
// the same reasons in its log.
TEST_P(HostilePeer, FailsWlsctlEchoWithOneLine) {
  const HostileCase& hostile = GetParam();
  testsupport::TempFolder folder;
  ScriptedPeer peer(hostile.steps);
  const testsupport::ProgramResult outcome = testsupport::RunWlsctl(
      {"echo", "--timeout", "30", "--log", folder.File("echo.log"), "127.0.0.1", peer.Port()}, {}, 20);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "ERROR, DICOM Echo Failed!\n");
  EXPECT_TRUE(LogIs(Messages(testsupport::ReadFile(folder.File("echo.log"))), hostile.log));
  peer.Finish();
  EXPECT_EQ(peer.Connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Peers, HostilePeer, ::testing::ValuesIn(kCases), testsupport::CaseName());

// A slow peer: the accept one byte every 8 ms, so that it takes longer than
// the one-second read time-out, then the response and the release answer one
// byte a millisecond. Every read waits for one byte, never for the whole
// message, so the echo succeeds.
Steps Trickling(int acceptGapMs) {
  return {ScriptedPeer::ReadPdu(0x01),
          ScriptedPeer::Trickle(SimpleAccept(1), acceptGapMs),
          ScriptedPeer::ReadPdu(0x04),
          ScriptedPeer::Trickle(EchoResponse(1, 3), 1),
          ScriptedPeer::Expect(ul::ReleaseRQ()),
          ScriptedPeer::Trickle(ul::ReleaseRP(), 1),
          ScriptedPeer::WaitForClose()};
}

TEST(SlowPeer, AnswersOneByteAtATimeWithinTheTimeOutOfEachRead) {
  IdentifierCounter = 1;
  LogCapture log(3);  // the trace: one entry per socket read
  const int gapMs = 8;
  ASSERT_GT((SimpleAccept(1).size() - 1) * gapMs, 1000u) << "the accept must take longer than the time-out";
  ScriptedPeer peer(Trickling(gapMs));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 1));
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  const std::string text = log.Text();
  EXPECT_EQ(text.find("Timed out"), std::string::npos);
  // Reads of a single byte: at least one per byte of the accept.
  size_t singleByteReads = 0;
  for (size_t at = text.find("     1 << "); at != std::string::npos; at = text.find("     1 << ", at + 1))
    ++singleByteReads;
  EXPECT_GE(singleByteReads, SimpleAccept(1).size());
}

// The same peer against a time-out that has passed when the wait begins:
// the first gap ends the echo, so the gaps above were what each read waited.
TEST(SlowPeer, FailsWhenAGapOutlastsTheTimeOut) {
  IdentifierCounter = 1;
  LogCapture log;
  ScriptedPeer peer(Trickling(8), 2000);
  EXPECT_FALSE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", peer.Port(), 0));
  const Lines lines = log.Messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "ERROR, Socket::ReadBinary, Timed out");
  EXPECT_EQ(lines.back(), "ERROR, EchoSCU, OpenAssoc failed");
  peer.Finish();
  EXPECT_EQ(peer.Connections(), 1);
}

}  // namespace
