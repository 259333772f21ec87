// Closing the main window runs the worklist service restart through the
// closing attachment point, and the administrator sees its boxes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Attachments.h"
#include "app/TDPForm.h"
#include "service/ServiceRestart.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatedServiceManager.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAreArray;
using testsupport::FakeClock;
using testsupport::SimulatedServiceManager;

namespace {

// One scenario: how the simulated manager is set up, the box texts expected in order, and the
// worklist service's state after the close, where 0 means the state is not checked.
struct CloseCase {
  const char* name;
  void (*arrange)(SimulatedServiceManager& scm);
  std::vector<std::string> boxes;
  uint32_t stateAfter;
};

// Gives each case its name in test output instead of a dump of its bytes.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ClosingTheMainWindow : public testing::TestWithParam<CloseCase> {};

TEST_P(ClosingTheMainWindow, RestartsTheWorklistServiceAndShowsItsBoxes) {
  FakeClock clock;
  SimulatedServiceManager scm{clock};
  testsupport::LogCapture log;
  testsupport::MessageBoxRecorder boxes;
  testsupport::TempFolder folder;
  GetParam().arrange(scm);

  Attachments attachments;
  // Attached directly instead of through the panel's own wiring, so the restart runs against the
  // simulated manager and the fake clock.
  attachments.Attach(AttachPoint::MainWindowClosing, [&] { RestartWorklistService(scm, clock); });
  TDPForm form(attachments, folder.File("wls-panel"));
  form.show();
  EXPECT_TRUE(scm.calls.empty());  // nothing happens before the close

  // close returns true even when the restart fails, so the restart does not keep the window open.
  EXPECT_TRUE(form.close());
  EXPECT_THAT(boxes.texts, ElementsAreArray(GetParam().boxes));
  if (GetParam().stateAfter != 0) {
    EXPECT_EQ(scm.Service(kWorklistServiceName).state, GetParam().stateAfter);
  }
  // Every handle the restart opened is closed again, whether it succeeded or failed.
  EXPECT_EQ(scm.OpenHandles(), 0);
}

// With no service both the stop and the start warn, so the same box appears twice; that case
// passes 0, so the state is not checked.
INSTANTIATE_TEST_SUITE_P(
    Services, ClosingTheMainWindow,
    testing::Values(
        CloseCase{"NoSuchService", [](SimulatedServiceManager&) {},
                  {"WARNING, RIZudeve Service does not exists", "WARNING, RIZudeve Service does not exists"}, 0},
        CloseCase{"StoppedServiceIsStarted", [](SimulatedServiceManager& scm) { scm.Add(kWorklistServiceName); }, {},
                  platform::kServiceRunning},
        CloseCase{"RunningServiceIsRestarted",
                  [](SimulatedServiceManager& scm) {
                    auto& service = scm.Add(kWorklistServiceName);
                    service.state = platform::kServiceRunning;
                    // The stop takes 4 s and the start 3 s on the fake clock, so both waits go
                    // through several polls.
                    service.stopTakesMs = 4000;
                    service.startTakesMs = 3000;
                  },
                  {}, platform::kServiceRunning},
        CloseCase{"ServiceThatFailsToStart",
                  [](SimulatedServiceManager& scm) {
                    auto& service = scm.Add(kWorklistServiceName);
                    // The start fails and the service ends with exit code 1066, so it stays
                    // stopped and only the start's error box appears.
                    service.startFails = true;
                    service.startExitCode = 1066;
                  },
                  {"ERROR, Can't Start RIZudeve Service"}, platform::kServiceStopped}),
    testsupport::CaseName());

}  // namespace
