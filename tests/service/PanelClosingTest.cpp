// The panel as wired for real: closing its main window restarts the
// worklist service through systemd. Real time, by necessity: the restart
// pauses a second between the stop and the start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/Attachments.h"
#include "app/PanelWiring.h"
#include "app/TDPForm.h"
#include "tests/service/PrivateSystemd.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::PrivateSystemd;

namespace {

std::vector<std::string> ServiceBoxes(const std::vector<std::string>& texts) {
  std::vector<std::string> ours;
  for (const std::string& text : texts)
    if (text.find("RIZudeve") != std::string::npos) ours.push_back(text);
  return ours;
}

// Opens the panel in a folder of its own and closes it again.
std::vector<std::string> OpenAndClosePanel(const std::string& busAddress) {
  const testsupport::ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
  testsupport::TempFolder folder;
  testsupport::LogCapture log;
  testsupport::MessageBoxRecorder boxes;
  {
    Attachments attachments;
    AttachToMainWindow(attachments);
    TDPForm mainWindow(attachments, folder.File("wls-panel"));
    mainWindow.show();
    mainWindow.close();
  }
  return ServiceBoxes(boxes.texts);
}

TEST(PanelClosing, ShowsCantStopAndCantStartWithoutASystemBus) {
  testsupport::TempFolder nowhere;
  EXPECT_THAT(OpenAndClosePanel("unix:path=" + nowhere.File("no-bus")),
              ElementsAre("ERROR, Can't Stop RIZudeve Service", "ERROR, Can't Start RIZudeve Service"));
}

TEST(PanelClosing, RestartsTheRunningWorklistServiceThroughSystemd) {
  if (const std::string why = PrivateSystemd::Unavailable(); !why.empty())
    GTEST_SKIP() << "Skipped: this machine cannot run a private systemd: " << why;
  PrivateSystemd systemd;
  systemd.InstallUnitAs("quick", "Velmora_RIZudeve.service");
  std::string why;
  if (!systemd.Start(why)) GTEST_SKIP() << "Skipped: a private systemd could not be started here: " << why;

  ASSERT_TRUE(systemd.Enqueue("StartUnit", "Velmora_RIZudeve"));
  for (int i = 0; i < 100 && systemd.ActiveState("Velmora_RIZudeve") != "active"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(systemd.ActiveState("Velmora_RIZudeve"), "active");
  const uint32_t pidBefore = systemd.MainPid("Velmora_RIZudeve");

  EXPECT_THAT(OpenAndClosePanel(systemd.BusAddress()), IsEmpty());
  EXPECT_EQ(systemd.ActiveState("Velmora_RIZudeve"), "active");
  EXPECT_NE(systemd.MainPid("Velmora_RIZudeve"), pidBefore);
}

}  // namespace
