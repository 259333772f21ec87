// wlsctl service stop|start|restart, run as the administrator runs it: the
// built program, its output and its exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "tests/service/PrivateSystemd.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wlsctl.h"

using testing::HasSubstr;
using testsupport::PrivateSystemd;
using testsupport::ProgramResult;

namespace {

// Prepends the "service" word and hands the bus address to the child as an environment word, which
// leaves this test process's own environment unchanged.
ProgramResult Wlsctl(std::vector<std::string> words, const std::string& busAddress) {
  words.insert(words.begin(), "service");
  return testsupport::RunWlsctl(words, {"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress});
}

struct UsageCase {
  std::vector<std::string> words;
  const char* complaint;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << testing::PrintToString(c.words); }

class WlsctlServiceUsage : public testing::TestWithParam<UsageCase> {};

// The bus path points at nothing, so even a command that slipped through parsing could not reach a
// service manager; a usage error must exit with 2, print nothing on standard output and give
// exactly the complaint on standard error.
TEST_P(WlsctlServiceUsage, ExitsWithTwoAndSaysHowToCallIt) {
  testsupport::TempFolder folder;
  const ProgramResult result = Wlsctl(GetParam().words, "unix:path=" + folder.File("no-bus"));
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, GetParam().complaint);
}

const char kUsage[] =
    "wlsctl: usage: wlsctl service stop|start|restart [--name NAME] [--log FILE] [--log-level N]\n";

// No words at all, an unknown verb, two verbs, and --name with nothing after it.
INSTANTIATE_TEST_SUITE_P(Words, WlsctlServiceUsage,
                         testing::Values(UsageCase{{}, kUsage}, UsageCase{{"pause"}, kUsage},
                                         UsageCase{{"stop", "start"}, kUsage},
                                         UsageCase{{"stop", "--name"}, "wlsctl: --name needs a service name\n"}));

TEST(WlsctlService, FailsWithTheMeaningOfItsOutcomeWhenThereIsNoServiceManager) {
  testsupport::TempFolder folder;
  const std::string bus = "unix:path=" + folder.File("no-bus");

  const ProgramResult stop = Wlsctl({"stop", "--log", folder.File("wlsctl.log")}, bus);
  EXPECT_EQ(stop.exitCode, 1);
  // A manager that cannot be opened gives outcome -1, and wlsctl exits with 1.
  EXPECT_THAT(stop.output, HasSubstr("stop Velmora_RIZudeve: the service could not be stopped (outcome -1)\n"));
  // With --log, the controller's error line goes to the file, after a prefix that ends in a comma.
  EXPECT_THAT(testsupport::ReadFile(folder.File("wlsctl.log")), HasSubstr(", ERROR, StopSvc, OpenSCManager failed 1065\n"));

  const ProgramResult start = Wlsctl({"start"}, bus);
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_THAT(start.output, HasSubstr("start Velmora_RIZudeve: the service could not be started (outcome -1)\n"));
  // The failing start's output also includes the "--log FILE" text.
  EXPECT_THAT(start.output, HasSubstr("--log FILE"));
}

// Nothing is set in this process's environment; each run receives the private bus address as its
// own environment word.
class WlsctlOnSystemd : public testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    systemd_ = PrivateSystemd::Launch(skip);
    if (!systemd_) GTEST_SKIP() << skip;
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
  // Stopping a service that is already stopped gives outcome 2 but still exits with 0.
  EXPECT_EQ(result.output, "stop " + quick + ": the service was already stopped (outcome 2)\n");

  result = Run("start", "quick");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "start " + quick + ": the service is running (outcome 0)\n");

  result = Run("start", "quick");
  // The same outcome 2 on a second start makes wlsctl exit with 1, so an outcome's exit status
  // depends on the verb.
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_THAT(result.output, HasSubstr("(outcome 2)"));

  result = Run("restart", "quick");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // A restart prints one line for the stop and one for the start, in that order.
  EXPECT_EQ(result.output, "stop " + quick + ": the service stopped (outcome 0)\nstart " + quick +
                               ": the service is running (outcome 0)\n");
  EXPECT_EQ(systemd_->ActiveState(quick), "active");
}

TEST_F(WlsctlOnSystemd, PrintsThePanelsBoxWhenTheRestartCannotStartTheService) {
  const ProgramResult result = Run("restart", "fail");
  EXPECT_EQ(result.exitCode, 1);
  // The text the controller shows in its message box ends up in the program's output.
  EXPECT_THAT(result.output, HasSubstr("ERROR, Can't Start RIZudeve Service\n"));
  EXPECT_THAT(result.output, HasSubstr(": the service could not be started (outcome -1)\n"));
}

}  // namespace
