/*
 * Finds and feeds a log viewer over abstract-namespace Unix datagram sockets. FindLogViewer builds
 * the viewer's name directly when both class and title are known. Otherwise it scans the kernel's
 * table of bound Unix sockets for the first match. SendToLogViewer then sends one record to that
 * name under a bounded send time-out.
 */
#include "platform/LogViewerChannel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace platform {
namespace {

// Abstract names are listed in /proc/net/unix with a leading '@'.
std::optional<std::string> ScanBoundViewers(const std::string& viewerClass, const std::string& viewerTitle) {
  std::ifstream table("/proc/net/unix");
  std::string line;
  const std::string prefix = std::string("@") + kLogViewerPrefix;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    const size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    // The path is the last column, so the name runs from after the '@' to the end of the line. For
    // example, '@wls-logviewer/Cls/Title' gives class 'Cls' and title 'Title'.
    const std::string name = line.substr(at + 1);
    const std::string rest = name.substr(std::strlen(kLogViewerPrefix));
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) continue;
    const std::string cls = rest.substr(0, slash);
    const std::string title = rest.substr(slash + 1);
    // Only a non-empty criterion can match, so a scan by class alone never matches on the title.
    if (!viewerClass.empty() && cls == viewerClass) return name;
    if (!viewerTitle.empty() && title == viewerTitle) return name;
  }
  return std::nullopt;
}

}  // namespace

std::string LogViewerAddress(const std::string& viewerClass, const std::string& viewerTitle) {
  return kLogViewerPrefix + viewerClass + "/" + viewerTitle;
}

std::optional<std::string> FindLogViewer(const std::string& viewerClass, const std::string& viewerTitle) {
  if (viewerClass.empty() && viewerTitle.empty()) return std::nullopt;
  if (viewerClass.empty() || viewerTitle.empty()) return ScanBoundViewers(viewerClass, viewerTitle);
  return LogViewerAddress(viewerClass, viewerTitle);
}

bool SendToLogViewer(const std::string& address, const void* record, size_t length, int timeoutMs) {
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  if (address.size() + 1 > sizeof to.sun_path) return false;
  // sun_path[0] stays 0 from the zero initialisation, which places the name in the abstract
  // namespace; the length counts that NUL but no terminator.
  std::memcpy(to.sun_path + 1, address.data(), address.size());
  const socklen_t toLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A time-out of 0 would mean no time-out at all.
  const int ms = timeoutMs > 0 ? timeoutMs : 1;
  // Milliseconds are split into seconds and microseconds: 500 gives {0, 500000} and 1500 gives {1,
  // 500000}.
  const timeval timeout{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const ssize_t sent = sendto(fd, record, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), toLength);
  close(fd);
  // A partial send counts as failure; the socket is closed either way.
  return sent == static_cast<ssize_t>(length);
}

}  // namespace platform
