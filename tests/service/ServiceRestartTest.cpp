// The restart the panel runs when it closes: stop, a second's pause, start,
// and a message box for every step that did not go cleanly.

#include "service/ServiceRestart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SimulatedServiceManager.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testsupport::FakeClock;
using testsupport::kForever;
using testsupport::LogCapture;
using testsupport::MessageBoxRecorder;
using testsupport::SimulatedServiceManager;

namespace {

// One row of the table: arrange prepares the simulated manager before the restart, stop and start
// hold the outcome each step must return, and boxes lists the message-box texts expected in the
// order they are shown.
struct RestartCase {
  const char* name;
  void (*arrange)(SimulatedServiceManager& scm);
  ServiceOutcome stop;
  ServiceOutcome start;
  std::vector<std::string> boxes;
};

// gtest picks up this overload to print a parameter, so a failing case is reported by its name and
// not as raw bytes.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

// Marks the worklist service running; it serves directly as an arrange function and is also called
// from the lambdas below.
void Running(SimulatedServiceManager& scm) { scm.Add(kWorklistServiceName).state = platform::kServiceRunning; }

// scm is built from clock, so clock must stay declared above it; the members are constructed in
// declaration order.
class ServiceRestart : public testing::TestWithParam<RestartCase> {
 protected:
  FakeClock clock;
  SimulatedServiceManager scm{clock};
  LogCapture log;
  MessageBoxRecorder boxes;
};

// Each case runs the whole restart against its arranged manager, then checks both step outcomes
// and the boxes in order.
TEST_P(ServiceRestart, ShowsABoxForEachStepThatFailed) {
  const RestartCase& c = GetParam();
  c.arrange(scm);
  const ServiceRestartOutcome outcome = RestartService(scm, clock, kWorklistServiceName);
  EXPECT_EQ(outcome.Stop, c.stop);
  EXPECT_EQ(outcome.Start, c.start);
  EXPECT_THAT(boxes.texts, ElementsAreArray(c.boxes));
  // Checked on every case, the failing ones included, so each path through the restart must close
  // every handle it opened.
  EXPECT_EQ(scm.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ServiceRestart,
    testing::Values(
        RestartCase{"MissingService", [](SimulatedServiceManager&) {}, 1, 1,
                    {"WARNING, RIZudeve Service does not exists", "WARNING, RIZudeve Service does not exists"}},
        RestartCase{"StoppedServiceIsStartedWithoutABox",
                    [](SimulatedServiceManager& scm) { scm.Add(kWorklistServiceName); }, 2, 0, {}},
        RestartCase{"RunningServiceIsStoppedAndStarted", Running, 0, 0, {}},
        RestartCase{"NoServiceManager",
                    [](SimulatedServiceManager& scm) {
                      // The manager itself fails while the service is running, so both steps
                      // return -1 and each shows its own error box.
                      scm.managerError = platform::kErrorDatabaseDoesNotExist;
                      Running(scm);
                    },
                    -1, -1, {"ERROR, Can't Stop RIZudeve Service", "ERROR, Can't Start RIZudeve Service"}},
        RestartCase{"StopRefusedLeavesItRunning",
                    [](SimulatedServiceManager& scm) {
                      Running(scm);
                      // The stop is refused and the service stays running, so the start reports 2
                      // with the "already running" warning instead of an error.
                      scm.Service(kWorklistServiceName).stopError = platform::kErrorAccessDenied;
                    },
                    -1, 2, {"ERROR, Can't Stop RIZudeve Service", "WARNING, RIZudeve Service already running"}},
        RestartCase{"StartFails",
                    [](SimulatedServiceManager& scm) {
                      Running(scm);
                      auto& service = scm.Service(kWorklistServiceName);
                      service.startFails = true;
                      // Only the start breaks, half a second in, so the stop still returns 0 and a
                      // single error box is shown.
                      service.startExitCode = 1066;
                      service.startTakesMs = 500;
                    },
                    0, -1, {"ERROR, Can't Start RIZudeve Service"}},
        RestartCase{"StopThatStallsThenStartTimesOut",
                    [](SimulatedServiceManager& scm) {
                      Running(scm);
                      auto& service = scm.Service(kWorklistServiceName);
                      // The stop never ends and its checkpoint never moves, so the stop gives up
                      // with -1 and the start, finding it still busy, times out with 3.
                      service.stopTakesMs = kForever;
                      service.checkPointAdvances = false;
                    },
                    -1, 3, {"ERROR, Can't Stop RIZudeve Service", "WARNING, RIZudeve Service start timeout"}},
        RestartCase{"FirstQueryFailsReadsAsMissing",
                    [](SimulatedServiceManager& scm) {
                      // With no successful query allowed, the stop's first status query fails
                      // (-1), and the start then treats the service as missing and returns 1.
                      scm.Add(kWorklistServiceName).queriesBeforeFailure = 0;
                    },
                    -1, 1, {"ERROR, Can't Stop RIZudeve Service", "WARNING, RIZudeve Service does not exists"}}),
    testsupport::CaseName());

TEST(ServiceRestartPause, WaitsOneSecondBetweenTheStopAndTheStart) {
  FakeClock clock;
  SimulatedServiceManager scm{clock};
  LogCapture log;
  MessageBoxRecorder boxes;
  // With the service already stopped, the only sleep recorded is the fixed 1000 ms pause between
  // the steps.
  scm.Add(kWorklistServiceName);  // stopped: neither the stop nor the start sleeps
  RestartWorklistService(scm, clock);
  EXPECT_THAT(clock.sleeps, ElementsAre(1000));
  // The service is opened twice, once per step and with different access masks, and the stop's
  // open comes first.
  EXPECT_THAT(scm.Calls("OpenService"), ElementsAre("OpenService Velmora_RIZudeve 0x2C",
                                                    "OpenService Velmora_RIZudeve 0xF01FF"));
  EXPECT_THAT(scm.Calls("Start"), ElementsAre("Start Velmora_RIZudeve"));
  EXPECT_THAT(boxes.texts, IsEmpty());
}

TEST(ServiceRestartPause, StartsOnlyAfterTheStopHasEndedAndThePauseHasPassed) {
  FakeClock clock;
  SimulatedServiceManager scm{clock};
  LogCapture log;
  MessageBoxRecorder boxes;
  Running(scm);
  // A 2000 ms stop polled at its 1000 ms hint takes two polls, each logging the pending state,
  // before the success line and the pause.
  scm.Service(kWorklistServiceName).stopTakesMs = 2000;
  RestartWorklistService(scm, clock);
  // Two polls of the stop at its 1000 ms hint, then the pause.
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000));
  EXPECT_THAT(log.Messages(),
              ElementsAre("INFO, StopSvc, dwCurrentState: 3", "INFO, StopSvc, dwCurrentState: 3",
                          "INFO, StopSvc, Service stopped successfully", "INFO, Service start pending...",
                          "INFO, Service started successfully"));
}

}  // namespace
