#pragma once
// What the network fuzz targets share: a connection whose peer has sent
// exactly the fuzzer's bytes and then ended its side, so the code under test
// reads them through its own socket path (poll, recv, blocks of 1024) and
// then meets the end of the stream, never a wait; and a process state that
// is the same at the start of every run.

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/EventLog.h"
#include "dicom/net/Buffer.h"
#include "dicom/net/IdentifierCounter.h"
#include "dicom/net/Socket.h"

namespace netfuzz {

// Larger inputs are cut here; one socket buffer (enlarged below) holds them.
inline constexpr size_t kMaxInput = 1 << 20;

// As a fresh program: no log file, no viewer, the identifier counter at 1.
// At level 2 the detail lines, many of them quoting the peer's texts, are
// built too, and go nowhere; the socket trace of level 3 is left out, it
// would make each run three times as long.
inline void FreshProcessState() {
  LogFilePath.clear();
  LogViewerClass.clear();
  LogViewerTitle.clear();
  LogLevel = 2;
  IdentifierCounter = 1;
}

// A property of the code under test does not hold: the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what, size_t consumed, size_t expected) {
  std::fprintf(stderr, "%s: consumed %zu bytes, expected %zu\n", what, consumed, expected);
  std::abort();
}

// One end of a socketpair goes to socket (Attach); the other sends the bytes
// and shuts its sending side. The other end stays open until this object
// goes: what the code under test sends (an A-ABORT, an A-RELEASE-RQ or -RP)
// waits unread in it and is dropped with it. Reads never wait: everything
// has arrived before the first one, and the read time-out is 0 besides.
class FedConnection {
 public:
  FedConnection(Socket& socket, const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    const int room = 4 << 20;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (size > kMaxInput) size = kMaxInput;
    const size_t whole = size;
    while (size > 0) {
      const ssize_t sent = send(ends[1], data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent <= 0) break;  // the buffer is full: the rest is not delivered
      data += sent;
      size -= static_cast<size_t>(sent);
    }
    shutdown(ends[1], SHUT_WR);
    delivered_ = whole - size;
    ours_ = ends[0];
    peer_ = ends[1];
    if (!socket.Attach(ends[0])) std::abort();
    socket.SetTimeOut(0);
  }
  ~FedConnection() { close(peer_); }

  // Everything the code under test has sent so far.
  std::string Received() const {
    std::string bytes;
    char block[1024];
    ssize_t got = 0;
    while ((got = recv(peer_, block, sizeof block, MSG_DONTWAIT)) > 0) bytes.append(block, static_cast<size_t>(got));
    return bytes;
  }

  // How many of the bytes sent the code under test has taken out of buffer
  // (buffer's socket must be the attached one).
  size_t Consumed(const Buffer& buffer) const {
    int unread = 0;
    // A socket closed by the code under test met the end of the stream:
    // nothing of it is left unread.
    if (buffer.dsocket.IsConnected() && ioctl(ours_, FIONREAD, &unread) != 0) std::abort();
    return delivered_ - static_cast<size_t>(unread) - static_cast<size_t>(buffer.InSize());
  }
  FedConnection(const FedConnection&) = delete;
  FedConnection& operator=(const FedConnection&) = delete;

 private:
  size_t delivered_ = 0;
  int ours_ = -1;
  int peer_ = -1;
};

}  // namespace netfuzz
