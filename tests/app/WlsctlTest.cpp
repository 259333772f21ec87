// wlsctl itself: its help, its version and a command it does not know.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Wlsctl.h"

using testing::HasSubstr;
using testsupport::ProgramResult;
using testsupport::RunWlsctl;

TEST(Wlsctl, HelpListsEveryCommandWithWhatItDoes) {
  const ProgramResult help = RunWlsctl({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* usage :
       {"\n  settings [--folder DIR]\n      print the settings of WLSServer.ini",
        "\n  ping [--log FILE] [--log-level N] HOST\n      send one ICMP echo request to HOST",
        "\n  db-init [--folder DIR] [--log FILE] [--log-level N]\n      create the worklist database",
        "\n  service stop|start|restart [--name NAME] [--log FILE] [--log-level N]\n      stop, start or restart",
        "\n  echo [--calling AET] [--called AET] [--timeout S] [--connect-timeout S] [--log FILE] [--log-level N] "
        "HOST PORT\n      send one DICOM C-ECHO",
        "\n  --version\n", "\n  --help\n"})
    EXPECT_THAT(help.standardOutput, HasSubstr(usage));
}

TEST(Wlsctl, WithoutACommandShowsTheHelpAndFails) {
  const ProgramResult bare = RunWlsctl({});
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_THAT(bare.standardOutput, HasSubstr("Usage: wlsctl COMMAND [ARGS]\n"));
}

TEST(Wlsctl, PrintsItsFileVersion) {
  const ProgramResult version = RunWlsctl({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.standardOutput, std::string("wlsctl ") + WLS_EXPECTED_VERSION + "\n");
}

TEST(Wlsctl, RefusesACommandItDoesNotKnow) {
  const ProgramResult unknown = RunWlsctl({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.standardOutput, "");
  EXPECT_EQ(unknown.standardError, "wlsctl: unknown command 'frobnicate'; see 'wlsctl --help'\n");
}
