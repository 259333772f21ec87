/*
 * Sends one ICMP echo request to a host and reports how it went. WinPing resolves the host, opens
 * an ICMP handle through the given opener, and sends the fixed 12-byte request with a one-second
 * timeout. It logs each failing step and returns 0 only for a successful echo reply. PingTest
 * wraps it and shows the result line that the Ping button and wlsctl ping print.
 */
#include "config/WinPing.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/EventLog.h"
#include "app/MessageBox.h"
#include "platform/HostLookup.h"

namespace {

// The 12 bytes of every echo request: "Data Buffer" and its NUL.
constexpr uint8_t kRequestData[] = {'D', 'a', 't', 'a', ' ', 'B', 'u', 'f', 'f', 'e', 'r', '\0'};
// The reply record, the echoed data and an ICMP error's 8 bytes.
constexpr size_t kReplyBufferSize = platform::kIcmpEchoReplyRecordSize + sizeof kRequestData + 8;
constexpr uint32_t kTimeoutMs = 1000;

// At least four upper-case hex digits: 0x1A becomes "001A", and longer values print in full.
std::string Hex4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = "";
  in_addr in{};
  in.s_addr = address;
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

}  // namespace

// The one-argument form uses the platform opener; the other lets a caller supply its own.
int WinPing(const std::string& host) { return WinPing(host, platform::OpenIcmpEcho); }

int WinPing(const std::string& host, const platform::IcmpOpener& openIcmp) {
  // An empty host fails at once, with nothing logged.
  if (host.empty()) return 1;

  // A dotted numeric address is used as is. Anything inet_addr rejects goes to the host lookup,
  // whose own error code becomes the return value on failure.
  uint32_t destination = inet_addr(host.c_str());
  if (destination == INADDR_NONE) {
    int lookupError = 0;
    if (platform::LookUpIPv4Host(host, destination, lookupError) != platform::HostLookup::Found) {
      WriteLog("ERROR, WinPing: IP address");
      return lookupError;
    }
  }

  uint32_t error = 0;
  const std::unique_ptr<platform::IcmpEcho> icmp = openIcmp(error);
  if (!icmp) {
    WriteLog("ERROR, IcmpCreatefile returned error: " + Hex4(error));
    return 1;
  }
  // With nothrow, an allocation failure gives null and a logged error instead of an exception.
  const std::unique_ptr<uint8_t[]> replyBuffer(new (std::nothrow) uint8_t[kReplyBufferSize]);
  if (!replyBuffer) {
    WriteLog("ERROR, Unable to allocate memory for reply buffer");
    return 1;
  }

  platform::IcmpEchoReply reply;
  const uint32_t replies =
      icmp->SendEcho(destination, kRequestData, {replyBuffer.get(), kReplyBufferSize}, kTimeoutMs, reply, error);
  // Zero replies means the send itself failed, and error tells why.
  if (replies == 0) {
    WriteLog("ERROR, Call to IcmpSendEcho2 failed");
    if (error == platform::IP_BUF_TOO_SMALL)
      WriteLog("ERROR, ReplyBufferSize to small");
    else if (error == platform::IP_REQ_TIMED_OUT)
      WriteLog("ERROR, Request timed out");
    else
      WriteLog("ERROR, Extended error returned: " + Hex4(error));
    return 1;
  }

  WriteLog("INFO, Sent icmp message to " + host);
  // Both lines are logged before the status is judged, so every reply leaves its source and status
  // in the log.
  WriteLog("INFO, Received from " + Dotted(reply.Address) + ", Status=" + Hex4(reply.Status));
  switch (reply.Status) {
    case platform::IP_SUCCESS:
      return 0;
    case platform::IP_DEST_NET_UNREACHABLE:
      WriteLog("ERROR, Destination Network was unreachable");
      return 1;
    case platform::IP_DEST_HOST_UNREACHABLE:
      WriteLog("ERROR, Destination host was unreachable");
      return 1;
    case platform::IP_REQ_TIMED_OUT:
      WriteLog("ERROR, Request timed out");
      return 1;
    default:
      // Only an echo reply says the host answered: a router's time-exceeded or
      // a protocol-unreachable is no "Ping OK".
      WriteLog("ERROR, Extended error returned: " + Hex4(reply.Status));
      return 1;
  }
}

// The message always shows. The result is passed on, so wlsctl ping can exit 0 or 1 on it.
int PingTest(const std::string& host) {
  const int result = WinPing(host);
  ShowSimpleMessage(result == 0 ? "Ping OK" : "ERROR, Ping Failed!");
  return result;
}
