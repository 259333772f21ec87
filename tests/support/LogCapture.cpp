/*
 * Points the event log's global file path and level at a fresh temporary file while the object
 * lives. The destructor puts both back and deletes the file. Messages splits the file into lines
 * and strips each leading time stamp. Captures must end in reverse order of creation, since each
 * restores the values it found.
 */
#include "tests/support/LogCapture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/EventLog.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

LogCapture::LogCapture(int level) : previousPath_(LogFilePath), previousLevel_(LogLevel) {
  std::string pattern = (std::filesystem::temp_directory_path() / "wls-log-XXXXXX").string();
  // mkstemp replaces the XXXXXX in place and creates the file, so the name is unique to this
  // capture. Only the name is kept; the descriptor is closed at once.
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  path_ = pattern;
  LogFilePath = path_;
  LogLevel = level;
}

LogCapture::~LogCapture() {
  LogFilePath = previousPath_;
  LogLevel = previousLevel_;
  unlink(path_.c_str());
}

std::string LogCapture::Text() const { return ReadFile(path_); }

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> messages;
  std::istringstream lines(Text());
  std::string line;
  while (std::getline(lines, line)) {
    // "hh:nn:ss, " is ten characters; continuation lines have no stamp.
    const bool stamped = line.size() >= 10 && line[2] == ':' && line[5] == ':' && line.compare(8, 2, ", ") == 0;
    messages.push_back(stamped ? line.substr(10) : line);
  }
  return messages;
}

}  // namespace testsupport
