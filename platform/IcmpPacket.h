#pragma once
// ICMP echo messages as bytes, and what they mean to the ping test: the
// Windows IP_STATUS numbers that administrators know from the ICMP functions.
// Pure functions over bytes, so that nothing read from the network is trusted
// before it has been checked.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// IP_STATUS numbers of the ICMP functions.
inline constexpr uint32_t IP_SUCCESS = 0;
inline constexpr uint32_t IP_BUF_TOO_SMALL = 11001;
inline constexpr uint32_t IP_DEST_NET_UNREACHABLE = 11002;
inline constexpr uint32_t IP_DEST_HOST_UNREACHABLE = 11003;
inline constexpr uint32_t IP_DEST_PROT_UNREACHABLE = 11004;
inline constexpr uint32_t IP_DEST_PORT_UNREACHABLE = 11005;
inline constexpr uint32_t IP_PACKET_TOO_BIG = 11009;
inline constexpr uint32_t IP_REQ_TIMED_OUT = 11010;
inline constexpr uint32_t IP_TTL_EXPIRED_TRANSIT = 11013;
inline constexpr uint32_t IP_TTL_EXPIRED_REASSEM = 11014;
inline constexpr uint32_t IP_PARAM_PROBLEM = 11015;
inline constexpr uint32_t IP_SOURCE_QUENCH = 11016;
inline constexpr uint32_t IP_GENERAL_FAILURE = 11050;

inline constexpr uint8_t kIcmpEchoReply = 0;
inline constexpr uint8_t kIcmpDestinationUnreachable = 3;
inline constexpr uint8_t kIcmpSourceQuench = 4;
inline constexpr uint8_t kIcmpEchoRequest = 8;
inline constexpr uint8_t kIcmpTimeExceeded = 11;
inline constexpr uint8_t kIcmpParameterProblem = 12;

inline constexpr size_t kIcmpHeaderSize = 8;

// The status an ICMP error message of this type and code stands for.
uint32_t IcmpErrorStatus(uint8_t type, uint8_t code);

// The Internet checksum (RFC 1071) of the bytes; 0 over a message that carries a right one.
uint16_t InternetChecksum(std::span<const uint8_t> bytes);

// Type 8, code 0, checksum, identifier and sequence number (big-endian), then the data.
std::vector<uint8_t> BuildEchoRequest(uint16_t identifier, uint16_t sequence, std::span<const uint8_t> data);

// One ICMP message. Data points into the parsed bytes.
struct IcmpMessage {
  uint32_t Source = 0;  // from the IPv4 header, network byte order; 0 without one
  uint8_t Type = 0;
  uint8_t Code = 0;
  uint16_t Checksum = 0;
  uint16_t Identifier = 0;
  uint16_t Sequence = 0;
  bool ChecksumValid = false;  // the sum over the whole ICMP message checks out
  std::span<const uint8_t> Data;
};

// A datagram as an ICMP socket hands it over: with its IPv4 header (raw
// socket) or without (ping socket, and the request that an error quotes).
// Nothing when the bytes are too short or the IPv4 header is not sound.
std::optional<IcmpMessage> ParseIcmpDatagram(std::span<const uint8_t> bytes, bool withIpHeader);

}  // namespace platform
