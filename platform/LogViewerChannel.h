#pragma once
// The log viewer window of the event log, on Linux: a datagram socket in the
// abstract namespace named "wls-logviewer/<class>/<title>". Finding the
// viewer and handing it one record stand in for FindWindowA and
// SendMessageTimeoutA(WM_COPYDATA).

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

inline constexpr char kLogViewerPrefix[] = "wls-logviewer/";

// The socket name a viewer with this class and title binds (without the leading NUL).
std::string LogViewerAddress(const std::string& viewerClass, const std::string& viewerTitle);

// FindWindowA: with class and title both set, the exact name; with only one of
// them set, the first bound viewer whose class (or title) part matches.
std::optional<std::string> FindLogViewer(const std::string& viewerClass, const std::string& viewerTitle);

// How long a viewer whose queue is full may hold up one line.
inline constexpr int kLogViewerSendTimeoutMs = 500;

// Sends one record to the viewer. Never waits for an answer; a viewer that
// does not take the record within timeoutMs costs at most that long. False
// when the record was not delivered.
bool SendToLogViewer(const std::string& address, const void* record, size_t length,
                     int timeoutMs = kLogViewerSendTimeoutMs);

}  // namespace platform
