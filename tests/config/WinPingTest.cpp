/*
 * Tests WinPing, which resolves a host, opens an ICMP echo object through an IcmpOpener, sends one
 * echo, and maps the answer to a return code and log lines. It also tests PingTest, which turns
 * that result into a message box. Most tests pass Scripted(script): the opener and the
 * ScriptedIcmp it makes record what WinPing asked into an IcmpScript and hand back the reply or
 * error set there, so no network is needed. Calls without an opener need real ICMP and are skipped
 * when IcmpUnavailable or PingNetwork say it cannot run. Codes are logged as four upper-case hex
 * digits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "config/WinPing.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/PingNetwork.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::LogCapture;
using testsupport::MessageBoxRecorder;
using testsupport::PingNetwork;
using namespace platform;

namespace {

// What WinPing asked of the ICMP layer, and the answer it gets.
struct IcmpScript {
  // The fields up to reply are set by a test to choose the answer; the fields from opened on are
  // filled in by the fakes for the test to inspect.
  bool opens = true;
  uint32_t openError = 0;
  uint32_t replies = 1;
  uint32_t error = 0;
  IcmpEchoReply reply;

  int opened = 0;
  uint32_t destination = 0;
  std::vector<uint8_t> data;
  size_t replyBufferSize = 0;
  uint32_t timeoutMs = 0;
};

class ScriptedIcmp : public IcmpEcho {
 public:
  explicit ScriptedIcmp(IcmpScript& script) : script_(script) {}
  // Returns the scripted number of replies; zero stands for a failed send, with error then holding
  // the reason.
  uint32_t SendEcho(uint32_t destination, std::span<const uint8_t> data, std::span<uint8_t> replyBuffer,
                    uint32_t timeoutMs, IcmpEchoReply& reply, uint32_t& error) override {
    script_.destination = destination;
    script_.data.assign(data.begin(), data.end());
    script_.replyBufferSize = replyBuffer.size();
    script_.timeoutMs = timeoutMs;
    reply = script_.reply;
    error = script_.error;
    return script_.replies;
  }

 private:
  IcmpScript& script_;
};

IcmpOpener Scripted(IcmpScript& script) {
  // Captures the script by reference, so the script must outlive the opener and every ScriptedIcmp
  // it makes. opened counts every call, including those that fail to open.
  return [&script](uint32_t& error) -> std::unique_ptr<IcmpEcho> {
    ++script.opened;
    if (!script.opens) {
      error = script.openError;
      return nullptr;
    }
    return std::make_unique<ScriptedIcmp>(script);
  };
}

// One outcome of a single echo: the reply count, the status or error code, WinPing's return value,
// the hex status in the log, and the error lines that follow.
struct OutcomeCase {
  const char* what;
  uint32_t replies;
  uint32_t status;  // the reply's status, or the error without a reply
  int result;
  const char* loggedStatus;  // as the second INFO line gives it, after a reply
  std::vector<std::string> errors;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

class WinPingOutcome : public ::testing::TestWithParam<OutcomeCase> {};

}  // namespace

TEST_P(WinPingOutcome, LogsWhatHappenedAndReturnsItsCode) {
  const OutcomeCase& c = GetParam();
  LogCapture log;
  IcmpScript script;
  script.replies = c.replies;
  script.reply.Address = inet_addr("10.1.2.3");
  // With a reply the code is the reply's status; without one it is the send's error.
  script.reply.Status = c.replies ? c.status : 0;
  script.error = c.replies ? 0 : c.status;
  EXPECT_EQ(WinPing("192.0.2.10", Scripted(script)), c.result);

  // A reply, whatever it says, is logged with the host as given and the
  // address it came from (a router may answer for the host).
  std::vector<std::string> expected;
  // A send that returns no reply logs neither INFO line, only its errors.
  if (c.replies != 0)
    expected = {"INFO, Sent icmp message to 192.0.2.10",
                std::string("INFO, Received from 10.1.2.3, Status=") + c.loggedStatus};
  expected.insert(expected.end(), c.errors.begin(), c.errors.end());
  EXPECT_THAT(log.Messages(), ElementsAreArray(expected));
}

// Only a reply with status 0 returns 0; everything else returns 1. Hex codes follow the decimal
// ones, for example 11002 is 0x2AFA. Without a reply, the "Call to IcmpSendEcho2 failed" line
// comes before the specific error line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinPingOutcome,
    ::testing::Values(
        OutcomeCase{"echo reply", 1, 0, 0, "0000", {}},
        OutcomeCase{"net unreachable", 1, 11002, 1, "2AFA", {"ERROR, Destination Network was unreachable"}},
        OutcomeCase{"host unreachable", 1, 11003, 1, "2AFB", {"ERROR, Destination host was unreachable"}},
        OutcomeCase{"timed out as a reply's status", 1, 11010, 1, "2B02", {"ERROR, Request timed out"}},
        OutcomeCase{"a router's time exceeded is no answer of the host", 1, 11013, 1, "2B05",
                    {"ERROR, Extended error returned: 2B05"}},
        OutcomeCase{"port unreachable is no echo reply either", 1, 11005, 1, "2AFD",
                    {"ERROR, Extended error returned: 2AFD"}},
        OutcomeCase{"no reply within the time-out", 0, 11010, 1, nullptr,
                    {"ERROR, Call to IcmpSendEcho2 failed", "ERROR, Request timed out"}},
        OutcomeCase{"reply buffer too small", 0, 11001, 1, nullptr,
                    {"ERROR, Call to IcmpSendEcho2 failed", "ERROR, ReplyBufferSize to small"}},
        OutcomeCase{"request not sent", 0, 11050, 1, nullptr,
                    {"ERROR, Call to IcmpSendEcho2 failed", "ERROR, Extended error returned: 2B2A"}}));

TEST(WinPing, SendsTheTwelveDataBytesWithA48ByteBufferAndOneSecond) {
  LogCapture log;
  IcmpScript script;
  ASSERT_EQ(WinPing("192.168.7.9", Scripted(script)), 0);
  EXPECT_EQ(script.opened, 1);
  EXPECT_EQ(script.destination, inet_addr("192.168.7.9"));
  const std::string data(script.data.begin(), script.data.end());
  // "Data Buffer" is 11 characters plus its terminating NUL; the length argument keeps that NUL in
  // the expected string.
  EXPECT_EQ(data, std::string("Data Buffer\0", 12));
  EXPECT_EQ(script.replyBufferSize, 48u);
  EXPECT_EQ(script.timeoutMs, 1000u);
}

TEST(WinPing, EmptyHostReturnsOneWithoutALogLine) {
  LogCapture log;
  IcmpScript script;
  // An empty host returns 1 before any lookup or open, and logs nothing.
  EXPECT_EQ(WinPing("", Scripted(script)), 1);
  EXPECT_EQ(script.opened, 0);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST(WinPing, IcmpThatCannotBeOpenedLogsTheErrorInHex) {
  LogCapture log;
  IcmpScript script;
  script.opens = false;
  script.openError = 5;
  EXPECT_EQ(WinPing("127.0.0.1", Scripted(script)), 1);
  // The open error 5 is logged as four hex digits, and nothing is sent.
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, IcmpCreatefile returned error: 0005"));
}

TEST(WinPing, UnknownHostNameReturnsTheResolversCode) {
  LogCapture log;
  IcmpScript script;
  // .invalid is never a real name, and fails without waiting for a network.
  const int result = WinPing("wls-no-such-host.invalid", Scripted(script));
  // The return value is the resolver's own code, and the opener is never called because the lookup
  // comes first.
  EXPECT_GE(result, 11001);
  EXPECT_LE(result, 11004);
  EXPECT_EQ(script.opened, 0);
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, WinPing: IP address"));
}

TEST(WinPing, HostNameIsLookedUpAndLoggedAsGiven) {
  LogCapture log;
  IcmpScript script;
  script.reply.Address = inet_addr("127.0.0.1");
  ASSERT_EQ(WinPing("localhost", Scripted(script)), 0);
  EXPECT_EQ(script.destination, inet_addr("127.0.0.1"));
  EXPECT_THAT(log.Messages(), ElementsAre("INFO, Sent icmp message to localhost",
                                          "INFO, Received from 127.0.0.1, Status=0000"));
}

TEST(WinPing, AllOnesAddressGoesThroughTheNameLookup) {
  LogCapture log;
  IcmpScript script;
  // inet_addr gives INADDR_NONE, which is all ones, for this text, the same value it gives on
  // failure. The address therefore comes from the name lookup, and it must still reach SendEcho as
  // 0xFFFFFFFF.
  ASSERT_EQ(WinPing("255.255.255.255", Scripted(script)), 0);
  EXPECT_EQ(script.opened, 1);
  EXPECT_EQ(script.destination, 0xFFFFFFFFu);
}

TEST(WinPing, LoopbackAnswersWithStatusZero) {
  if (const std::string why = testsupport::IcmpUnavailable(); !why.empty()) GTEST_SKIP() << why;
  LogCapture log;
  // No opener is passed, so this call uses the real ICMP layer on loopback.
  EXPECT_EQ(WinPing("127.0.0.1"), 0);
  EXPECT_THAT(log.Messages(), ElementsAre("INFO, Sent icmp message to 127.0.0.1",
                                          "INFO, Received from 127.0.0.1, Status=0000"));
}

namespace {

struct NetworkCase {
  const char* what;
  const char* host;
  // When set, ARP retransmission is shortened before pinging, so an address nobody holds fails
  // quickly.
  bool shortArp;
  std::vector<std::string> log;
};

void PrintTo(const NetworkCase& c, std::ostream* out) { *out << c.what; }

class WinPingInTestNetwork : public ::testing::TestWithParam<NetworkCase> {};

}  // namespace

TEST_P(WinPingInTestNetwork, LogsTheNetworksAnswer) {
  const NetworkCase& c = GetParam();
  PingNetwork network;
  // Skips when the test network cannot be built here.
  if (!network.Ready()) GTEST_SKIP() << network.WhyNot();
  if (c.shortArp) {
    ASSERT_TRUE(network.ShortenArpRetransmit());
  }
  LogCapture log;
  int result = -1;
  // The ping runs inside the test network's pinger, so its packets go through that network's
  // router.
  network.InPinger([&] { result = WinPing(c.host); });
  EXPECT_EQ(result, 1);
  EXPECT_THAT(log.Messages(), ElementsAreArray(c.log));
}

// Each failure returns 1, and the answer is logged as coming from the router or the local
// interface, not from the host that was pinged.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinPingInTestNetwork,
    ::testing::Values(
        NetworkCase{"router without a route", "10.202.0.5", false,
                    {"INFO, Sent icmp message to 10.202.0.5", "INFO, Received from 10.200.0.254, Status=2AFA",
                     "ERROR, Destination Network was unreachable"}},
        NetworkCase{"router with an unreachable route", "10.203.0.5", false,
                    {"INFO, Sent icmp message to 10.203.0.5", "INFO, Received from 10.200.0.254, Status=2AFB",
                     "ERROR, Destination host was unreachable"}},
        // Nobody on the link answers ARP; with 100 ms per probe the failure comes well within the second.
        NetworkCase{"nobody at an address of the local network", "10.200.0.77", true,
                    {"INFO, Sent icmp message to 10.200.0.77", "INFO, Received from 10.200.0.1, Status=2AFB",
                     "ERROR, Destination host was unreachable"}}));
// A host that never answers would cost the real second: the ICMP layer's
// time-out is tested on a short one (IcmpSocketInTestNetwork), WinPing's
// lines for it with a scripted one (WinPingOutcome).

TEST(PingTest, ShowsPingFailedForAnEmptyHost) {
  MessageBoxRecorder boxes;
  LogCapture log;
  // PingTest returns WinPing's code and shows one box for it; an empty host needs no network.
  EXPECT_EQ(PingTest(""), 1);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"ERROR, Ping Failed!"});
}

TEST(PingTest, ShowsPingOkWhenTheHostAnswers) {
  if (const std::string why = testsupport::IcmpUnavailable(); !why.empty()) GTEST_SKIP() << why;
  MessageBoxRecorder boxes;
  LogCapture log;
  EXPECT_EQ(PingTest("127.0.0.1"), 0);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Ping OK"});
}
