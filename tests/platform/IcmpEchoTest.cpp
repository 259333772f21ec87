/*
 * Exercises IcmpSocket::SendEcho against loopback and, where one can be set up, a test network,
 * checking each reply's status, answering address, echoed data and time-out. Each test opens its
 * socket through the macro, which skips the test when the process may not open one. SendEcho
 * writes a reply record into the caller's buffer with the echoed data after it, and returns 1 on a
 * reply or 0 with an error status. The network test runs once per socket kind, raw and ping.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "platform/IcmpEcho.h"
#include "tests/support/PingNetwork.h"

using namespace platform;
using testsupport::PingNetwork;

namespace {

const std::vector<uint8_t> kData = {'D', 'a', 't', 'a', ' ', 'B', 'u', 'f', 'f', 'e', 'r', '\0'};
constexpr size_t kReplyBufferSize = 48;

uint32_t Address(const char* dotted) { return inet_addr(dotted); }

std::string Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr in{address};
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

// An ICMP socket, or a skip with the reason when this process may not open one.
#define OPEN_ICMP_OR_SKIP(icmp)                                                                     \
  uint32_t openError = 0;                                                                           \
  auto icmp = IcmpSocket::Open(openError);                                                          \
  if (!icmp) GTEST_SKIP() << "no ICMP socket (error " << openError << "): needs root or ping group"

}  // namespace

TEST(IcmpSocketSendEcho, GetsLoopbacksReplyWithTheEchoedData) {
  OPEN_ICMP_OR_SKIP(icmp);
  // Filling with 0xCC makes any byte the reply failed to write stand out in the data comparison
  // below.
  std::vector<uint8_t> buffer(kReplyBufferSize, 0xCC);
  IcmpEchoReply reply;
  uint32_t error = 0;
  ASSERT_EQ(icmp->SendEcho(Address("127.0.0.1"), kData, buffer, 1000, reply, error), 1u) << "error " << error;
  EXPECT_EQ(reply.Status, IP_SUCCESS);
  EXPECT_EQ(Dotted(reply.Address), "127.0.0.1");
  ASSERT_EQ(reply.DataSize, kData.size());
  // The echoed data starts right after the reply record, kIcmpEchoReplyRecordSize bytes in; with
  // the 12 data bytes the 48-byte buffer holds both.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kIcmpEchoReplyRecordSize,
                                 buffer.begin() + kIcmpEchoReplyRecordSize + kData.size()),
            kData);

  // The same handle serves a second request; the first reply cannot be taken for its answer.
  ASSERT_EQ(icmp->SendEcho(Address("127.0.0.1"), kData, buffer, 1000, reply, error), 1u) << "error " << error;
  EXPECT_EQ(reply.Status, IP_SUCCESS);
}

TEST(IcmpSocketSendEcho, FailsWithBufferTooSmallWhenTheReplyCannotFit) {
  OPEN_ICMP_OR_SKIP(icmp);
  // One byte below the size that works on loopback, so the record plus the 12 data bytes cannot
  // fit.
  std::vector<uint8_t> buffer(kReplyBufferSize - 1);
  IcmpEchoReply reply;
  uint32_t error = 0;
  EXPECT_EQ(icmp->SendEcho(Address("127.0.0.1"), kData, buffer, 1000, reply, error), 0u);
  EXPECT_EQ(error, IP_BUF_TOO_SMALL);
}

TEST(IcmpSocketSendEcho, FailsAtOnceWhenTheRequestCannotBeSent) {
  OPEN_ICMP_OR_SKIP(icmp);
  std::vector<uint8_t> buffer(kReplyBufferSize);
  IcmpEchoReply reply;
  uint32_t error = 0;
  // The broadcast address needs SO_BROADCAST: the kernel refuses the send.
  EXPECT_EQ(icmp->SendEcho(Address("255.255.255.255"), kData, buffer, 1000, reply, error), 0u);
  EXPECT_EQ(error, IP_GENERAL_FAILURE);
}

namespace {

struct Target {
  const char* address;
  uint32_t status;
  const char* answeredBy;
};

class IcmpSocketInTestNetwork : public ::testing::TestWithParam<bool> {};

std::string SocketKind(const ::testing::TestParamInfo<bool>& info) { return info.param ? "PingSocket" : "RawSocket"; }

}  // namespace

TEST_P(IcmpSocketInTestNetwork, ReportsTheRoutersAnswersWithTheirStatus) {
  // true runs with a ping socket, which the network must first permit; false expects Open to give
  // a raw socket.
  const bool pingSocket = GetParam();
  PingNetwork network;
  if (!network.Ready()) GTEST_SKIP() << network.WhyNot();
  if (pingSocket) {
    ASSERT_TRUE(network.AllowPingSockets());
  }

  const Target targets[] = {
      {"10.200.0.254", IP_SUCCESS, "10.200.0.254"},
      {"10.202.0.5", IP_DEST_NET_UNREACHABLE, "10.200.0.254"},
      {"10.203.0.5", IP_DEST_HOST_UNREACHABLE, "10.200.0.254"},
  };
  network.InPinger([&] {
    uint32_t openError = 0;
    auto icmp = IcmpSocket::Open(openError);
    ASSERT_TRUE(icmp) << "error " << openError;
    // Open picks the socket kind by itself, so this checks it chose the one the parameter set up
    // for.
    EXPECT_EQ(icmp->IsPingSocket(), pingSocket);
    for (const Target& target : targets) {
      SCOPED_TRACE(target.address);
      std::vector<uint8_t> buffer(kReplyBufferSize);
      IcmpEchoReply reply;
      uint32_t error = 0;
      ASSERT_EQ(icmp->SendEcho(Address(target.address), kData, buffer, 1000, reply, error), 1u) << "error " << error;
      EXPECT_EQ(reply.Status, target.status);
      EXPECT_EQ(Dotted(reply.Address), target.answeredBy);
      // A reply that came within the 1000 ms time-out must report a round trip below it.
      EXPECT_LT(reply.RoundTripTime, 1000u);
    }

    // Nothing comes back from the blackhole: the wait ends at the time-out,
    // here a short one rather than the ping test's second.
    std::vector<uint8_t> buffer(kReplyBufferSize);
    IcmpEchoReply reply;
    uint32_t error = 0;
    EXPECT_EQ(icmp->SendEcho(Address("10.205.0.5"), kData, buffer, 50, reply, error), 0u);
    EXPECT_EQ(error, IP_REQ_TIMED_OUT);
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, IcmpSocketInTestNetwork, ::testing::Bool(), SocketKind);
