#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dicom/net/Buffer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedPeer.h"

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::Hex;
using testsupport::LogCapture;
using testsupport::ScriptedPeer;
using testsupport::Text;

namespace {

// Order 2 sends the most significant byte first and order 1 the least, as the rows for 258 =
// 0x0102 below show. EXPECT is used here because ASSERT cannot appear in a function that returns a
// value.
std::unique_ptr<Buffer> LinkTo(const ScriptedPeer& peer, int order = 2) {
  auto link = std::make_unique<Buffer>();
  link->SetInByteOrder(order);
  link->SetOutByteOrder(order);
  EXPECT_TRUE(link->dsocket.Connect("127.0.0.1", peer.Port()));
  return link;
}

// The lengths of the sends, from the socket's trace in the log.
std::vector<int> SendLengths(const LogCapture& log) {
  std::vector<int> lengths;
  // A send's trace line starts with its byte count in six characters and then " >> ", so "  7400
  // >> ..." gives 7400.
  for (const std::string& line : log.Messages())
    if (line.size() > 10 && line.compare(6, 4, " >> ") == 0) lengths.push_back(std::stoi(line.substr(0, 6)));
  return lengths;
}

// i*7 alone repeats every 256 bytes. The i/251 term shifts it by one every 251 bytes, so byte 251
// is (1757 + 1) mod 256 = 222, and a chunk sent twice or out of place no longer matches.
Bytes Pattern(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

}  // namespace

struct ByteOrderCase {
  int order;
  Bytes written;  // Write16(258), then Write32(16384)
};

class BufferByteOrder : public ::testing::TestWithParam<ByteOrderCase> {};

// The message after the check is only built when the check fails, so front() never runs on an
// empty list.
TEST_P(BufferByteOrder, WritesIntegersInItsOrder) {
  ScriptedPeer peer({ScriptedPeer::Expect(GetParam().written)});
  auto link = LinkTo(peer, GetParam().order);
  link->Write16(258).Write32(16384);
  EXPECT_TRUE(link->Flush());
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}

TEST_P(BufferByteOrder, ReadsIntegersInItsOrder) {
  ScriptedPeer peer({ScriptedPeer::Send(GetParam().written), ScriptedPeer::WaitForClose()});
  auto link = LinkTo(peer, GetParam().order);
  uint16_t small = 0;
  uint32_t large = 0;
  link->Read16(small).Read32(large);
  EXPECT_EQ(small, 258);
  EXPECT_EQ(large, 16384u);
}

INSTANTIATE_TEST_SUITE_P(Orders, BufferByteOrder,
                         ::testing::Values(ByteOrderCase{2, Hex("01 02  00 00 40 00")},
                                           ByteOrderCase{1, Hex("02 01  00 40 00 00")}));

// ChunkSize is 32600 bytes. Filling a chunk to the byte makes the buffer start a second, empty
// one, yet Flush sends only the full chunk and makes no send of zero bytes.
TEST(BufferWrite, ExactlyFillingAChunkLeavesAnEmptyOneBehindAndSendsOnce) {
  LogCapture log(3);
  const Bytes block = Pattern(Buffer::ChunkSize);
  ScriptedPeer peer({ScriptedPeer::Expect(block)});
  auto link = LinkTo(peer);
  link->Write(block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EQ(link->OutgoingChunks(), 2u);
  EXPECT_EQ(link->OutSize(), 32600u);
  EXPECT_TRUE(link->Flush());
  EXPECT_EQ(SendLengths(log), std::vector<int>{32600});
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty());
}

TEST(BufferFlush, SendsChunkByChunkInOrder) {
  LogCapture log(3);
  // 40000 = 32600 + 7400, so the data goes out as two sends, in order.
  const Bytes block = Pattern(40000);
  ScriptedPeer peer({ScriptedPeer::Expect(block)});
  auto link = LinkTo(peer);
  link->Write(block.data(), 40000);
  EXPECT_TRUE(link->Flush());
  EXPECT_EQ(link->OutSize(), 0u);
  EXPECT_EQ(SendLengths(log), (std::vector<int>{32600, 7400}));
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty());
}

TEST(BufferFlush, SendsNothingForAnEmptyQueue) {
  LogCapture log(3);
  ScriptedPeer peer({ScriptedPeer::WaitForClose()});
  auto link = LinkTo(peer);
  EXPECT_TRUE(link->Flush());
  EXPECT_EQ(log.Text(), "");
}

TEST(BufferFlush, EmptiesTheQueueAndReportsMemoryWhenItCannotSend) {
  // A Buffer that was never connected: Flush reports false, throws away what was queued, and logs
  // one error with a number after "mem=".
  LogCapture log;
  Buffer unconnected;
  unconnected.Write("abc", 3);
  EXPECT_FALSE(unconnected.Flush());
  EXPECT_EQ(unconnected.OutSize(), 0u);
  const auto lines = log.Messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR, Buffer::Flush, failed socket::SendBinary, mem=", 0), 0u);
  EXPECT_NE(lines[0].find_first_of("0123456789", 50), std::string::npos);
}

TEST(BufferRead, FetchesBlocksUntilItHoldsEnough) {
  // The first block holds 3 bytes and the rest comes 50 ms later, so Read(4) must go back to the
  // socket. The 4 bytes it fetched beyond the first read stay queued for the second Read.
  ScriptedPeer peer({ScriptedPeer::Send(Hex("01 02 03")), ScriptedPeer::Wait(50), ScriptedPeer::Send(Hex("04 05 06 07 08")),
                     ScriptedPeer::WaitForClose()});
  auto link = LinkTo(peer);
  uint8_t got[4] = {};
  ASSERT_TRUE(link->Read(got, 4));
  EXPECT_EQ(Bytes(got, got + 4), Hex("01 02 03 04"));
  EXPECT_EQ(link->InSize(), 4u);
  uint8_t rest[4] = {};
  ASSERT_TRUE(link->Read(rest, 4));
  EXPECT_EQ(Bytes(rest, rest + 4), Hex("05 06 07 08"));
  EXPECT_EQ(link->InSize(), 0u);
}

TEST(BufferRead, DeliversNothingAndKeepsWhatItHasWhenTheConnectionEnds) {
  // Two bytes arrive and then the end of the stream. A Read of 4 fails, leaves the caller's array
  // untouched, keeps the 2 bytes queued and sets ReadFailed.
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::Send(Hex("01 02")), ScriptedPeer::Close()});
  auto link = LinkTo(peer);
  uint8_t got[4] = {9, 9, 9, 9};
  EXPECT_FALSE(link->Read(got, 4));
  EXPECT_EQ(Bytes(got, got + 4), Hex("09 09 09 09"));
  EXPECT_EQ(link->InSize(), 2u);
  EXPECT_TRUE(link->ReadFailed());
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{"ERROR, Buffer::ReadBlock, Error from ReadBinary()", "ERROR, Buffer::Read, failed ReadBlock"}));
}

TEST(BufferRead, OfNothingNeverTouchesTheSocket) {
  LogCapture log;
  Buffer unconnected;
  EXPECT_TRUE(unconnected.Read(nullptr, 0));
  EXPECT_FALSE(unconnected.ReadFailed());
  EXPECT_TRUE(log.Messages().empty());
}

TEST(BufferRead, ScalarsDeliverZeroWhenTheReadFails) {
  // The chain goes on after the failure, and each target is set to 0 rather than left at 7.
  LogCapture log;
  Buffer unconnected;
  uint8_t byte = 7;
  uint16_t word = 7;
  uint32_t dword = 7;
  unconnected.Read8(byte).Read16(word).Read32(dword);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(dword, 0u);
  EXPECT_TRUE(unconnected.ReadFailed());
}

TEST(BufferSkip, DropsExactlyTheBytesAsked) {
  const Bytes filler = Pattern(3000);
  ScriptedPeer peer({ScriptedPeer::Send(Concat({filler, Hex("5A")})), ScriptedPeer::WaitForClose()});
  auto link = LinkTo(peer);
  ASSERT_TRUE(link->Skip(3000));
  uint8_t next = 0;
  link->Read8(next);
  EXPECT_EQ(next, 0x5A);
}

// A count from the wire must not turn into memory: the peer promised four
// gigabytes and sent twelve bytes.
TEST(BufferSkip, StopsWhenTheConnectionEndsWhateverTheCount) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::Send(Pattern(12)), ScriptedPeer::Close()});
  auto link = LinkTo(peer);
  // 0xFFFFFFF0 is 4294967280 bytes. The skip consumes the 12 bytes that came, fails at the end of
  // the stream and leaves nothing queued.
  EXPECT_FALSE(link->Skip(0xFFFFFFF0u));
  EXPECT_TRUE(link->ReadFailed());
  EXPECT_EQ(link->InSize(), 0u);
}

TEST(BufferMoveIn, QueuesTheBytesAsReceived) {
  ScriptedPeer peer({ScriptedPeer::Send(Text("fragment")), ScriptedPeer::WaitForClose()});
  auto link = LinkTo(peer);
  Buffer staging;
  ASSERT_TRUE(staging.MoveIn(*link, 8));
  EXPECT_EQ(staging.InSize(), 8u);
  EXPECT_EQ(link->InSize(), 0u);
  char text[8];
  ASSERT_TRUE(staging.Read(text, 8));
  EXPECT_EQ(std::string(text, 8), "fragment");
}

TEST(BufferMoveIn, FailsWithoutAllocatingWhatThePeerNeverSent) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::Send(Text("short")), ScriptedPeer::Close()});
  auto link = LinkTo(peer);
  Buffer staging;
  // Asks for 0xFFFFFFFE bytes, of which 5 arrive before the close. MoveIn fails, staging holds
  // none of them, and the last log line names the failed read.
  EXPECT_FALSE(staging.MoveIn(*link, 0xFFFFFFFEu));
  EXPECT_EQ(staging.InSize(), 0u);
  const auto lines = log.Messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ERROR, Buffer::MoveIn, in->Read");
}

TEST(BufferMoveOut, RefusesMoreThanIsQueuedAndMovesNothing) {
  LogCapture log;
  Buffer staging;
  Buffer out;
  staging.Write("abc", 3);
  // The move is refused whole: the 3 bytes stay with staging and out gets none.
  EXPECT_FALSE(staging.MoveOut(out, 4));
  EXPECT_EQ(staging.OutSize(), 3u);
  EXPECT_EQ(out.OutSize(), 0u);
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"ERROR, Buffer::MoveOut, Outsize<Byte"});
}

TEST(BufferMoveOut, LeavesTheRestOfAChunkToBeMovedNext) {
  // The peer expects "ab" and then "cdef". The first move takes part of a chunk, and the second
  // must start where the first stopped.
  ScriptedPeer peer({ScriptedPeer::Expect(Text("ab")), ScriptedPeer::Expect(Text("cdef"))});
  auto link = LinkTo(peer);
  Buffer staging;
  staging.Write("abcdef", 6);
  ASSERT_TRUE(staging.MoveOut(*link, 2));
  EXPECT_EQ(staging.OutSize(), 4u);
  ASSERT_TRUE(link->Flush());
  ASSERT_TRUE(staging.MoveOut(*link, 4));
  EXPECT_EQ(staging.OutSize(), 0u);
  ASSERT_TRUE(link->Flush());
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
}

TEST(BufferMoveOut, CrossesChunkBoundaries) {
  // 70000 bytes fill two 32600-byte chunks and 4800 bytes of a third, so moves of 10000 cross the
  // boundaries at 32600 and 65200.
  const Bytes message = Pattern(70000);
  ScriptedPeer peer({ScriptedPeer::Expect(message)});
  auto link = LinkTo(peer);
  Buffer staging;
  staging.Write(message.data(), 70000);
  for (uint32_t moved = 0; moved < 70000; moved += 10000) {
    ASSERT_TRUE(staging.MoveOut(*link, 10000));
    ASSERT_TRUE(link->Flush());
  }
  peer.Finish();
  EXPECT_TRUE(peer.Failures().empty());
}

// A connected stream socket handed over (here one end of a socketpair) is
// read, sent on and closed as a connection of Connect's would be.
TEST(SocketAttach, ReadsAndSendsOnAnAttachedStreamUpToItsEnd) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  Buffer link;
  link.SetInByteOrder(2);
  ASSERT_TRUE(link.dsocket.Attach(ends[0]));
  EXPECT_TRUE(link.dsocket.IsConnected());
  ASSERT_EQ(send(ends[1], "\x01\x02\x03", 3, MSG_NOSIGNAL), 3);
  // Shutting the write side gives the link an end of stream after the three bytes, while ends[1]
  // can still receive.
  shutdown(ends[1], SHUT_WR);
  uint16_t value = 0;
  link.Read16(value);
  EXPECT_EQ(value, 0x0102);
  link.Write8(0x7E);
  EXPECT_TRUE(link.Flush());
  uint8_t byte = 0;
  EXPECT_TRUE(link.Read(&byte, 1));
  // The first Read takes the queued 03; the second meets the end of the stream and fails.
  EXPECT_FALSE(link.Read(&byte, 1));
  EXPECT_FALSE(link.dsocket.IsConnected());  // closed at the end of the stream
  char sent = 0;
  EXPECT_EQ(recv(ends[1], &sent, 1, 0), 1);
  EXPECT_EQ(sent, 0x7E);
  EXPECT_EQ(recv(ends[1], &sent, 1, 0), 0);  // and the peer has seen it close
  close(ends[1]);
}

TEST(SocketAttach, RefusesWhatIsNoStreamSocketAndLeavesItOpen) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  int datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, datagrams), 0);
  for (const int descriptor : {-1, pipeEnds[0], datagrams[0]}) {
    Socket socket;
    EXPECT_FALSE(socket.Attach(descriptor)) << descriptor;
    EXPECT_FALSE(socket.IsConnected());
  }
  // fcntl(F_GETFD) succeeds only on an open descriptor, so each descriptor that was offered, and
  // its other end, is still open after being refused.
  for (const int descriptor : {pipeEnds[0], pipeEnds[1], datagrams[0], datagrams[1]}) {
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1) << descriptor;
    close(descriptor);
  }
}
