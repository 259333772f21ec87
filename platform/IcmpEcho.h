#pragma once
// The ICMP functions of the ping test (IcmpCreateFile, IcmpSendEcho2) on
// Linux: one echo request to an IPv4 address, a wait bounded by a time-out,
// and the answer as the reply's source address and an IP_STATUS number.
//
// A ping socket (SOCK_DGRAM, IPPROTO_ICMP) is used where the system allows it
// to our group (net.ipv4.ping_group_range), otherwise a raw socket, which needs
// root or CAP_NET_RAW. ICMP errors (unreachable, time exceeded) come from the
// socket's error queue and count as a reply with their status, as on Windows.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/Clock.h"
#include "platform/IcmpPacket.h"

namespace platform {

// The reply record: who answered, with what status, after how long.
struct IcmpEchoReply {
  uint32_t Address = 0;  // network byte order
  uint32_t Status = IP_SUCCESS;
  uint32_t RoundTripTime = 0;  // milliseconds
  uint16_t DataSize = 0;       // echoed bytes put into the reply buffer
};

// Room the reply buffer needs besides the echoed data and an ICMP error: the
// reply record of the Windows functions' 32-bit layout.
inline constexpr size_t kIcmpEchoReplyRecordSize = 28;

class IcmpEcho {
 public:
  virtual ~IcmpEcho() = default;

  // IcmpSendEcho2 without event or completion routine: sends one echo request
  // with the data and waits up to timeoutMs. Returns the number of replies, 0
  // or 1; with 0, error holds the reason (IP_REQ_TIMED_OUT, IP_BUF_TOO_SMALL,
  // IP_GENERAL_FAILURE). The echoed data goes into the reply buffer after the
  // room for the reply record, which must also leave 8 bytes for an ICMP error.
  virtual uint32_t SendEcho(uint32_t destination, std::span<const uint8_t> data, std::span<uint8_t> replyBuffer,
                            uint32_t timeoutMs, IcmpEchoReply& reply, uint32_t& error) = 0;
};

// IcmpCreateFile: nullptr, with error set to a Windows error code (5 for
// access denied), when no ICMP socket can be opened.
using IcmpOpener = std::function<std::unique_ptr<IcmpEcho>(uint32_t& error)>;

class IcmpSocket final : public IcmpEcho {
 public:
  static std::unique_ptr<IcmpSocket> Open(uint32_t& error, Clock& clock = SystemClock());
  ~IcmpSocket() override;
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;

  uint32_t SendEcho(uint32_t destination, std::span<const uint8_t> data, std::span<uint8_t> replyBuffer,
                    uint32_t timeoutMs, IcmpEchoReply& reply, uint32_t& error) override;

  // False for the raw socket.
  bool IsPingSocket() const { return pingSocket_; }

 private:
  IcmpSocket(int fd, bool pingSocket, Clock& clock);

  enum class Outcome { Nothing, Replied, Failed };

  // One message from the error queue or the socket: the answer to our
  // request, someone else's message, or a local failure.
  Outcome ReadErrorQueue(uint32_t destination, uint16_t sequence, IcmpEchoReply& reply);
  Outcome ReadReply(uint16_t sequence, std::span<uint8_t> replyBuffer, IcmpEchoReply& reply);

  int fd_;
  bool pingSocket_;
  Clock& clock_;
  uint16_t identifier_;
  uint16_t sequence_;
};

// The real ICMP functions, for WinPing.
std::unique_ptr<IcmpEcho> OpenIcmpEcho(uint32_t& error);

// The Windows error code for an errno of socket creation (access denied 5, ...).
uint32_t WindowsErrorForErrno(int error);

}  // namespace platform
