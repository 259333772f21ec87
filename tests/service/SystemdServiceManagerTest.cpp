// The systemd adapter against a real systemd (a private user manager with
// the units of tests/service/units), and against no bus at all. These tests
// run on real time, by necessity: they test the adapter, not our budgets.

#include "platform/SystemdServiceManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

#include "service/ServiceController.h"
#include "service/ServiceRestart.h"
#include "tests/service/PrivateSystemd.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RecordingClock.h"
#include "tests/support/TempFolder.h"

using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::Ge;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Le;
using testing::Not;
using testing::SizeIs;
using testing::UnorderedElementsAre;
using testsupport::LogCapture;
using testsupport::MessageBoxRecorder;
using testsupport::PrivateSystemd;

namespace {

// Points the adapter's sd_bus_open_system at another bus while it lives.
class SystemBusAddress : public testsupport::ScopedVariable {
 public:
  // Hands the variable name and address to ScopedVariable, which saves any earlier value and puts
  // it back on destruction, so the redirection lasts exactly as long as the fixture's bus_ member.
  explicit SystemBusAddress(const std::string& address) : ScopedVariable("DBUS_SYSTEM_BUS_ADDRESS", address) {}
};

// Each test gets its own private systemd and a system bus address pointing at it; when Launch
// cannot provide one, the test is skipped with the reason Launch wrote into skip instead of
// failing.
class RealSystemd : public testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    systemd_ = PrivateSystemd::Launch(skip);
    if (!systemd_) GTEST_SKIP() << skip;
    // Set only after the launch succeeded, so a skipped test never changes the process
    // environment.
    bus_ = std::make_unique<SystemBusAddress>(systemd_->BusAddress());
  }

  void TearDown() override {
    // What systemd and the controller said is what explains a failure here.
    if (HasFailure()) {
      for (const std::string& line : log_.Messages()) std::cerr << "log: " << line << "\n";
      if (systemd_) std::cerr << "systemd: " << systemd_->Log() << "\n";
    }
    // Puts the bus address back before the private systemd goes away, the reverse of the order
    // SetUp built them in.
    bus_.reset();
    systemd_.reset();
  }

  // Turns a unit name from the test units into the service name the private systemd knows it by;
  // every test goes through this rather than using the bare unit name.
  std::string Name(const char* unit) const { return systemd_->Service(unit); }
  // Stop and Start go through the controller, so the log lines and clock sleeps the tests check
  // are the controller's own.
  ServiceOutcome Stop(const std::string& name) { return controller_.StopSvc(name); }
  ServiceOutcome Start(const std::string& name) { return controller_.StartSvc(name); }

  std::unique_ptr<PrivateSystemd> systemd_;
  std::unique_ptr<SystemBusAddress> bus_;
  // Collects the log messages written during the test; TearDown prints them when the test failed.
  LogCapture log_;
  MessageBoxRecorder boxes_;
  // Records every sleep the controller asks for, so the tests can count polls and check their
  // length.
  testsupport::RecordingClock clock_;
  platform::SystemdServiceManager manager_;
  // Members are initialised in declaration order, so manager_ and clock_ must stay declared above
  // controller_, which keeps references to both.
  ServiceController controller_{manager_, clock_};
};

// Both calls fail in OpenService with 1060 and return 1; the stop's log line carries the StopSvc
// prefix and the start's line has none.
TEST_F(RealSystemd, ReportsAServiceThatDoesNotExistAsOutcomeOneFromBoth) {
  EXPECT_EQ(Stop(Name("nosuch")), 1);
  EXPECT_EQ(Start(Name("nosuch")), 1);
  EXPECT_THAT(log_.Messages(), ElementsAre("ERROR, StopSvc, OpenService failed 1060", "ERROR, OpenService failed 1060"));
}

TEST_F(RealSystemd, RestartsAQuickServiceWithTheSecondsPauseBetweenStopAndStart) {
  const std::string quick = Name("quick");
  ASSERT_EQ(Start(quick), 0) << systemd_->Log();
  // The pid before the restart; a different pid afterwards shows the process really was replaced
  // and did not just stay up.
  const uint32_t firstPid = systemd_->MainPid(quick);

  // Drops the sleeps of the initial Start so that only the restart's sleeps are checked.
  clock_.sleeps.clear();
  const ServiceRestartOutcome outcome = RestartService(manager_, clock_, quick);

  EXPECT_EQ(outcome.Stop, 0);
  EXPECT_EQ(outcome.Start, 0);
  EXPECT_THAT(boxes_.texts, IsEmpty());
  // At most one poll of the stop at its 1000 ms hint, the 1000 ms pause, at
  // most one poll of the start.
  EXPECT_THAT(clock_.sleeps, AllOf(Contains(1000u), SizeIs(Le(3u)), Each(1000u)));
  EXPECT_EQ(systemd_->ActiveState(quick), "active");
  EXPECT_NE(systemd_->MainPid(quick), firstPid);
  EXPECT_THAT(log_.Messages(), Contains("INFO, StopSvc, Service stopped successfully"));
  // The start's success must be the very last line, after the stop's success, so the stop had
  // finished before the start began.
  EXPECT_EQ(log_.Messages().back(), "INFO, Service started successfully");
}

TEST_F(RealSystemd, StopsTheServicesThatRequireOrAreBoundToItFirst) {
  const std::string quick = Name("quick"), dep = Name("dep"), bound = Name("bound");
  ASSERT_EQ(Start(quick), 0);
  ASSERT_EQ(Start(dep), 0);
  ASSERT_EQ(Start(bound), 0);

  // The enumeration's two calls: the size, then the entries.
  const platform::ScHandle scm = manager_.OpenManager(platform::kScManagerAllAccess);
  ASSERT_NE(scm, 0u);
  const platform::ScHandle service = manager_.OpenService(scm, quick, platform::kServiceEnumerateDependents);
  ASSERT_NE(service, 0u);
  uint32_t needed = 0, count = 0;
  // First call of the pair: with no buffer and size 0 it must fail with kErrorMoreData and put the
  // required byte count in needed.
  EXPECT_FALSE(manager_.EnumDependents(service, platform::kServiceActive, nullptr, 0, needed, count));
  EXPECT_EQ(manager_.LastError(), platform::kErrorMoreData);
  // Allocated as entries rather than bytes so the buffer is aligned for the pointers inside them;
  // needed also covers the name strings after the entries, and the + 1 rounds the division up to
  // cover them.
  std::vector<platform::EnumServiceStatus> buffer(needed / sizeof(platform::EnumServiceStatus) + 1);
  ASSERT_TRUE(manager_.EnumDependents(service, platform::kServiceActive, buffer.data(), needed, needed, count));
  // Only dep and bound depend on quick, and they may come back in either order.
  ASSERT_EQ(count, 2u);
  EXPECT_THAT((std::vector<std::string>{buffer[0].ServiceName, buffer[1].ServiceName}),
              UnorderedElementsAre(dep + ".service", bound + ".service"));
  manager_.Close(service);
  manager_.Close(scm);

  EXPECT_EQ(Stop(quick), 0);
  // Stopping quick takes its two dependents down with it, without any log line that mentions
  // StopDependentServices.
  EXPECT_THAT(log_.Messages(), Not(Contains(HasSubstr("StopDependentServices"))));
  EXPECT_EQ(systemd_->ActiveState(dep), "inactive");
  EXPECT_EQ(systemd_->ActiveState(bound), "inactive");
  EXPECT_EQ(systemd_->ActiveState(quick), "inactive");
}

TEST_F(RealSystemd, ShowsCantStartWithTheExitCodeOfAServiceThatFails) {
  // The fail unit is not running, so the stop reports 2, the same outcome wlsctl prints as already
  // stopped, and the start that follows fails with -1.
  const ServiceRestartOutcome outcome = RestartService(manager_, clock_, Name("fail"));
  EXPECT_EQ(outcome.Stop, 2);
  EXPECT_EQ(outcome.Start, -1);
  EXPECT_THAT(boxes_.texts, ElementsAre("ERROR, Can't Start RIZudeve Service"));
  const std::vector<std::string> lines = log_.Messages();
  EXPECT_THAT(lines, Contains("ERROR, Service not started"));
  // The log carries the state and the program's exit code that the controller read after the start
  // failed.
  EXPECT_THAT(lines, Contains("  Current State: 1"));
  EXPECT_THAT(lines, Contains("  Exit Code: 3"));
}

TEST_F(RealSystemd, WaitsWhileAServiceTakesTwoSecondsToStart) {
  EXPECT_EQ(Start(Name("slowstart")), 0);
  // Polled a second apart until it ran: a few polls, neither none nor a spin.
  EXPECT_THAT(clock_.sleeps, AllOf(SizeIs(AllOf(Ge(1u), Le(4u))), Each(1000u)));
  EXPECT_THAT(log_.Messages(), ElementsAre("INFO, Service start pending...", "INFO, Service started successfully"));
}

TEST_F(RealSystemd, WaitsWhileAServiceTakesTwoSecondsToStop) {
  const std::string slow = Name("slowstop");
  ASSERT_EQ(Start(slow), 0);
  // Drops the sleeps of the Start so only the stop's polling is counted.
  clock_.sleeps.clear();
  EXPECT_EQ(Stop(slow), 0);
  EXPECT_THAT(clock_.sleeps, AllOf(SizeIs(AllOf(Ge(1u), Le(4u))), Each(1000u)));
  // The controller logs the state it read while the stop was still under way.
  EXPECT_THAT(log_.Messages(), Contains("INFO, StopSvc, dwCurrentState: 3"));
  EXPECT_EQ(log_.Messages().back(), "INFO, StopSvc, Service stopped successfully");
  EXPECT_EQ(systemd_->ActiveState(slow), "inactive");
}

TEST_F(RealSystemd, StartsAServiceOnlyOnceAStopAlreadyUnderWayHasEnded) {
  const std::string slow = Name("slowstop");
  ASSERT_EQ(Start(slow), 0);
  // A stop job is queued straight on systemd, so one is already running when Start is called, and
  // Start has to wait for it to end.
  ASSERT_TRUE(systemd_->Enqueue("StopUnit", slow));
  clock_.sleeps.clear();
  EXPECT_EQ(Start(slow), 0);
  EXPECT_THAT(clock_.sleeps, Not(IsEmpty())) << "it must have waited for the stop";
  EXPECT_EQ(systemd_->ActiveState(slow), "active");
  EXPECT_THAT(log_.Messages(), Not(Contains("ERROR, Timeout waiting for service to stop")));
}

TEST_F(RealSystemd, RefusesToStartAMaskedServiceWithError1058) {
  // A masked unit fails in StartService, not in OpenService, so the only log line is the one with
  // 1058.
  EXPECT_EQ(Start(Name("masked")), -1);
  EXPECT_THAT(log_.Messages(), ElementsAre("ERROR, StartService failed 1058"));
}

// Without a system bus nothing can be stopped or started, and the restart
// says so twice; nothing waits for a bus that is not there.
TEST(SystemdWithoutBus, RestartShowsCantStopAndCantStart) {
  testsupport::TempFolder folder;
  // The address names a socket file that does not exist, so every attempt to open the bus fails at
  // once.
  SystemBusAddress nowhere("unix:path=" + folder.File("no-bus"));
  LogCapture log;
  MessageBoxRecorder boxes;
  // A fake clock, so the restart's pause does not really pass.
  testsupport::FakeClock clock;
  platform::SystemdServiceManager manager;
  RestartWorklistService(manager, clock);
  EXPECT_THAT(boxes.texts, ElementsAre("ERROR, Can't Stop RIZudeve Service", "ERROR, Can't Start RIZudeve Service"));
  EXPECT_THAT(log.Messages(),
              ElementsAre("ERROR, StopSvc, OpenSCManager failed 1065", "ERROR, OpenSCManager failed 1065"));
  // The single 1000 ms sleep is the pause between stop and start; there are no polling sleeps,
  // because neither step got far enough to poll.
  EXPECT_THAT(clock.sleeps, ElementsAre(1000));
}

}  // namespace
