// wlsctl service stop|start|restart, run as the administrator runs it: the
// built program, its output and its exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "tests/service/ChildProcess.h"
#include "tests/service/PrivateSystemd.h"
#include "tests/support/TempFolder.h"

using testing::HasSubstr;
using testsupport::PrivateSystemd;
using testsupport::ProgramResult;
using testsupport::RunProgram;

namespace {

constexpr int kLimitSeconds = 60;

ProgramResult Wlsctl(std::vector<std::string> words, const std::string& busAddress) {
  words.insert(words.begin(), {std::string(WLS_BUILD_BIN) + "/wlsctl", "service"});
  return RunProgram(words, {"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress}, kLimitSeconds);
}

class WlsctlServiceUsage : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WlsctlServiceUsage, ExitsWithTwoAndSaysHowToCallIt) {
  testsupport::TempFolder folder;
  const ProgramResult result = Wlsctl(GetParam(), "unix:path=" + folder.File("no-bus"));
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_THAT(result.output, testing::AnyOf(HasSubstr("Usage: wlsctl service"), HasSubstr("--name needs")));
}

INSTANTIATE_TEST_SUITE_P(Words, WlsctlServiceUsage,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"pause"},
                                         std::vector<std::string>{"stop", "start"},
                                         std::vector<std::string>{"stop", "--name"}));

TEST(WlsctlService, FailsWithTheMeaningOfItsOutcomeWhenThereIsNoServiceManager) {
  testsupport::TempFolder folder;
  const std::string bus = "unix:path=" + folder.File("no-bus");

  const ProgramResult stop = Wlsctl({"stop", "--log", folder.File("wlsctl.log")}, bus);
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_THAT(stop.output, HasSubstr("stop Velmora_RIZudeve: the service could not be stopped (outcome -1)\n"));
  EXPECT_THAT(testsupport::ReadFile(folder.File("wlsctl.log")), HasSubstr(", ERROR, StopSvc, OpenSCManager failed 1065\n"));

  const ProgramResult start = Wlsctl({"start"}, bus);
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_THAT(start.output, HasSubstr("start Velmora_RIZudeve: the service could not be started (outcome -1)\n"));
  EXPECT_THAT(start.output, HasSubstr("--log FILE"));
}

class WlsctlOnSystemd : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = PrivateSystemd::Unavailable(); !why.empty())
      GTEST_SKIP() << "Skipped: this machine cannot run a private systemd: " << why;
    systemd_ = std::make_unique<PrivateSystemd>();
    std::string why;
    if (!systemd_->Start(why)) GTEST_SKIP() << "Skipped: a private systemd could not be started here: " << why;
  }

  ProgramResult Run(const std::string& verb, const char* unit) {
    return Wlsctl({verb, "--name", systemd_->Service(unit)}, systemd_->BusAddress());
  }

  std::unique_ptr<PrivateSystemd> systemd_;
};

TEST_F(WlsctlOnSystemd, FollowsAServiceThroughStopStartAndRestart) {
  const std::string quick = systemd_->Service("quick");

  ProgramResult result = Run("stop", "quick");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "stop " + quick + ": the service was already stopped (outcome 2)\n");

  result = Run("start", "quick");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "start " + quick + ": the service is running (outcome 0)\n");

  result = Run("start", "quick");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_THAT(result.output, HasSubstr("(outcome 2)"));

  result = Run("restart", "quick");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "stop " + quick + ": the service stopped (outcome 0)\nstart " + quick +
                               ": the service is running (outcome 0)\n");
  EXPECT_EQ(systemd_->ActiveState(quick), "active");
}

TEST_F(WlsctlOnSystemd, PrintsThePanelsBoxWhenTheRestartCannotStartTheService) {
  const ProgramResult result = Run("restart", "fail");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.output, HasSubstr("ERROR, Can't Start RIZudeve Service\n"));
  EXPECT_THAT(result.output, HasSubstr(": the service could not be started (outcome -1)\n"));
}

}  // namespace
