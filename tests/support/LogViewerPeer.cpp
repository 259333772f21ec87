/*
 * Binds a datagram socket in the Linux abstract Unix namespace under the name
 * platform::LogViewerAddress builds from the viewer's class and title, so records sent to that
 * viewer arrive here. Receive returns one datagram per call after polling. A failed socket or bind
 * leaves fd_ at -1, which Bound reports and Receive turns into nothing.
 */
#include "tests/support/LogViewerPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/LogViewerChannel.h"

namespace testsupport {

LogViewerPeer::LogViewerPeer(const std::string& viewerClass, const std::string& viewerTitle) {
  const std::string name = platform::LogViewerAddress(viewerClass, viewerTitle);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zero byte left at sun_path[0] by the value-initialisation marks an abstract name. The name
  // must fit in sun_path after that byte. The length passed to bind counts exactly 1 + name size,
  // with no terminator, or the name would differ.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

LogViewerPeer::~LogViewerPeer() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> LogViewerPeer::Receive(int timeoutMs) {
  pollfd waitFor{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&waitFor, 1, timeoutMs) != 1) return std::nullopt;
  // A record longer than this buffer comes back cut to 65536 bytes, since recv on a datagram
  // socket drops the rest.
  char record[65536];
  const ssize_t length = recv(fd_, record, sizeof record, 0);
  if (length < 0) return std::nullopt;
  return std::string(record, static_cast<size_t>(length));
}

}  // namespace testsupport
