#pragma once
// A log viewer of our own: binds the viewer's socket name and hands back
// the records it receives. With Stall() it stops reading, so senders meet a
// full queue.

#include <optional>
#include <string>

namespace testsupport {

class LogViewerPeer {
 public:
  LogViewerPeer(const std::string& viewerClass, const std::string& viewerTitle);
  ~LogViewerPeer();
  LogViewerPeer(const LogViewerPeer&) = delete;
  LogViewerPeer& operator=(const LogViewerPeer&) = delete;

  bool Bound() const { return fd_ >= 0; }
  // The next record, or nothing when none arrives within timeoutMs.
  std::optional<std::string> Receive(int timeoutMs = 1000);

 private:
  int fd_ = -1;
};

}  // namespace testsupport
