#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <regex>

#include "app/EventLog.h"
#include "tests/support/LogViewerPeer.h"
#include "tests/support/TempFolder.h"

using testsupport::LogViewerPeer;
using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

// Saves and restores the log's settings around each test.
class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {LogFilePath, LogViewerClass, LogViewerTitle};
    LogFilePath = folder_.File("wls.log");
    LogViewerClass.clear();
    LogViewerTitle.clear();
  }
  void TearDown() override {
    LogFilePath = saved_[0];
    LogViewerClass = saved_[1];
    LogViewerTitle = saved_[2];
  }

  std::string Log() const { return ReadFile(folder_.File("wls.log")); }

  TempFolder folder_;
  std::array<std::string, 3> saved_;
};

std::string Record(uint32_t dwData, uint32_t cbData, const std::string& bytes) {
  std::string record(8, '\0');
  std::memcpy(record.data(), &dwData, 4);
  std::memcpy(record.data() + 4, &cbData, 4);
  return record + bytes;
}

}  // namespace

TEST_F(EventLog, WritesTimeCommaMessageAndLineFeed) {
  WriteLog("INFO, Worklist Table created.");
  EXPECT_TRUE(std::regex_match(Log(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9], INFO, Worklist Table created\\.\n")))
      << Log();
}

TEST_F(EventLog, CreatesTheFileOnTheFirstLineAndAppendsAfterIt) {
  ASSERT_FALSE(testsupport::Exists(LogFilePath));
  WriteLog("first");
  EXPECT_EQ(Log().substr(8), ", first\n");
  WriteLog("second");
  const std::string log = Log();
  ASSERT_EQ(log.size(), std::string("hh:nn:ss, first\nhh:nn:ss, second\n").size());
  EXPECT_EQ(log.substr(8, 8), ", first\n");
  EXPECT_EQ(log.substr(24), ", second\n");
}

TEST_F(EventLog, EmptyPathWritesNothingAnywhere) {
  LogFilePath.clear();
  WriteLog("INFO, nowhere");
  EXPECT_FALSE(testsupport::Exists(folder_.File("wls.log")));
}

TEST_F(EventLog, MissingFolderDropsTheLineSilently) {
  LogFilePath = folder_.File("no/such/folder/wls.log");
  WriteLog("INFO, dropped");
  EXPECT_FALSE(testsupport::Exists(LogFilePath));
}

TEST_F(EventLog, EmptyMessageAndLineBreaksAreWrittenAsTheyAre) {
  WriteLog("");
  WriteLog("ERROR, one\n  two");
  const std::string log = Log();
  EXPECT_EQ(log.substr(8, 3), ", \n");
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

  EXPECT_EQ(viewer.Receive(), Record(50, 30, std::string("INFO, Worklist Table created.") + '\0'));
  EXPECT_EQ(viewer.Receive(), Record(50, 1, std::string(1, '\0')));
}

TEST_F(EventLog, ViewerIsFoundByClassAloneOrByTitleAlone) {
  LogViewerPeer viewer("OnlyClass", "Some Title");
  ASSERT_TRUE(viewer.Bound());

  LogViewerClass = "OnlyClass";
  WriteLog("by class");
  EXPECT_EQ(viewer.Receive(), Record(50, 9, std::string("by class") + '\0'));

  LogViewerClass.clear();
  LogViewerTitle = "Some Title";
  WriteLog("by title");
  EXPECT_EQ(viewer.Receive(), Record(50, 9, std::string("by title") + '\0'));

  LogViewerTitle = "Other Title";
  WriteLog("nobody");
  EXPECT_EQ(viewer.Receive(50), std::nullopt);
}

// A viewer that never reads fills its queue; from then on each line may
// wait for it, but never much longer than half a second.
TEST_F(EventLog, ViewerThatNeverReadsCostsAtMostAboutHalfASecondPerLine) {
  LogViewerPeer viewer("StalledClass", "Stalled");
  ASSERT_TRUE(viewer.Bound());
  LogViewerClass = "StalledClass";
  LogViewerTitle = "Stalled";

  using Clock = std::chrono::steady_clock;
  Clock::duration slowest{};
  for (int line = 0; line < 64 && slowest < std::chrono::milliseconds(300); ++line) {
    const auto start = Clock::now();
    WriteLog("INFO, filling the viewer's queue");
    slowest = std::max(slowest, Clock::now() - start);
  }
  EXPECT_GE(slowest, std::chrono::milliseconds(300)) << "the viewer's queue never filled";
  EXPECT_LT(slowest, std::chrono::milliseconds(900));
  // Every line still reached the file.
  EXPECT_NE(Log().find("filling"), std::string::npos);
}
