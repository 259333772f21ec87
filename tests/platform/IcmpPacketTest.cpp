/*
 * Unit-tests the ICMP byte handling without sockets: the mapping from ICMP error type and code to
 * Windows IP status values, the echo request builder, the Internet checksum, and ParseIcmpDatagram
 * on ping-socket datagrams that start at the ICMP header and raw-socket ones that start with an
 * IPv4 header. Ipv4Header and Concat build raw datagrams by hand, and each malformed case breaks
 * one header field so the parser must return nothing.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "platform/IcmpPacket.h"

using namespace platform;

namespace {

struct StatusCase {
  uint8_t type;
  uint8_t code;
  uint32_t status;
};

// Lets gtest name a failing parameter by its type and code instead of dumping its raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << "type " << int(c.type) << " code " << int(c.code); }

class IcmpErrorStatusMapping : public ::testing::TestWithParam<StatusCase> {};

const std::vector<uint8_t> kData = {'D', 'a', 't', 'a', ' ', 'B', 'u', 'f', 'f', 'e', 'r', '\0'};

// 20-byte IPv4 header, ICMP, from 10.200.0.254 to 10.200.0.1, total length = 20 + payload.
std::vector<uint8_t> Ipv4Header(size_t payload, uint8_t protocol = 1) {
  // A 20-byte echo request gives a total of 40, stored big-endian as 0x00, 0x28; 0x45 is version 4
  // with a five-word header, and the header checksum is left zero.
  const size_t total = 20 + payload;
  return {0x45, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0x40, 0, 64, protocol,
          0,    0,    10, 200, 0, 254, 10, 200, 0, 1};
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  // a is taken by value, so the caller's vector is left untouched and the copy is returned.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_P(IcmpErrorStatusMapping, GivesTheWindowsStatus) {
  EXPECT_EQ(IcmpErrorStatus(GetParam().type, GetParam().code), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IcmpErrorStatusMapping,
    ::testing::Values(
        // net unreachable family
        StatusCase{3, 0, IP_DEST_NET_UNREACHABLE}, StatusCase{3, 6, IP_DEST_NET_UNREACHABLE},
        StatusCase{3, 9, IP_DEST_NET_UNREACHABLE}, StatusCase{3, 11, IP_DEST_NET_UNREACHABLE},
        // host unreachable family, the prohibited and filtered ones, and codes nobody assigned
        StatusCase{3, 1, IP_DEST_HOST_UNREACHABLE}, StatusCase{3, 7, IP_DEST_HOST_UNREACHABLE},
        StatusCase{3, 10, IP_DEST_HOST_UNREACHABLE}, StatusCase{3, 12, IP_DEST_HOST_UNREACHABLE},
        StatusCase{3, 13, IP_DEST_HOST_UNREACHABLE}, StatusCase{3, 5, IP_DEST_HOST_UNREACHABLE},
        StatusCase{3, 200, IP_DEST_HOST_UNREACHABLE},
        StatusCase{3, 2, IP_DEST_PROT_UNREACHABLE}, StatusCase{3, 3, IP_DEST_PORT_UNREACHABLE},
        StatusCase{3, 4, IP_PACKET_TOO_BIG},
        StatusCase{11, 0, IP_TTL_EXPIRED_TRANSIT}, StatusCase{11, 1, IP_TTL_EXPIRED_REASSEM},
        StatusCase{12, 0, IP_PARAM_PROBLEM}, StatusCase{4, 0, IP_SOURCE_QUENCH},
        StatusCase{5, 0, IP_GENERAL_FAILURE}, StatusCase{255, 255, IP_GENERAL_FAILURE}));

TEST(IcmpEchoRequest, CarriesTypeIdentifierSequenceDataAndAChecksumThatChecksOut) {
  const std::vector<uint8_t> request = BuildEchoRequest(0x1234, 0xABCD, kData);
  // Eight bytes of ICMP header plus the 12 data bytes make 20.
  ASSERT_EQ(request.size(), 20u);
  // type 8, code 0, checksum, identifier 0x1234, sequence 0xABCD, "Data Buffer\0"
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[5], 0x34);
  EXPECT_EQ(request[6], 0xAB);
  EXPECT_EQ(request[7], 0xCD);
  EXPECT_EQ(std::vector<uint8_t>(request.begin() + 8, request.end()), kData);
  // Summing a message that already holds its correct checksum gives zero, which checks bytes 2 and
  // 3 without stating their value.
  EXPECT_EQ(InternetChecksum(request), 0);
}

TEST(InternetChecksum, MatchesTheWorkedExampleOfRfc1071AndPadsAnOddByte) {
  // RFC 1071, 4.1: the words 0001 f203 f4f5 f6f7 sum to ddf2 (one's complement: 220d).
  const std::vector<uint8_t> words = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  EXPECT_EQ(InternetChecksum(words), 0x220d);
  // An odd last byte is padded with a zero low byte, so 0x12 counts as the word 0x1200 and the
  // result is its complement, 0xEDFF.
  EXPECT_EQ(InternetChecksum(std::vector<uint8_t>{0x12}), static_cast<uint16_t>(~0x1200));
}

TEST(ParseIcmpDatagram, ReadsAnEchoReplyFromAPingSocket) {
  std::vector<uint8_t> reply = BuildEchoRequest(7, 9, kData);
  reply[0] = 0;  // echo reply; the checksum no longer matches, which a ping socket's reader does not check
  const auto message = ParseIcmpDatagram(reply, false);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Type, kIcmpEchoReply);
  EXPECT_EQ(message->Identifier, 7);
  EXPECT_EQ(message->Sequence, 9);
  // Without an IP header there is no source to read, so Source stays 0.
  EXPECT_EQ(message->Source, 0u);
  EXPECT_FALSE(message->ChecksumValid);
  EXPECT_EQ(std::vector<uint8_t>(message->Data.begin(), message->Data.end()), kData);
}

TEST(ParseIcmpDatagram, ReadsTheSourceFromTheIpHeaderOfARawSocketsDatagram) {
  const std::vector<uint8_t> icmp = BuildEchoRequest(7, 9, kData);
  // true makes the parser read and skip the IPv4 header, taking Source from its bytes 12 to 15.
  const auto message = ParseIcmpDatagram(Concat(Ipv4Header(icmp.size()), icmp), true);
  ASSERT_TRUE(message);
  char text[INET_ADDRSTRLEN];
  in_addr source{message->Source};
  EXPECT_STREQ(inet_ntop(AF_INET, &source, text, sizeof text), "10.200.0.254");
  EXPECT_TRUE(message->ChecksumValid);
  EXPECT_EQ(message->Data.size(), kData.size());
}

TEST(ParseIcmpDatagram, StopsAtTheIpTotalLengthAndSkipsHeaderOptions) {
  const std::vector<uint8_t> icmp = BuildEchoRequest(1, 2, kData);
  // header length 6 words: 4 bytes of options (NOPs); 3 bytes of trailing junk after the datagram
  std::vector<uint8_t> header = Ipv4Header(icmp.size() + 4);
  // 0x46 raises the header length to six words, 24 bytes, matching the four option bytes inserted
  // next; the total length is 24 + 20 = 44.
  header[0] = 0x46;
  header.insert(header.end(), {1, 1, 1, 1});
  // The three 0xEE bytes lie past the 44-byte total length; read as data they would break the size
  // and checksum checks.
  const auto message = ParseIcmpDatagram(Concat(Concat(header, icmp), {0xEE, 0xEE, 0xEE}), true);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Sequence, 2);
  EXPECT_EQ(message->Data.size(), kData.size());
  EXPECT_TRUE(message->ChecksumValid);
}

namespace {

struct MalformedCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool withIpHeader;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.what; }

class ParseIcmpDatagramRejects : public ::testing::TestWithParam<MalformedCase> {};

// Every case starts from a valid datagram or header and breaks one thing, so each rejection traces
// to a single rule.
std::vector<MalformedCase> MalformedCases() {
  const std::vector<uint8_t> icmp = BuildEchoRequest(1, 2, kData);
  const std::vector<uint8_t> bareHeader = Ipv4Header(0);
  std::vector<MalformedCase> cases = {
      {"nothing", {}, false},
      {"seven bytes of ICMP header", std::vector<uint8_t>(icmp.begin(), icmp.begin() + 7), false},
      {"IP header cut short", std::vector<uint8_t>(bareHeader.begin(), bareHeader.begin() + 19), true},
      {"IP header without ICMP", bareHeader, true},
      {"not ICMP", Concat(Ipv4Header(icmp.size(), 17), icmp), true},
  };
  std::vector<uint8_t> v6 = Concat(Ipv4Header(icmp.size()), icmp);
  // 0x65 keeps the five-word header but claims version 6.
  v6[0] = 0x65;
  cases.push_back({"version 6", v6, true});
  std::vector<uint8_t> shortHeader = Concat(Ipv4Header(icmp.size()), icmp);
  // 0x44 gives four words, 16 bytes, shorter than any IPv4 header.
  shortHeader[0] = 0x44;
  cases.push_back({"header length below 20", shortHeader, true});
  std::vector<uint8_t> longHeader = Concat(Ipv4Header(icmp.size()), icmp);
  longHeader[0] = 0x4F;  // 60 bytes of header in a 40-byte datagram
  longHeader.resize(40);
  cases.push_back({"header length beyond the datagram", longHeader, true});
  std::vector<uint8_t> overlong = Concat(Ipv4Header(icmp.size()), icmp);
  // With the high byte raised the total length becomes 0x4028, far past the 40 bytes present.
  overlong[2] = 0x40;  // total length 0x4000 in a 40-byte datagram
  cases.push_back({"total length beyond the datagram", overlong, true});
  std::vector<uint8_t> underlong = Concat(Ipv4Header(icmp.size()), icmp);
  // 10 is below the 20-byte header, so no ICMP bytes could follow.
  underlong[3] = 10;  // total length shorter than the header
  cases.push_back({"total length inside the header", underlong, true});
  return cases;
}

}  // namespace

TEST_P(ParseIcmpDatagramRejects, MalformedBytes) { EXPECT_FALSE(ParseIcmpDatagram(GetParam().bytes, GetParam().withIpHeader)); }

INSTANTIATE_TEST_SUITE_P(Cases, ParseIcmpDatagramRejects, ::testing::ValuesIn(MalformedCases()));
