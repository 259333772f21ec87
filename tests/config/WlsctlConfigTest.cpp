/*
 * Runs the built wlsctl program as a child process and checks its exit code, standard output and
 * standard error for the settings and ping commands. The settings tests point --folder at a
 * temporary folder, some with a WLSServer.ini written into it, and compare the single line of
 * key=value pairs the command prints. The ping tests cover an empty host, a missing host and the
 * loopback address.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/PingNetwork.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wlsctl.h"

using testsupport::ProgramResult;
using testsupport::ReadFile;
using testsupport::RunWlsctl;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(WlsctlSettings, PrintsTheDefaultsOnOneLineWhenThereIsNoFile) {
  TempFolder folder;
  // With no ini file in the folder, every key comes out at its default and in a fixed order.
  const ProgramResult outcome = RunWlsctl({"settings", "--folder", folder.Path()});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardOutput,
            "WL_AET=RIZUDEVE WL_Port=104 DebugLog=0 Authentication_Enabled=1 HL7Port=2100 WEBPort=8080 "
            "DeleteOld=0 DeletePACS=0 PACS_AET=PACS PACS_IP=127.0.0.1 PACS_Port=11112\n");
}

TEST(WlsctlSettings, PrintsTheValuesAsTheDialogWouldLoadThem) {
  TempFolder folder;
  // Each value here is one the loader must interpret: an empty AET, a port that is not a number, a
  // hex debug flag, a word in place of a boolean, and an AET that contains quotes.
  WriteFile(folder.File("WLSServer.ini"),
            "[WLSSVC]\nWL_AET=\nWL_Port=abc\nDebugLog=0x1\nAuthentication_Enabled=yes\nPACS_AET=MY \"PACS\"\n");
  // Without the trailing '/': a folder is a folder.
  std::string path = folder.Path();
  path.pop_back();
  const ProgramResult outcome = RunWlsctl({"settings", "--folder", path});
  EXPECT_EQ(outcome.exitCode, 0);
  // An empty value prints as "", the non-numeric port passes through as text, 0x1 and yes both
  // become 1, and a value with spaces or quotes is wrapped in quotes with its inner quotes
  // backslash-escaped. Keys absent from the file keep their defaults.
  EXPECT_EQ(outcome.standardOutput,
            "WL_AET=\"\" WL_Port=abc DebugLog=1 Authentication_Enabled=1 HL7Port=2100 WEBPort=8080 "
            "DeleteOld=0 DeletePACS=0 PACS_AET=\"MY \\\"PACS\\\"\" PACS_IP=127.0.0.1 PACS_Port=11112\n");
}

TEST(WlsctlSettings, FailsForAFolderThatDoesNotExist) {
  TempFolder folder;
  const ProgramResult outcome = RunWlsctl({"settings", "--folder", folder.File("missing")});
  // A missing folder exits with 1 and prints only to standard error, naming the folder as it was
  // given.
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "wlsctl: no such folder: " + folder.File("missing") + "\n");
}

TEST(WlsctlPing, EmptyHostPrintsPingFailedAndFails) {
  const ProgramResult outcome = RunWlsctl({"ping", ""});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.standardOutput, "ERROR, Ping Failed!\n");
}

TEST(WlsctlPing, WithoutAHostShowsUsage) {
  const ProgramResult outcome = RunWlsctl({"ping"});
  // A usage error exits with 2, which tells it apart from the exit code 1 of a failed ping.
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "wlsctl: usage: wlsctl ping [--log FILE] [--log-level N] HOST\n");
}

TEST(WlsctlPing, LoopbackPrintsPingOkAndLogsWhereAsked) {
  // The test is skipped, with the helper's reason, where ICMP cannot be sent.
  if (const std::string why = testsupport::IcmpUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempFolder folder;
  const ProgramResult outcome = RunWlsctl({"ping", "--log", folder.File("ping.log"), "127.0.0.1"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.standardOutput, "Ping OK\n");
  // Only the end of the log line is matched, because the text before ", INFO" is not fixed.
  EXPECT_NE(ReadFile(folder.File("ping.log")).find(", INFO, Received from 127.0.0.1, Status=0000\n"),
            std::string::npos);
}
