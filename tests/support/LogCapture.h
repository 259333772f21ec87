#pragma once
// Points the event log at a file of its own for as long as it lives and
// gives back the messages written, without their time stamps.

#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
 public:
  explicit LogCapture(int level = 1);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages logged so far, one per line, with "hh:nn:ss, " removed.
  std::vector<std::string> Messages() const;
  // The file's raw content.
  std::string Text() const;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string previousPath_;
  int previousLevel_;
};

}  // namespace testsupport
