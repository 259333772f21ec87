// An ICMP datagram as a socket hands it to the ping test: read with its IPv4
// header (raw socket) and without (ping socket, and the request an error
// quotes), every execution both ways. Whatever is accepted must describe
// bytes inside the datagram; an echo request built from the input must read
// back as itself.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/IcmpPacket.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Parse(std::span<const std::uint8_t> bytes, bool withIpHeader) {
  const std::optional<platform::IcmpMessage> message = platform::ParseIcmpDatagram(bytes, withIpHeader);
  if (!message) return;
  // The data lies inside the datagram, after an ICMP header that is there too.
  const std::uint8_t* begin = bytes.data();
  const std::uint8_t* end = begin + bytes.size();
  Check(message->Data.data() >= begin + platform::kIcmpHeaderSize);
  Check(message->Data.data() + message->Data.size() <= end);
  const std::uint8_t* icmp = message->Data.data() - platform::kIcmpHeaderSize;
  Check(icmp[0] == message->Type && icmp[1] == message->Code);
  Check(message->ChecksumValid ==
        (platform::InternetChecksum({icmp, message->Data.size() + platform::kIcmpHeaderSize}) == 0));
  if (withIpHeader) {
    Check(bytes.size() >= 20 && (bytes[0] >> 4) == 4 && bytes[9] == 1);
    Check(std::memcmp(&message->Source, begin + 12, sizeof message->Source) == 0);
  } else {
    Check(icmp == begin && message->Source == 0);
  }
  // What the ping test does with the message: an error's status, a reply's data.
  const std::uint32_t status = platform::IcmpErrorStatus(message->Type, message->Code);
  Check(status >= platform::IP_DEST_NET_UNREACHABLE && status <= platform::IP_GENERAL_FAILURE);
  std::vector<std::uint8_t> copy(message->Data.begin(), message->Data.end());
  (void)copy;
}

}  // namespace

// Freed memory waits in a quarantine of 256 MB by default, which alone takes
// a long run near the fuzzer's memory limit. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Parse(bytes, true);
  Parse(bytes, false);

  // An echo request with the input's first four bytes as identifier and
  // sequence and the rest as data reads back as exactly that.
  if (size >= 4) {
    const auto identifier = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const auto sequence = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    const std::vector<std::uint8_t> request = platform::BuildEchoRequest(identifier, sequence, bytes.subspan(4));
    const auto parsed = platform::ParseIcmpDatagram(request, false);
    Check(parsed.has_value());
    Check(parsed->Type == platform::kIcmpEchoRequest && parsed->Code == 0);
    Check(parsed->Identifier == identifier && parsed->Sequence == sequence && parsed->ChecksumValid);
    Check(parsed->Data.size() == size - 4 && std::memcmp(parsed->Data.data(), data + 4, size - 4) == 0);
  }
  return 0;
}
