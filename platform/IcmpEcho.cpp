#include "platform/IcmpEcho.h"

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <random>

namespace platform {
namespace {

// The ICMP error's offender follows the extended error in the control message.
struct ErrorReport {
  sock_extended_err error;
  sockaddr_in offender;
};

}  // namespace

uint32_t WindowsErrorForErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return 5;  // ERROR_ACCESS_DENIED
    case EMFILE:
    case ENFILE:
      return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case ENOMEM:
    case ENOBUFS:
      return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT:
      return 50;  // ERROR_NOT_SUPPORTED
    default:
      return static_cast<uint32_t>(error);
  }
}

std::unique_ptr<IcmpSocket> IcmpSocket::Open(uint32_t& error, Clock& clock) {
  bool pingSocket = true;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT)) {
    // Our group is outside net.ipv4.ping_group_range: the raw socket, if we may.
    pingSocket = false;
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  }
  if (fd < 0) {
    error = WindowsErrorForErrno(errno);
    return nullptr;
  }
  // Unreachable and time-exceeded answers arrive on the error queue.
  const int on = 1;
  setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  if (!pingSocket) {
    // A raw socket sees every ICMP message of the host; echo replies are all we want.
    const icmp_filter onlyReplies{static_cast<uint32_t>(~(1u << ICMP_ECHOREPLY))};
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &onlyReplies, sizeof onlyReplies);
  }
  error = 0;
  return std::unique_ptr<IcmpSocket>(new IcmpSocket(fd, pingSocket, clock));
}

IcmpSocket::IcmpSocket(int fd, bool pingSocket, Clock& clock) : fd_(fd), pingSocket_(pingSocket), clock_(clock) {
  // The kernel numbers a ping socket's requests itself; a raw socket's must
  // differ from other pingers' on the host.
  std::random_device random;
  identifier_ = static_cast<uint16_t>(random());
  sequence_ = static_cast<uint16_t>(random());
}

IcmpSocket::~IcmpSocket() { close(fd_); }

uint32_t IcmpSocket::SendEcho(uint32_t destination, std::span<const uint8_t> data, std::span<uint8_t> replyBuffer,
                              uint32_t timeoutMs, IcmpEchoReply& reply, uint32_t& error) {
  reply = {};
  if (replyBuffer.size() < kIcmpEchoReplyRecordSize + data.size() + kIcmpHeaderSize) {
    error = IP_BUF_TOO_SMALL;
    return 0;
  }
  const uint16_t sequence = ++sequence_;
  const std::vector<uint8_t> request = BuildEchoRequest(identifier_, sequence, data);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;

  const uint32_t start = clock_.TickCount();
  // No route, or a broadcast address: the request never leaves.
  if (sendto(fd_, request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0) {
    error = IP_GENERAL_FAILURE;
    return 0;
  }
  for (;;) {
    const uint32_t elapsed = clock_.TickCount() - start;
    if (elapsed >= timeoutMs) break;
    pollfd wait{fd_, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(timeoutMs - elapsed));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = IP_GENERAL_FAILURE;
      return 0;
    }
    if (ready == 0) break;

    const Outcome outcome = (wait.revents & POLLERR) ? ReadErrorQueue(destination, sequence, reply)
                                                     : ReadReply(sequence, replyBuffer, reply);
    if (outcome == Outcome::Failed) {
      error = IP_GENERAL_FAILURE;
      return 0;
    }
    if (outcome == Outcome::Replied) {
      reply.RoundTripTime = clock_.TickCount() - start;
      return 1;
    }
  }
  error = IP_REQ_TIMED_OUT;
  return 0;
}

IcmpSocket::Outcome IcmpSocket::ReadErrorQueue(uint32_t destination, uint16_t sequence, IcmpEchoReply& reply) {
  uint8_t quoted[576];
  alignas(cmsghdr) uint8_t control[512];
  iovec part{quoted, sizeof quoted};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (got < 0) {
    // A pending socket error without a queued report: read it, so that poll stops reporting it.
    int pending = 0;
    socklen_t length = sizeof pending;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &length);
    return Outcome::Nothing;
  }
  // The error quotes the request it answers: ours only.
  const auto request = ParseIcmpDatagram({quoted, static_cast<size_t>(got)}, false);
  if (!request || request->Type != kIcmpEchoRequest || request->Sequence != sequence) return Outcome::Nothing;
  if (!pingSocket_ && request->Identifier != identifier_) return Outcome::Nothing;

  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level != SOL_IP || item->cmsg_type != IP_RECVERR) continue;
    if (item->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) continue;
    ErrorReport report{};
    std::memcpy(&report, CMSG_DATA(item), std::min(sizeof report, item->cmsg_len - CMSG_LEN(0)));
    if (report.error.ee_origin != SO_EE_ORIGIN_ICMP) return Outcome::Failed;
    reply.Status = IcmpErrorStatus(report.error.ee_type, report.error.ee_code);
    reply.Address = report.offender.sin_family == AF_INET ? report.offender.sin_addr.s_addr : destination;
    return Outcome::Replied;
  }
  return Outcome::Nothing;
}

IcmpSocket::Outcome IcmpSocket::ReadReply(uint16_t sequence, std::span<uint8_t> replyBuffer, IcmpEchoReply& reply) {
  uint8_t datagram[1500];
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t got =
      recvfrom(fd_, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (got < 0) return Outcome::Nothing;
  const auto answer = ParseIcmpDatagram({datagram, static_cast<size_t>(got)}, !pingSocket_);
  if (!answer || answer->Type != kIcmpEchoReply || answer->Sequence != sequence) return Outcome::Nothing;
  // The kernel has checked and matched a ping socket's replies; a raw socket's we check ourselves.
  if (!pingSocket_ && (answer->Identifier != identifier_ || !answer->ChecksumValid)) return Outcome::Nothing;

  reply.Status = IP_SUCCESS;
  reply.Address = pingSocket_ ? from.sin_addr.s_addr : answer->Source;
  const size_t room = replyBuffer.size() - kIcmpEchoReplyRecordSize;
  reply.DataSize = static_cast<uint16_t>(std::min(answer->Data.size(), room));
  std::memcpy(replyBuffer.data() + kIcmpEchoReplyRecordSize, answer->Data.data(), reply.DataSize);
  return Outcome::Replied;
}

std::unique_ptr<IcmpEcho> OpenIcmpEcho(uint32_t& error) { return IcmpSocket::Open(error); }

}  // namespace platform
