#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "platform/IcmpEcho.h"
#include "tests/support/TempFolder.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

struct Outcome {
  int status;
  std::string output;
};

// Runs the built wlsctl with the words (already quoted for the shell), stdout only.
Outcome Wlsctl(const std::string& words) {
  const std::string command = std::string("'") + WLS_BUILD_BIN + "/wlsctl' " + words + " 2>/dev/null </dev/null";
  Outcome outcome{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char block[512];
  while (fgets(block, sizeof block, pipe) != nullptr) outcome.output += block;
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool CanOpenIcmp() {
  uint32_t error = 0;
  return platform::IcmpSocket::Open(error) != nullptr;
}

}  // namespace

TEST(WlsctlSettings, PrintsTheDefaultsOnOneLineWhenThereIsNoFile) {
  TempFolder folder;
  const Outcome outcome = Wlsctl("settings --folder '" + folder.Path() + "'");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "WL_AET=RIZUDEVE WL_Port=104 DebugLog=0 Authentication_Enabled=1 HL7Port=2100 WEBPort=8080 "
            "DeleteOld=0 DeletePACS=0 PACS_AET=PACS PACS_IP=127.0.0.1 PACS_Port=11112\n");
}

TEST(WlsctlSettings, PrintsTheValuesAsTheDialogWouldLoadThem) {
  TempFolder folder;
  WriteFile(folder.File("WLSServer.ini"),
            "[WLSSVC]\nWL_AET=\nWL_Port=abc\nDebugLog=0x1\nAuthentication_Enabled=yes\nPACS_AET=MY \"PACS\"\n");
  // Without the trailing '/': a folder is a folder.
  std::string path = folder.Path();
  path.pop_back();
  const Outcome outcome = Wlsctl("settings --folder '" + path + "'");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "WL_AET=\"\" WL_Port=abc DebugLog=1 Authentication_Enabled=1 HL7Port=2100 WEBPort=8080 "
            "DeleteOld=0 DeletePACS=0 PACS_AET=\"MY \\\"PACS\\\"\" PACS_IP=127.0.0.1 PACS_Port=11112\n");
}

TEST(WlsctlSettings, FailsForAFolderThatDoesNotExist) {
  TempFolder folder;
  const Outcome outcome = Wlsctl("settings --folder '" + folder.File("missing") + "'");
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(outcome.output, "");
}

TEST(WlsctlPing, EmptyHostPrintsPingFailedAndFails) {
  const Outcome outcome = Wlsctl("ping ''");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "ERROR, Ping Failed!\n");
}

TEST(WlsctlPing, WithoutAHostShowsUsage) {
  const Outcome outcome = Wlsctl("ping");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.output, "");
}

TEST(WlsctlPing, LoopbackPrintsPingOkAndLogsWhereAsked) {
  if (!CanOpenIcmp()) GTEST_SKIP() << "no ICMP socket: needs root or a ping group";
  TempFolder folder;
  const Outcome outcome = Wlsctl("ping --log '" + folder.File("ping.log") + "' 127.0.0.1");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "Ping OK\n");
  EXPECT_NE(ReadFile(folder.File("ping.log")).find(", INFO, Received from 127.0.0.1, Status=0000\n"),
            std::string::npos);
}
