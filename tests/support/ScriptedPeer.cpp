/*
 * Plays a scripted TCP server on the loopback address. The constructor binds and listens on a
 * system-chosen port before returning, so a client may connect at once; a worker thread then
 * accepts the first connection and runs the steps in order. That thread writes all results, which
 * are read only after Finish joins it. Every blocking wait is a poll bounded by deadlineMs_, so an
 * absent or silent requester yields a failure message rather than a hang. A failed step is
 * recorded and the script moves on, except that any step after Close or Reset ends it.
 */
#include "tests/support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Binding port 0 lets the system pick a free port, which getsockname then reads back into the
// out-parameter. Throws on a socket or bind failure, closing the descriptor first.
int BindLoopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // a free port, chosen by the system
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// Clamps to 0 once the deadline has passed, so poll returns at once instead of blocking forever as
// it would for a negative timeout.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<Step> steps, int deadlineMs) : deadlineMs_(deadlineMs) {
  listener_ = BindLoopback(port_);
  // Listening starts before the thread does, so a connect made right after construction waits in
  // the backlog of 8 instead of being refused.
  if (listen(listener_, 8) != 0) throw std::runtime_error("listen failed");
  // The steps are moved into the lambda, so the thread owns them. Run is the only writer of the
  // result fields until Finish joins it.
  thread_ = std::thread([this, script = std::move(steps)]() mutable { Run(std::move(script)); });
}

ScriptedPeer::~ScriptedPeer() {
  // Joining first ensures the thread has stopped using the descriptors closed below.
  Finish();
  if (connection_ >= 0) close(connection_);
  if (listener_ >= 0) close(listener_);
}

void ScriptedPeer::Finish() {
  // A second join on the same thread would throw, so the flag lets the destructor call Finish
  // again safely.
  if (finished_) return;
  thread_.join();
  finished_ = true;
  // Connections the requester made after the scripted one wait in the backlog.
  for (;;) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 0) != 1) break;
    const int extra = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (extra < 0) break;
    ++connections_;
    close(extra);
  }
}

bool ScriptedPeer::ReadExactly(size_t n, Bytes& into) {
  // One deadline covers the whole read of n bytes, not each recv. For n of 0 the result is true
  // without waiting.
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs_);
  into.clear();
  while (into.size() < n) {
    pollfd readable{connection_, POLLIN, 0};
    if (poll(&readable, 1, MsLeft(deadline)) != 1) {
      Fail("timed out after " + std::to_string(into.size()) + " of " + std::to_string(n) + " bytes");
      return false;
    }
    uint8_t block[4096];
    // Never asks for more than the remainder, so bytes meant for the next step stay in the socket.
    const size_t want = std::min(n - into.size(), sizeof block);
    const ssize_t got = recv(connection_, block, want, 0);
    // A 0 from recv means the requester closed its side; an error is handled the same way.
    if (got <= 0) {
      requesterClosed_ = true;
      Fail("connection ended after " + std::to_string(into.size()) + " of " + std::to_string(n) + " bytes");
      return false;
    }
    into.insert(into.end(), block, block + got);
    // Every byte read is also appended to received_, so Received holds the whole stream across
    // Expect, ReadPdu and WaitForClose.
    received_.insert(received_.end(), block, block + got);
  }
  return true;
}

void ScriptedPeer::Run(std::vector<Step> steps) {
  pollfd incoming{listener_, POLLIN, 0};
  // Only the first connection plays the script; later ones are left for Finish to count.
  if (poll(&incoming, 1, deadlineMs_) != 1) {
    Fail("nobody connected");
    return;
  }
  connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection_ < 0) {
    Fail("accept failed");
    return;
  }
  ++connections_;

  for (const Step& step : steps) {
    if (connection_ < 0) {
      Fail("a step after the connection was closed");
      return;
    }
    switch (step.kind) {
      case Step::Kind::Send: {
        size_t sent = 0;
        while (sent < step.bytes.size()) {
          // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE,
          // which would end the test process. A partial send resumes from the offset.
          const ssize_t n = send(connection_, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) {
            Fail("send failed");
            break;
          }
          sent += static_cast<size_t>(n);
        }
        break;
      }
      case Step::Kind::Trickle: {
        // Without this the system would gather the bytes that wait for an
        // acknowledgement into one segment.
        const int on = 1;
        setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        for (size_t i = 0; i < step.bytes.size(); ++i) {
          // The gap falls only between bytes, so 5 bytes with a gap of 20 ms take about 80 ms.
          if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
          if (send(connection_, step.bytes.data() + i, 1, MSG_NOSIGNAL) != 1) {
            Fail("trickle stopped after " + std::to_string(i) + " of " + std::to_string(step.bytes.size()) + " bytes");
            break;
          }
        }
        break;
      }
      case Step::Kind::Expect: {
        Bytes got;
        // A short read has already recorded its own failure, so a mismatch is reported only for a
        // complete read.
        if (ReadExactly(step.bytes.size(), got) && got != step.bytes)
          Fail("expected " + Hex(step.bytes) + " got " + Hex(got));
        break;
      }
      case Step::Kind::ReadPdu: {
        Bytes header;
        Bytes body;
        if (!ReadExactly(6, header)) break;
        // The header is the type, one reserved byte, then a big-endian 32-bit length of the body.
        // For example, 04 00 00 00 00 6A gives type 4 and a 106-byte body.
        const uint32_t length = uint32_t{header[2]} << 24 | uint32_t{header[3]} << 16 | uint32_t{header[4]} << 8 | header[5];
        // A length above 1 MiB is recorded as a failure and its body is not read.
        if (length > (1u << 20)) {
          Fail("PDU length " + std::to_string(length));
          break;
        }
        if (!ReadExactly(length, body)) break;
        // The stored PDU is the header followed by the body, as it was on the wire.
        header.insert(header.end(), body.begin(), body.end());
        // The type is checked only after the body has been read, so a wrong type is recorded while
        // the stream stays aligned for the next step.
        if (step.pduType != 0 && header[0] != step.pduType)
          Fail("expected a PDU of type " + std::to_string(step.pduType) + " got " + std::to_string(header[0]));
        pdus_.push_back(std::move(header));
        break;
      }
      case Step::Kind::Wait:
        std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
        break;
      case Step::Kind::Close:
        // A plain close sends FIN after any queued data. Setting -1 makes any following step end
        // the script.
        close(connection_);
        connection_ = -1;
        break;
      case Step::Kind::Reset: {
        // Lingering on with a zero timeout makes close discard unsent data and send RST instead of
        // FIN.
        const linger abortive{1, 0};
        setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close(connection_);
        connection_ = -1;
        break;
      }
      case Step::Kind::WaitForClose: {
        // Data arriving meanwhile is kept in received_. Only the requester's close or an error
        // ends the loop cleanly; reaching the deadline records a failure.
        const auto deadline = Clock::now() + std::chrono::milliseconds(deadlineMs_);
        for (;;) {
          pollfd readable{connection_, POLLIN, 0};
          if (poll(&readable, 1, MsLeft(deadline)) != 1) {
            Fail("the requester did not close");
            break;
          }
          uint8_t block[4096];
          const ssize_t got = recv(connection_, block, sizeof block, 0);
          if (got <= 0) {
            requesterClosed_ = true;
            break;
          }
          received_.insert(received_.end(), block, block + got);
        }
        break;
      }
    }
  }
}

ClosedPort::ClosedPort() {
  // Bound but not listening: the port stays ours, and a connect is refused.
  fd_ = BindLoopback(port_);
}

ClosedPort::~ClosedPort() { close(fd_); }

uint16_t FreeLoopbackPort() {
  uint16_t port = 0;
  // The port is released on return, so another process may take it before the caller binds it.
  close(BindLoopback(port));
  return port;
}

// Every non-hex character is skipped, not only blanks. Digits pair up high nibble first, so "0A
// 1b" gives 0x0A, 0x1B, and a final unpaired digit throws.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  int high = -1;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits: " + text);
  return bytes;
}

}  // namespace testsupport
