#include "app/EventLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/LogViewerChannel.h"

int LogLevel = 0;
std::string LogFilePath;
std::string LogViewerClass;
std::string LogViewerTitle;

namespace {

constexpr uint32_t kViewerRecordId = 50;
constexpr uint32_t kBusyPollMs = 100;

// One writer at a time. Everything logs from the window thread, so a plain
// flag is enough; nothing inside WriteLog may log, or it would wait for ever.
bool WriterBusy = false;

std::string TimeOfDay() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace

std::string LogViewerRecord(const std::string& message) {
  const uint32_t header[2] = {kViewerRecordId, static_cast<uint32_t>(message.size() + 1)};
  std::string record(reinterpret_cast<const char*>(header), sizeof header);
  record += message;
  record.push_back('\0');
  return record;
}

void AppendToLogFile(const std::string& line) {
  const int fd = open(LogFilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Another program holding the file exclusively keeps it to itself: the line is dropped.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  const ssize_t written = write(fd, line.data(), line.size());
  (void)written;  // a short write is ignored, as every failure of the log is
  close(fd);
}

void WriteLog(const std::string& message) {
  while (WriterBusy) platform::SystemClock().Sleep(kBusyPollMs);
  WriterBusy = true;

  AppendToLogFile(TimeOfDay() + ", " + message + "\n");

  if (!LogViewerClass.empty() || !LogViewerTitle.empty()) {
    const std::string record = LogViewerRecord(message);
    if (const auto viewer = platform::FindLogViewer(LogViewerClass, LogViewerTitle))
      platform::SendToLogViewer(*viewer, record.data(), record.size());
  }

  WriterBusy = false;
}

void ConfigureLogFromEnvironment(const std::string& programFolder) {
  LogFilePath = programFolder + "wls-panel.log";
  LogLevel = 1;
  if (const char* file = std::getenv("WLS_LOG_FILE")) LogFilePath = file;
  if (const char* level = std::getenv("WLS_LOG_LEVEL")) LogLevel = std::atoi(level);
  if (const char* cls = std::getenv("WLS_LOG_VIEWER_CLASS")) LogViewerClass = cls;
  if (const char* title = std::getenv("WLS_LOG_VIEWER_TITLE")) LogViewerTitle = title;
}
