#pragma once
// The event log: the one channel through which every subsystem reports.
// WriteLog stamps a message with the time of day, appends it to the log
// file and hands the bare message to the log viewer, if one is configured.
// It never fails towards its caller.

#include <string>

// Verbosity, read by callers before they build optional detail lines:
// above 1 the first tier, above 2 the second.
extern int LogLevel;
// Full path of the log file; empty means no file.
extern std::string LogFilePath;
// Class and title of the log viewer; both empty means no viewer.
extern std::string LogViewerClass;
extern std::string LogViewerTitle;

void WriteLog(const std::string& message);

// Appends one formatted line to LogFilePath: opened, appended and closed per line.
void AppendToLogFile(const std::string& line);

// The panel's settings: the log file beside the program at level 1, unless
// WLS_LOG_FILE, WLS_LOG_LEVEL, WLS_LOG_VIEWER_CLASS or WLS_LOG_VIEWER_TITLE
// say otherwise (an empty WLS_LOG_FILE turns the file off).
void ConfigureLogFromEnvironment(const std::string& programFolder);

// The viewer record: dwData, cbData, then the message and its NUL.
std::string LogViewerRecord(const std::string& message);
