#include "dicom/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/EventLog.h"
#include "platform/Clock.h"
#include "platform/HostLookup.h"
#include "platform/SocketErrors.h"

namespace {

constexpr int kTraceBytes = 256;

// atol as the host and port texts are read: leading blanks and a sign, then
// digits up to the first other character.
long LeadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The port in host order, 0 when the text is neither a number nor a service.
uint16_t ResolvePort(const std::string& port) {
  const uint16_t number = static_cast<uint16_t>(LeadingNumber(port) & 0xFFFF);
  if (number != 0) return number;
  servent entry{};
  servent* result = nullptr;
  char scratch[1024];
  if (getservbyname_r(port.c_str(), nullptr, &entry, scratch, sizeof scratch, &result) != 0 || result == nullptr)
    return 0;
  return ntohs(static_cast<uint16_t>(result->s_port));
}

// Waits up to timeoutMs (-1: for ever) for one event on fd, across signals.
// 1 when ready, 0 on time-out, -1 on error.
int PollOne(int fd, short events, int timeoutMs) {
  platform::Clock& clock = platform::SystemClock();
  const uint32_t start = clock.TickCount();
  int left = timeoutMs;
  for (;;) {
    pollfd one{fd, events, 0};
    const int ready = poll(&one, 1, left);
    if (ready >= 0 || errno != EINTR) return ready;
    if (timeoutMs < 0) continue;
    const uint32_t spent = clock.TickCount() - start;
    left = spent >= static_cast<uint32_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int>(spent);
  }
}

int SecondsToMs(int seconds) {
  if (seconds <= 0) return 0;
  return seconds >= INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

Socket::Socket() = default;

Socket::~Socket() {
  if (handle_ == -1) return;
  shutdown(handle_, SHUT_RDWR);
  close(handle_);
}

bool Socket::Connect(const std::string& host, const std::string& port) {
  if (handle_ != -1) Close();
  connected_ = false;

  // A text that starts with a non-zero number is an address and is never
  // looked up; a name that is not found may still be a dotted address. A
  // text that is neither becomes the all-ones address, and connecting fails.
  in_addr_t address = INADDR_NONE;
  platform::HostLookup lookup = platform::HostLookup::Found;
  if (LeadingNumber(host) != 0) {
    address = inet_addr(host.c_str());
  } else {
    int ignored = 0;
    lookup = platform::LookUpIPv4Host(host, address, ignored);
    if (lookup == platform::HostLookup::NotFound) {
      address = inet_addr(host.c_str());
      lookup = platform::HostLookup::Found;
    }
  }

  const uint16_t portNumber = ResolvePort(port);
  if (portNumber == 0) {
    WriteLog("ERROR, could not resolve host port");
    return false;
  }
  if (lookup == platform::HostLookup::NoIPv4Address) {
    WriteLog("ERROR, no address list");
    return false;
  }

  handle_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (handle_ < 0) {
    handle_ = -1;
    WriteLog("ERROR, could not create socket");
    return false;
  }
  // Linger 0: closing resets the connection at once instead of lingering.
  const linger noLinger{1, 0};
  setsockopt(handle_, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  const int on = 1;
  if (setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    WriteLog("ERROR, set socket option");
    return false;
  }

  peer_ = sockaddr_in{};
  peer_.sin_family = AF_INET;
  peer_.sin_port = htons(portNumber);
  peer_.sin_addr.s_addr = address;
  if (ConnectWithin(connectTimeOut_)) {
    connected_ = true;
    return true;
  }
  const int error = platform::LastSocketError();
  close(handle_);
  handle_ = -1;
  WriteLog("ERROR, Connecting to Socket: " + host + ":" + port + ", " + std::to_string(error));
  return false;
}

bool Socket::Attach(int descriptor) {
  int type = 0;
  socklen_t size = sizeof type;
  if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
    return false;
  if (handle_ != -1) Close();
  handle_ = descriptor;
  connected_ = true;
  peer_ = sockaddr_in{};
  return true;
}

// Without a time-out of our own this is the plain blocking connect. Leaves
// errno set on failure.
bool Socket::ConnectWithin(int seconds) {
  const bool bounded = seconds > 0;
  const int flags = fcntl(handle_, F_GETFL);
  if (bounded) fcntl(handle_, F_SETFL, flags | O_NONBLOCK);
  if (connect(handle_, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_) == 0) {
    if (bounded) fcntl(handle_, F_SETFL, flags);
    return true;
  }
  // A blocking connect cut short by a signal goes on in the background.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  const int ready = PollOne(handle_, POLLOUT, bounded ? SecondsToMs(seconds) : -1);
  if (ready == 0) errno = ETIMEDOUT;
  if (ready != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
  if (error != 0) {
    errno = error;
    return false;
  }
  if (bounded) fcntl(handle_, F_SETFL, flags);
  return true;
}

bool Socket::SendBinary(const void* data, int length) {
  if (!connected_ || length < 0) return false;
  const char* next = static_cast<const char*>(data);
  size_t left = static_cast<size_t>(length);
  while (left > 0) {
    // MSG_NOSIGNAL: a peer's reset must fail the send, not end the program.
    const ssize_t sent = send(handle_, next, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) {
      // A peer that takes nothing could hold us for ever: it gets as long
      // to make room as a read waits for data. Part of the block may have
      // gone, so the connection is out of step and is dropped.
      if (PollOne(handle_, POLLOUT, SecondsToMs(readTimeOut_)) == 1) continue;
      Close();
      errno = ETIMEDOUT;
    }
    if (sent < 0) {
      WriteLog("ERROR, Socket::SendBinary, couldn't send: " + std::to_string(platform::LastSocketError()));
      return false;
    }
    next += sent;
    left -= static_cast<size_t>(sent);
  }
  if (LogLevel > 2) Trace(" >> ", data, length);
  return true;
}

int Socket::ReadBinary(void* buffer, int size) {
  if (!connected_) return -1;
  // Acknowledge at once what arrives: a peer that writes a PDU in two
  // pieces without TCP_NODELAY holds the second back until the first is
  // acknowledged, and a delayed acknowledgement costs 40 ms per message.
  // The kernel leaves this mode on its own, so it is asked for every time.
  const int on = 1;
  setsockopt(handle_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  if (PollOne(handle_, POLLIN, SecondsToMs(readTimeOut_)) != 1) {
    Close();
    WriteLog("ERROR, Socket::ReadBinary, Timed out");
    return -1;
  }
  ssize_t got = 0;
  do {
    got = recv(handle_, buffer, size > 0 ? static_cast<size_t>(size) : 0, 0);
  } while (got < 0 && errno == EINTR);
  if (got == 0) {
    Close();
    return -1;
  }
  if (LogLevel > 2) Trace(" << ", buffer, static_cast<int>(got));
  return got < 0 ? -1 : static_cast<int>(got);
}

bool Socket::Close() {
  if (handle_ != -1) close(handle_);
  handle_ = -1;
  connected_ = false;
  return true;
}

bool Socket::SetTimeOut(int seconds) {
  readTimeOut_ = seconds;
  return true;
}

bool Socket::SetConnectTimeOut(int seconds) {
  connectTimeOut_ = seconds;
  return true;
}

// Straight into the log file, without a time stamp: the length, the
// direction, the first 256 bytes in hexadecimal and then as characters.
void Socket::Trace(const char* direction, const void* data, int length) const {
  const auto* bytes = static_cast<const unsigned char*>(data);
  const int shown = length < 0 ? 0 : (length < kTraceBytes ? length : kTraceBytes);
  const char* more = length >= kTraceBytes ? " [MORE DATA...]" : "";
  std::string text;
  text.reserve(16 + static_cast<size_t>(shown) * 4 + 40);
  char piece[16];
  std::snprintf(piece, sizeof piece, "%6d", length);
  text += piece;
  text += direction;
  for (int i = 0; i < shown; ++i) {
    std::snprintf(piece, sizeof piece, "%02X ", bytes[i]);
    text += piece;
  }
  text += more;
  text += "\r\n";
  for (int i = 0; i < shown; ++i) text += (bytes[i] >= 32 && bytes[i] <= 122) ? static_cast<char>(bytes[i]) : '.';
  text += more;
  text += "\r\n\r\n";
  AppendToLogFile(text);
}
