// The panel as wired for real: closing its main window restarts the
// worklist service through systemd. Against a real systemd on real time, by
// necessity: systemd itself takes it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/Attachments.h"
#include "app/PanelWiring.h"
#include "app/TDPForm.h"
#include "tests/service/PrivateSystemd.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedAppFolder.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::PrivateSystemd;

namespace {

// Keeps only the boxes that mention the service's name, so other boxes the panel may show do not
// upset the expectations.
std::vector<std::string> ServiceBoxes(const std::vector<std::string>& texts) {
  std::vector<std::string> ours;
  for (const std::string& text : texts)
    if (text.find("RIZudeve") != std::string::npos) ours.push_back(text);
  return ours;
}

// Opens the panel in a folder of its own and closes it again.
std::vector<std::string> OpenAndClosePanel(const std::string& busAddress, platform::Clock& clock) {
  // Held for the whole function, so every bus connection the panel makes goes to busAddress.
  const testsupport::ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
  testsupport::TempFolder folder;
  const testsupport::ScopedAppFolder appFolder;  // the main window sets it
  testsupport::LogCapture log;
  testsupport::MessageBoxRecorder boxes;
  {
    Attachments attachments;
    // The clock is handed down to the wiring, so with a FakeClock the restart's pauses are
    // recorded instead of slept.
    AttachToMainWindow(attachments, clock);
    // The panel gets a path inside its own temporary folder.
    TDPForm mainWindow(attachments, folder.File("wls-panel"));
    mainWindow.show();
    mainWindow.close();
  }
  return ServiceBoxes(boxes.texts);
}

// The address names a socket file that is never created, so every connection attempt fails at
// once.
TEST(PanelClosing, ShowsCantStopAndCantStartWithoutASystemBus) {
  testsupport::TempFolder nowhere;
  testsupport::FakeClock clock;
  EXPECT_THAT(OpenAndClosePanel("unix:path=" + nowhere.File("no-bus"), clock),
              ElementsAre("ERROR, Can't Stop RIZudeve Service", "ERROR, Can't Start RIZudeve Service"));
  EXPECT_THAT(clock.sleeps, ElementsAre(1000u)) << "the restart's pause, and no wait for a bus that is not there";
}

// Needs root and a systemd binary; without them Launch returns nothing and the test is skipped
// with the reason it gives.
TEST(PanelClosing, RestartsTheRunningWorklistServiceThroughSystemd) {
  std::string skip;
  const auto launched = PrivateSystemd::Launch(
      skip, [](PrivateSystemd& systemd) { systemd.InstallUnitAs("quick", "Velmora_RIZudeve.service"); });
  if (!launched) GTEST_SKIP() << skip;
  PrivateSystemd& systemd = *launched;

  ASSERT_TRUE(systemd.Enqueue("StartUnit", "Velmora_RIZudeve"));
  // Enqueue returns as soon as the job is queued, so this polls up to 100 times at 50 ms, five
  // seconds in all, for the unit to become active.
  for (int i = 0; i < 100 && systemd.ActiveState("Velmora_RIZudeve") != "active"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(systemd.ActiveState("Velmora_RIZudeve"), "active");
  // A restart shows up as a new main PID; the state alone would read "active" whether or not
  // anything happened.
  const uint32_t pidBefore = systemd.MainPid("Velmora_RIZudeve");

  // The real clock here, since systemd's stop and start take real time.
  EXPECT_THAT(OpenAndClosePanel(systemd.BusAddress(), platform::SystemClock()), IsEmpty());
  EXPECT_EQ(systemd.ActiveState("Velmora_RIZudeve"), "active");
  EXPECT_NE(systemd.MainPid("Velmora_RIZudeve"), pidBefore);
}

}  // namespace
