/*
 * Exercises Socket against scripted loopback peers and kernel listeners, checking the result, the
 * connection state and the exact log lines of each outcome. Connect is tested on numeric, named,
 * masked and service ports, on refused and unanswered connections, and on descriptor zero. Reads
 * and sends are tested for data, timeouts, peer close and reset, and the level-three trace format
 * is checked byte for byte. The last tests check that the identifier draws share one global
 * counter and keep only its low bits.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/Socket.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedPeer.h"

using testsupport::Bytes;
using testsupport::ClosedPort;
using testsupport::LogCapture;
using testsupport::ScriptedPeer;
using testsupport::Text;

namespace {

// Copies out the captured messages so each test can compare the whole list at once.
std::vector<std::string> Lines(const LogCapture& log) { return log.Messages(); }

// A loopback listener that never takes a connection off its queue.
class Listener {
 public:
  // Binds port 0 on loopback so the kernel picks a free port, then getsockname reads the chosen
  // port back into address_; nothing ever calls accept.
  explicit Listener(int backlog) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    socklen_t size = sizeof address_;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size);
    listen(listener_, backlog);
  }
  ~Listener() { close(listener_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // The port as decimal text, the form Socket::Connect takes.
  std::string Port() const { return std::to_string(ntohs(address_.sin_port)); }

 protected:
  sockaddr_in address_{};

 private:
  int listener_ = -1;
};

// A listener whose accept queue is full: the next connection attempt gets
// no answer at all, as from a host that drops every packet.
class SilentListener : public Listener {
 public:
  // The fillers connect without blocking and are never read, so they occupy the accept queue for
  // as long as this object lives.
  SilentListener() : Listener(0) {
    // Backlog 0 holds one connection; two fill it for sure.
    for (int& filler : fillers_) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    }
    // Gives the fillers' handshakes 100 ms to complete before the queue is relied on being full.
    usleep(100 * 1000);
  }
  ~SilentListener() {
    for (const int filler : fillers_) close(filler);
  }

 private:
  int fillers_[3] = {-1, -1, -1};
};

}  // namespace

// A numeric host and port succeed with no log line, and the peer must receive exactly the four
// bytes sent.
TEST(SocketConnect, UsesANumericHostAndPortDirectly) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::Expect(Text("ping"))});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  EXPECT_TRUE(socket.IsConnected());
  EXPECT_TRUE(socket.SendBinary("ping", 4));
  peer.Finish();
  // Failures().front() is evaluated only when the expectation fails, that is, when the list is not
  // empty.
  EXPECT_TRUE(peer.Failures().empty()) << peer.Failures().front();
  EXPECT_TRUE(Lines(log).empty());
}

TEST(SocketConnect, ResolvesAHostName) {
  ScriptedPeer peer({ScriptedPeer::Expect(Text("x"))});
  Socket socket;
  ASSERT_TRUE(socket.Connect("localhost", peer.Port()));
  EXPECT_TRUE(socket.SendBinary("x", 1));
}

// The port text plus 65536 must reach the same listener, since only its low 16 bits are used.
TEST(SocketConnect, TakesTheLowSixteenBitsOfAPortNumber) {
  ScriptedPeer peer({ScriptedPeer::Expect(Text("x"))});
  Socket socket;
  // 70000 would be 4464 in the same way.
  ASSERT_TRUE(socket.Connect("127.0.0.1", std::to_string(65536 + std::stoi(peer.Port()))));
  EXPECT_TRUE(socket.SendBinary("x", 1));
}

// Skipped where the services database has no tcp entry named echo.
TEST(SocketConnect, LooksAPortNameUpAsAService) {
  if (getservbyname("echo", "tcp") == nullptr) GTEST_SKIP() << "no 'echo' in /etc/services (Debian package netbase)";
  LogCapture log;
  Socket socket;
  // Port 7: nothing listens there, so the refusal names the service.
  EXPECT_FALSE(socket.Connect("127.0.0.1", "echo"));
  EXPECT_EQ(Lines(log), std::vector<std::string>{"ERROR, Connecting to Socket: 127.0.0.1:echo, 10061"});
}

class SocketConnectPort : public ::testing::TestWithParam<const char*> {};

// Each of these ports is rejected before any connection attempt, with a single resolve error and
// no connection left open.
TEST_P(SocketConnectPort, FailsWhenNeitherNumberNorService) {
  LogCapture log;
  Socket socket;
  EXPECT_FALSE(socket.Connect("127.0.0.1", GetParam()));
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_EQ(Lines(log), std::vector<std::string>{"ERROR, could not resolve host port"});
}

// "65536" masks to port 0, so it fails just as "0" does.
INSTANTIATE_TEST_SUITE_P(Texts, SocketConnectPort, ::testing::Values("0", "65536", "", "no-such-service-wls"));

TEST(SocketConnect, NeverLooksUpAHostThatStartsWithADigit) {
  LogCapture log;
  ClosedPort port;
  Socket socket;
  // "3dlab" is read as an address, which makes the all-ones address.
  EXPECT_FALSE(socket.Connect("3dlab", port.Port()));
  const auto lines = Lines(log);
  ASSERT_EQ(lines.size(), 1u);
  // Only the prefix of the code is compared, since the exact 100xx code for the all-ones address
  // may differ between systems.
  EXPECT_EQ(lines[0].rfind("ERROR, Connecting to Socket: 3dlab:" + port.Port() + ", 100", 0), 0u) << lines[0];
}

TEST(SocketConnect, ReportsARefusalWithItsWinsockCode) {
  LogCapture log;
  ClosedPort port;
  Socket socket;
  EXPECT_FALSE(socket.Connect("127.0.0.1", port.Port()));
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_EQ(Lines(log), std::vector<std::string>{"ERROR, Connecting to Socket: 127.0.0.1:" + port.Port() + ", 10061"});
}

// With a one-second connect timeout the attempt against the full queue must end well within five
// seconds and log code 10060.
TEST(SocketConnect, GivesUpAfterItsOwnTimeOutWhenOneIsSet) {
  LogCapture log;
  SilentListener silent;
  Socket socket;
  socket.SetConnectTimeOut(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(socket.Connect("127.0.0.1", silent.Port()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Lines(log), std::vector<std::string>{"ERROR, Connecting to Socket: 127.0.0.1:" + silent.Port() + ", 10060"});
}

// A second Connect closes the first connection: the first peer sees the close and receives
// nothing.
TEST(SocketConnect, ReplacesAnOpenConnection) {
  ScriptedPeer first({ScriptedPeer::WaitForClose()});
  ScriptedPeer second({ScriptedPeer::Expect(Text("2"))});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", first.Port()));
  ASSERT_TRUE(socket.Connect("127.0.0.1", second.Port()));
  EXPECT_TRUE(socket.SendBinary("2", 1));
  first.Finish();
  second.Finish();
  EXPECT_TRUE(first.RequesterClosed());
  EXPECT_TRUE(first.Received().empty());
  EXPECT_TRUE(second.Failures().empty());
}

// With standard input closed, socket() hands out descriptor 0; it must
// count as a connection like any other.
TEST(SocketConnect, WorksOnDescriptorZero) {
  ScriptedPeer peer({ScriptedPeer::Expect(Text("zero")), ScriptedPeer::Send(Text("back"))});
  // Standard input is saved and closed so that the lowest free descriptor, 0, goes to the socket.
  const int savedStdin = dup(0);
  close(0);
  {
    Socket socket;
    const bool connected = socket.Connect("127.0.0.1", peer.Port());
    char target[64] = {};
    // A socket descriptor links to "socket:[inode]", which shows that descriptor 0 is the
    // connection.
    const ssize_t size = readlink("/proc/self/fd/0", target, sizeof target - 1);
    const bool onZero = size > 0 && std::string(target).rfind("socket:", 0) == 0;
    const bool sent = socket.SendBinary("zero", 4);
    char answer[8] = {};
    const int got = socket.ReadBinary(answer, sizeof answer);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(onZero);
    EXPECT_TRUE(sent);
    EXPECT_EQ(got, 4);
  }
  // Standard input is restored only after the socket has gone out of scope and the peer has
  // finished.
  peer.Finish();
  dup2(savedStdin, 0);
  close(savedStdin);
  EXPECT_TRUE(peer.Failures().empty());
}

// Without a connection, sends fail and reads return -1 silently, and Close still reports success.
TEST(Socket, SendsAndReadsNothingWithoutAConnection) {
  LogCapture log;
  Socket socket;
  char block[16];
  EXPECT_FALSE(socket.SendBinary("x", 1));
  EXPECT_EQ(socket.ReadBinary(block, sizeof block), -1);
  EXPECT_TRUE(socket.Close());
  EXPECT_TRUE(Lines(log).empty());
}

TEST(SocketReadBinary, ReturnsTheFirstBlockThatArrives) {
  ScriptedPeer peer({ScriptedPeer::Send(Text("hello")), ScriptedPeer::WaitForClose()});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  char block[1024];
  EXPECT_EQ(socket.ReadBinary(block, sizeof block), 5);
  EXPECT_EQ(std::string(block, 5), "hello");
}

// A timed-out read both logs and closes, so the next send fails too and the peer sees the close.
TEST(SocketReadBinary, TimesOutClosesAndLogs) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::WaitForClose()});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  socket.SetTimeOut(0);  // passed the moment the wait begins
  char block[16];
  EXPECT_EQ(socket.ReadBinary(block, sizeof block), -1);
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_FALSE(socket.SendBinary("x", 1));
  EXPECT_EQ(Lines(log), std::vector<std::string>{"ERROR, Socket::ReadBinary, Timed out"});
  peer.Finish();
  EXPECT_TRUE(peer.RequesterClosed());
}

// An orderly close by the peer is not an error: the read returns -1 and the socket closes without
// logging.
TEST(SocketReadBinary, ClosesWithoutALineWhenThePeerCloses) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::Close()});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  char block[16];
  EXPECT_EQ(socket.ReadBinary(block, sizeof block), -1);
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_TRUE(Lines(log).empty());
}

// The peer resets the connection; the failed send must be reported with code 10054 and not end the
// process through a broken-pipe signal.
TEST(SocketSendBinary, FailsWithTheResetCodeInsteadOfEndingTheProgram) {
  LogCapture log;
  ScriptedPeer peer({ScriptedPeer::Expect(Text("a")), ScriptedPeer::Reset()});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  ASSERT_TRUE(socket.SendBinary("a", 1));
  peer.Finish();
  // Waits 50 ms so the reset has reached this side before sending again.
  usleep(50 * 1000);
  // The reset has arrived: a send meets it (and a second one a broken pipe).
  bool failed = false;
  for (int i = 0; i < 3 && !failed; ++i) failed = !socket.SendBinary("b", 1);
  EXPECT_TRUE(failed);
  const auto lines = Lines(log);
  ASSERT_FALSE(lines.empty());
  // Only the first line is checked, since a later attempt may log a different error.
  EXPECT_EQ(lines[0], "ERROR, Socket::SendBinary, couldn't send: 10054");
}

// The connection stands, but nobody reads it: once the system's buffers are
// full, a send may wait no longer than a read would.
TEST(SocketSendBinary, GivesUpAtTheTimeOutWhenThePeerTakesNothing) {
  LogCapture log;
  Listener deaf(1);
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", deaf.Port()));
  socket.SetTimeOut(0);  // passed the moment the wait begins
  // Blocks of 1 MiB; at most 256 are tried before the test concludes the send never blocks.
  const std::vector<char> block(1 << 20, 'x');
  int sent = 0;
  while (sent < 256 && socket.SendBinary(block.data(), static_cast<int>(block.size()))) ++sent;
  EXPECT_LT(sent, 256) << "the system took 256 MiB that nobody reads";
  EXPECT_FALSE(socket.IsConnected());
  EXPECT_EQ(Lines(log), std::vector<std::string>{"ERROR, Socket::SendBinary, couldn't send: 10060"});
}

// Each block is traced as its length right-aligned in six columns, >> for sent or << for received,
// the hex bytes each followed by a blank, then the characters with bytes such as 0x01 and '{'
// shown as '.'.
TEST(SocketTrace, WritesLengthDirectionHexAndCharactersAtLevelThree) {
  LogCapture log(3);
  ScriptedPeer peer({ScriptedPeer::Expect(Text("AB\x01z{")), ScriptedPeer::Send(Text("ok"))});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  ASSERT_TRUE(socket.SendBinary("AB\x01z{", 5));
  char block[16];
  ASSERT_EQ(socket.ReadBinary(block, sizeof block), 2);
  EXPECT_EQ(log.Text(),
            "     5 >> 41 42 01 7A 7B \r\nAB.z.\r\n\r\n"
            "     2 << 6F 6B \r\nok\r\n\r\n");
}

TEST(SocketTrace, ShowsTheFirst256BytesOfALongBlock) {
  LogCapture log(3);
  const std::string block(300, 'Q');
  ScriptedPeer peer({ScriptedPeer::Expect(Text(block))});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  ASSERT_TRUE(socket.SendBinary(block.data(), 300));
  std::string hex;
  for (int i = 0; i < 256; ++i) hex += "51 ";
  // Both the hex and the character lines stop at 256 bytes and end with the same marker.
  EXPECT_EQ(log.Text(), "   300 >> " + hex + " [MORE DATA...]\r\n" + std::string(256, 'Q') + " [MORE DATA...]\r\n\r\n");
}

// At level two nothing is traced, so the captured text stays empty.
TEST(SocketTrace, IsNotWrittenBelowLevelThree) {
  LogCapture log(2);
  ScriptedPeer peer({ScriptedPeer::Expect(Text("x"))});
  Socket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", peer.Port()));
  ASSERT_TRUE(socket.SendBinary("x", 1));
  EXPECT_EQ(log.Text(), "");
}

// Names an ordered list of draws and the values those draws must return, in the same order.
struct CounterCase {
  const char* name;
  std::vector<char> draws;  // '8' UniqueID8, 'o' UniqueOddID8, 'O' UniqueOddID16
  std::vector<unsigned> values;
};

class IdentifierCounterDraws : public ::testing::TestWithParam<CounterCase> {};

TEST_P(IdentifierCounterDraws, ShareOneCounterFromOne) {
  // Resets the shared global counter so each case starts from 1 whatever earlier tests drew.
  IdentifierCounter = 1;  // a fresh run
  std::vector<unsigned> values;
  for (const char draw : GetParam().draws) {
    if (draw == '8') values.push_back(UniqueID8());
    if (draw == 'o') values.push_back(UniqueOddID8());
    if (draw == 'O') values.push_back(UniqueOddID16());
  }
  EXPECT_EQ(values, GetParam().values);
}

// The odd draws skip an even counter value, so 'o' then 'O' gives 1 and 3, and a second echo
// continues the same count at 5.
INSTANTIATE_TEST_SUITE_P(
    Runs, IdentifierCounterDraws,
    ::testing::Values(CounterCase{"OddID8ThenOddID16", {'o', 'O'}, {1, 3}},
                      CounterCase{"ID8ThenOddID8", {'8', 'o'}, {1, 3}},
                      CounterCase{"ThreeID8", {'8', '8', '8'}, {1, 2, 3}},
                      // one echo, then a second: context 1, placeholder 2, message 3; then 5, 6, 7
                      CounterCase{"TwoEchoes", {'o', '8', 'O', 'o', '8', 'O'}, {1, 2, 3, 5, 6, 7}}),
    [](const auto& test) { return std::string(test.param.name); });

// Starting from 0x12345, the 8-bit odd draw keeps the low byte 0x45; the 16-bit odd draw passes
// the even 0x12346 and keeps the low 16 bits of 0x12347, 0x2347.
TEST(IdentifierCounter, KeepsTheLowBitsOfALargeCounter) {
  IdentifierCounter = 0x12345;
  EXPECT_EQ(UniqueOddID8(), 0x45);
  EXPECT_EQ(UniqueOddID16(), 0x2347);
  EXPECT_EQ(IdentifierCounter, 0x12348u);
}
