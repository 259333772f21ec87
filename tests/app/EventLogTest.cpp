/*
 * Tests WriteLog's file output and its datagram to a viewer, and ConfigureLogFromEnvironment's
 * reading of the log settings. The fixture replaces the global settings for each test and restores
 * them afterward.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

#include "app/EventLog.h"
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogViewerPeer.h"
#include "tests/support/TempFolder.h"

using testsupport::LogViewerPeer;
using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

// Saves and restores the log's settings around each test.
class EventLog : public ::testing::Test {
 protected:
  // Each test logs into a fresh temporary folder. The viewer names are cleared so that no datagram
  // goes out unless a test sets them.
  void SetUp() override {
    saved_ = {LogFilePath, LogViewerClass, LogViewerTitle};
    savedLevel_ = LogLevel;
    LogFilePath = folder_.File("wls.log");
    LogViewerClass.clear();
    LogViewerTitle.clear();
  }
  // Restoring the globals keeps later tests in the same binary from seeing this test's settings.
  void TearDown() override {
    LogFilePath = saved_[0];
    LogViewerClass = saved_[1];
    LogViewerTitle = saved_[2];
    LogLevel = savedLevel_;
  }

  std::string Log() const { return ReadFile(folder_.File("wls.log")); }

  TempFolder folder_;
  std::array<std::string, 3> saved_;
  int savedLevel_ = 0;
};

// Builds the bytes a viewer should receive: the two 32-bit values in host byte order, followed by
// the payload.
std::string Record(uint32_t dwData, uint32_t cbData, const std::string& bytes) {
  std::string record(8, '\0');
  std::memcpy(record.data(), &dwData, 4);
  std::memcpy(record.data() + 4, &cbData, 4);
  return record + bytes;
}

}  // namespace

// The time is hh:mm:ss, followed by ", ", the message and a single line feed.
TEST_F(EventLog, WritesTimeCommaMessageAndLineFeed) {
  WriteLog("INFO, Worklist Table created.");
  EXPECT_TRUE(std::regex_match(Log(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9], INFO, Worklist Table created\\.\n")))
      << Log();
}

TEST_F(EventLog, CreatesTheFileOnTheFirstLineAndAppendsAfterIt) {
  ASSERT_FALSE(testsupport::Exists(LogFilePath));
  WriteLog("first");
  // The first 8 characters are the timestamp.
  EXPECT_EQ(Log().substr(8), ", first\n");
  WriteLog("second");
  const std::string log = Log();
  // Only the length is compared, because the clock may change between the two lines. The first
  // line ends at offset 16, and the second line's message starts at 24.
  ASSERT_EQ(log.size(), std::string("hh:nn:ss, first\nhh:nn:ss, second\n").size());
  EXPECT_EQ(log.substr(8, 8), ", first\n");
  EXPECT_EQ(log.substr(24), ", second\n");
}

TEST_F(EventLog, EmptyPathWritesNothingAnywhere) {
  LogFilePath.clear();
  WriteLog("INFO, nowhere");
  // With an empty path, no file is created under any name in the folder.
  EXPECT_FALSE(testsupport::Exists(folder_.File("wls.log")));
}

TEST_F(EventLog, MissingFolderDropsTheLineSilently) {
  LogFilePath = folder_.File("no/such/folder/wls.log");
  WriteLog("INFO, dropped");
  // The missing folders are not created, and WriteLog does not fail.
  EXPECT_FALSE(testsupport::Exists(LogFilePath));
}

TEST_F(EventLog, EmptyMessageAndLineBreaksAreWrittenAsTheyAre) {
  WriteLog("");
  WriteLog("ERROR, one\n  two");
  const std::string log = Log();
  EXPECT_EQ(log.substr(8, 3), ", \n");
  // The first line, "hh:nn:ss, \n", is 11 characters long, so the second line's ", " starts at 19.
  // The embedded line feed is kept, and no carriage return is added.
  EXPECT_EQ(log.substr(19), ", ERROR, one\n  two\n");
  EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(EventLog, ViewerReceivesTheExactRecord) {
  LogViewerPeer viewer("WlsViewerClass", "Wls Viewer");
  ASSERT_TRUE(viewer.Bound());
  LogViewerClass = "WlsViewerClass";
  LogViewerTitle = "Wls Viewer";

  WriteLog("INFO, Worklist Table created.");
  WriteLog("");

  // "INFO, Worklist Table created." has 29 characters, and the trailing NUL makes 30. An empty
  // message still sends one NUL byte.
  EXPECT_EQ(viewer.Receive(), Record(50, 30, std::string("INFO, Worklist Table created.") + '\0'));
  EXPECT_EQ(viewer.Receive(), Record(50, 1, std::string(1, '\0')));
}

TEST_F(EventLog, ViewerIsFoundByClassAloneOrByTitleAlone) {
  LogViewerPeer viewer("OnlyClass", "Some Title");
  ASSERT_TRUE(viewer.Bound());

  LogViewerClass = "OnlyClass";
  WriteLog("by class");
  // "by class" is 8 characters plus the NUL, giving 9.
  EXPECT_EQ(viewer.Receive(), Record(50, 9, std::string("by class") + '\0'));

  LogViewerClass.clear();
  LogViewerTitle = "Some Title";
  WriteLog("by title");
  EXPECT_EQ(viewer.Receive(), Record(50, 9, std::string("by title") + '\0'));

  LogViewerTitle = "Other Title";
  // A title that matches no viewer sends nothing. Receive(0) returns at once, so it sees only what
  // was already queued.
  WriteLog("nobody");
  // A local datagram is queued before the send returns: nothing to wait for.
  EXPECT_EQ(viewer.Receive(0), std::nullopt);
}

namespace {

struct EnvironmentCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> variables;
  // The expected path is also the input: a relative name is joined to the folder passed to
  // ConfigureLogFromEnvironment.
  const char* file;  // relative to the program's folder when it starts without '/'
  int level;
  const char* viewerClass;
  const char* viewerTitle;
};

// Makes gtest print each case under its name and not as raw bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* out) { *out << c.name; }

class LogSettingsFromTheEnvironment : public EventLog, public testing::WithParamInterface<EnvironmentCase> {};

}  // namespace

TEST_P(LogSettingsFromTheEnvironment, OverrideTheFileBesideTheProgramAtLevelOne) {
  const EnvironmentCase& c = GetParam();
  std::vector<std::unique_ptr<testsupport::ScopedVariable>> environment;
  // All four names are scoped first, so each case starts from the same environment, whatever the
  // shell had set.
  for (const char* name : {"WLS_LOG_FILE", "WLS_LOG_LEVEL", "WLS_LOG_VIEWER_CLASS", "WLS_LOG_VIEWER_TITLE"})
    environment.push_back(std::make_unique<testsupport::ScopedVariable>(name));
  for (const auto& [name, value] : c.variables)
    environment.push_back(std::make_unique<testsupport::ScopedVariable>(name, value));

  ConfigureLogFromEnvironment("/opt/wls/");
  const std::string file = c.file;
  // An empty name or an absolute path is used as it is, and a relative name gets "/opt/wls/" in
  // front.
  EXPECT_EQ(LogFilePath, file.empty() || file[0] == '/' ? file : "/opt/wls/" + file);
  EXPECT_EQ(LogLevel, c.level);
  EXPECT_EQ(LogViewerClass, c.viewerClass);
  EXPECT_EQ(LogViewerTitle, c.viewerTitle);
}

// Without variables, the log goes to wls-panel.log beside the program at level 1. An empty
// WLS_LOG_FILE turns file output off.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogSettingsFromTheEnvironment,
    testing::Values(EnvironmentCase{"NoVariables", {}, "wls-panel.log", 1, "", ""},
                    EnvironmentCase{"AnotherFile", {{"WLS_LOG_FILE", "/var/log/wls.log"}}, "/var/log/wls.log", 1, "", ""},
                    EnvironmentCase{"EmptyFileTurnsTheFileOff", {{"WLS_LOG_FILE", ""}}, "", 1, "", ""},
                    EnvironmentCase{"MoreDetail", {{"WLS_LOG_LEVEL", "3"}}, "wls-panel.log", 3, "", ""},
                    EnvironmentCase{"AViewer",
                                    {{"WLS_LOG_VIEWER_CLASS", "Cls"}, {"WLS_LOG_VIEWER_TITLE", "Viewer"}},
                                    "wls-panel.log", 1, "Cls", "Viewer"}),
    testsupport::CaseName());
