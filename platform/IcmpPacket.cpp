/*
 * Turns ICMP bytes into meaning and back. BuildEchoRequest lays out an echo request and stamps its
 * checksum. ParseIcmpDatagram takes a received datagram apart, optionally behind an IPv4 header.
 * IcmpErrorStatus maps an error's type and code to an IP_STATUS number. Building and parsing both
 * rely on InternetChecksum, and every multi-byte header field is handled big-endian, through
 * BigEndian16 or explicit shifts.
 */
#include "platform/IcmpPacket.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The caller must keep at+1 inside bytes; each caller checks the size before reading.
uint16_t BigEndian16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

uint32_t IcmpErrorStatus(uint8_t type, uint8_t code) {
  switch (type) {
    case kIcmpDestinationUnreachable:
      switch (code) {
        case 0:   // net unreachable
        case 6:   // destination net unknown
        case 9:   // net administratively prohibited
        case 11:  // net unreachable for the type of service
          return IP_DEST_NET_UNREACHABLE;
        case 2:
          return IP_DEST_PROT_UNREACHABLE;
        case 3:
          return IP_DEST_PORT_UNREACHABLE;
        case 4:  // fragmentation needed
          return IP_PACKET_TOO_BIG;
        default:  // host unreachable, unknown, prohibited, filtered and the rest
          return IP_DEST_HOST_UNREACHABLE;
      }
    case kIcmpTimeExceeded:
      // Code 0 means the time ran out in transit; any other code is reported as a reassembly
      // time-out.
      return code == 0 ? IP_TTL_EXPIRED_TRANSIT : IP_TTL_EXPIRED_REASSEM;
    case kIcmpParameterProblem:
      return IP_PARAM_PROBLEM;
    case kIcmpSourceQuench:
      return IP_SOURCE_QUENCH;
    default:
      return IP_GENERAL_FAILURE;
  }
}

uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += BigEndian16(bytes, i);
  // An odd trailing byte counts as the high half of a zero-padded word. For example, bytes 45 00
  // FF sum to 0x4500 + 0xFF00 = 0x14400, fold to 0x4401 and complement to 0xBBFE.
  if (bytes.size() % 2 != 0) sum += static_cast<uint32_t>(bytes.back()) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> BuildEchoRequest(uint16_t identifier, uint16_t sequence, std::span<const uint8_t> data) {
  std::vector<uint8_t> message(kIcmpHeaderSize + data.size(), 0);
  message[0] = kIcmpEchoRequest;  // code 0, checksum filled in below
  message[4] = static_cast<uint8_t>(identifier >> 8);
  message[5] = static_cast<uint8_t>(identifier);
  message[6] = static_cast<uint8_t>(sequence >> 8);
  message[7] = static_cast<uint8_t>(sequence);
  std::copy(data.begin(), data.end(), message.begin() + kIcmpHeaderSize);
  // The sum is taken while bytes 2 and 3 are still zero from the vector's initialisation, so the
  // checksum covers the message as the receiver will verify it.
  const uint16_t checksum = InternetChecksum(message);
  message[2] = static_cast<uint8_t>(checksum >> 8);
  message[3] = static_cast<uint8_t>(checksum);
  return message;
}

std::optional<IcmpMessage> ParseIcmpDatagram(std::span<const uint8_t> bytes, bool withIpHeader) {
  IcmpMessage message;
  if (withIpHeader) {
    // IPv4 header: version and header length, ..., total length at 2, protocol at 9, source at 12.
    if (bytes.size() < 20) return std::nullopt;
    // The low nibble counts 32-bit words: 0x45 means version 4 with a 20-byte header.
    const size_t headerLength = static_cast<size_t>(bytes[0] & 0x0F) * 4;
    if ((bytes[0] >> 4) != 4 || headerLength < 20 || headerLength > bytes.size()) return std::nullopt;
    if (bytes[9] != 1) return std::nullopt;  // not ICMP
    const size_t totalLength = BigEndian16(bytes, 2);
    if (totalLength < headerLength || totalLength > bytes.size()) return std::nullopt;
    std::memcpy(&message.Source, bytes.data() + 12, sizeof message.Source);
    // Bytes past the total length are dropped, so the ICMP checksum and Data cover only the
    // datagram itself.
    bytes = bytes.subspan(headerLength, totalLength - headerLength);
  }
  if (bytes.size() < kIcmpHeaderSize) return std::nullopt;
  message.Type = bytes[0];
  message.Code = bytes[1];
  message.Checksum = BigEndian16(bytes, 2);
  message.Identifier = BigEndian16(bytes, 4);
  message.Sequence = BigEndian16(bytes, 6);
  message.ChecksumValid = InternetChecksum(bytes) == 0;
  // Data is a view into the caller's bytes and is valid only as long as they are.
  message.Data = bytes.subspan(kIcmpHeaderSize);
  return message;
}

}  // namespace platform
