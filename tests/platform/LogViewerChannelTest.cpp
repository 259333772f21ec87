#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/LogViewerChannel.h"
#include "tests/support/LogViewerPeer.h"

using platform::FindLogViewer;
using platform::LogViewerAddress;
using platform::SendToLogViewer;
using testsupport::LogViewerPeer;

namespace {

// Names of this process's own, so that test programs running side by side never meet.
std::string Unique(const std::string& name) { return name + "-" + std::to_string(getpid()); }

}  // namespace

TEST(FindLogViewer, UsesTheExactNameWhenClassAndTitleAreBothSet) {
  EXPECT_EQ(FindLogViewer("Cls", "Title"), "wls-logviewer/Cls/Title");
  EXPECT_EQ(FindLogViewer("", ""), std::nullopt);
}

TEST(FindLogViewer, FindsABoundViewerByItsClassAloneOrItsTitleAlone) {
  const std::string cls = Unique("FindClass"), title = Unique("Find Title");
  LogViewerPeer viewer(cls, title);
  ASSERT_TRUE(viewer.Bound());
  EXPECT_EQ(FindLogViewer(cls, ""), LogViewerAddress(cls, title));
  EXPECT_EQ(FindLogViewer("", title), LogViewerAddress(cls, title));
  EXPECT_EQ(FindLogViewer(Unique("OtherClass"), ""), std::nullopt);
}

TEST(SendToLogViewer, DeliversTheRecordAsItIs) {
  const std::string cls = Unique("SendClass");
  LogViewerPeer viewer(cls, "Send");
  ASSERT_TRUE(viewer.Bound());
  const std::string record("\x32\0\0\0\x03\0\0\0ab\0", 11);
  EXPECT_TRUE(SendToLogViewer(LogViewerAddress(cls, "Send"), record.data(), record.size()));
  EXPECT_EQ(viewer.Receive(), record);
}

TEST(SendToLogViewer, DropsTheRecordAtOnceWhenNoViewerListens) {
  EXPECT_FALSE(SendToLogViewer(LogViewerAddress(Unique("NobodyClass"), "Nobody"), "x", 1));
}

// A viewer that never reads fills its queue; from then on each record waits
// for the time-out (500 ms in the panel, 1 ms here) and is dropped.
TEST(SendToLogViewer, GivesUpOnAViewerThatNeverReadsAfterTheTimeOut) {
  EXPECT_EQ(platform::kLogViewerSendTimeoutMs, 500);
  const std::string address = LogViewerAddress(Unique("StalledClass"), "Stalled");
  LogViewerPeer viewer(Unique("StalledClass"), "Stalled");
  ASSERT_TRUE(viewer.Bound());
  int delivered = 0;
  while (delivered < 100000 && SendToLogViewer(address, "line", 4, 1)) ++delivered;
  EXPECT_LT(delivered, 100000) << "the viewer's queue never filled";
  EXPECT_FALSE(SendToLogViewer(address, "line", 4, 1));
}
