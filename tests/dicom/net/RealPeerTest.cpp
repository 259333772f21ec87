// EchoSCU and `wlsctl echo` against a real acceptor: dcmtk's storescp,
// started on a free loopback port for each test and stopped after it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dicom/net/EchoSCU.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wlsctl.h"

// The environment that posix_spawn hands on, so storescp sees the same PATH and settings as the
// test.
extern char** environ;

using testsupport::ClosedPort;
using testsupport::LogCapture;
using testsupport::TempFolder;

namespace {

// Walks the PATH entries in order and returns the first one holding an executable of that name, or
// an empty string when none does; an empty entry yields "/name".
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to the two usual system folders.
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Whether something listens on the port, from the kernel's table: no probe
// connection that the acceptor would have to deal with.
bool Listens(uint16_t port) {
  char hexPort[8];
  // The tables show the local port as four upper-case hex digits, for example port 8080 as 1F90,
  // so the port is formatted the same way.
  std::snprintf(hexPort, sizeof hexPort, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    // The first row is a header of column names.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // State 0A is a listening socket; the local field ends in ":PPPP", so it must be longer than
      // the four port digits.
      if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == hexPort) return true;
    }
  }
  return false;
}

// wlsctl with its words split at blanks, under a time limit.
testsupport::ProgramResult RunWlsctl(const std::string& line) {
  std::istringstream split(line);
  std::vector<std::string> words;
  // Splitting at blanks means no word, including a log file path, may itself contain a blank.
  for (std::string word; split >> word;) words.push_back(word);
  return testsupport::RunWlsctl(words, {}, 30);
}

// Runs one storescp per test with the called title PACS, writing into the test's own temporary
// folder, and kills it afterwards; pid_ stays -1 until a child is seen listening.
class RealPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string storescp = FindProgram("storescp");
    // Skipping from SetUp leaves pid_ at -1, so TearDown does nothing.
    if (storescp.empty()) GTEST_SKIP() << "storescp not found (Debian package dcmtk): no real acceptor to echo";
    // Another process may take the port between our look and storescp's
    // bind: then try another.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
      const uint16_t port = testsupport::FreeLoopbackPort();
      port_ = std::to_string(port);
      const std::string folder = folder_.Path();
      const char* argv[] = {storescp.c_str(), "--aetitle", "PACS", "--output-directory", folder.c_str(),
                            port_.c_str(), nullptr};
      // storescp's standard input, output and error all go to /dev/null, so it can neither wait on
      // the terminal nor fill the test output.
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      const int spawned = posix_spawn(&pid, storescp.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      ASSERT_EQ(spawned, 0);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Polls every 5 ms and stops on the first of three events: the port listens, the child has
      // exited, or 5 seconds have passed.
      while (!Listens(port) && waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Checked again after the loop, since the loop may also have ended on exit or deadline.
      if (Listens(port)) {
        pid_ = pid;
      } else {
        // A child that never listened is killed and reaped so no zombie or stray process outlives
        // the attempt.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    // Fails the test after five attempts without a listener.
    ASSERT_GE(pid_, 0) << "storescp did not start listening";
  }

  void TearDown() override {
    if (pid_ < 0) return;
    // SIGTERM followed by a blocking waitpid, so the port and process are gone before the next
    // test starts its own.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  TempFolder folder_;
  std::string port_;
  pid_t pid_ = -1;
};

}  // namespace

// An echo against a working acceptor must succeed without writing any log message.
TEST_F(RealPeer, EchoSCUSucceeds) {
  LogCapture log;
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", port_, 10));
  EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RealPeer, EchoSCUSucceedsTwiceInARun) {
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", port_, 10));
  // The second echo goes through a host name instead of an address.
  EXPECT_TRUE(EchoSCU("RIZUDEVE", "PACS", "localhost", port_, 10));
}

TEST_F(RealPeer, WlsctlEchoPrintsOkAndExitsZero) {
  const testsupport::ProgramResult outcome = RunWlsctl("echo 127.0.0.1 " + port_);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "DICOM Echo OK!\n");
}

TEST_F(RealPeer, WlsctlEchoTakesTitlesTimeOutsAndALog) {
  const std::string logFile = folder_.File("echo.log");
  const testsupport::ProgramResult outcome = RunWlsctl("echo --calling MODALITY1 --called PACS --timeout 5 --connect-timeout 2 --log " +
                                    logFile + " --log-level 2 127.0.0.1 " + port_);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "DICOM Echo OK!\n");
  const std::string log = testsupport::ReadFile(logFile);
  // The calling title is logged padded with blanks to the full 16 characters of an application
  // entity title: nine letters plus seven blanks.
  EXPECT_NE(log.find("INFO, OpenAssociation, Calling Ap. Title: MODALITY1       \n"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO, Connected to: 127.0.0.1:" + port_ + "\n"), std::string::npos);
}

// Nothing listens on the closed port, so the connection is refused and wlsctl reports failure with
// exit code 1.
TEST(Wlsctl, EchoFailsCleanlyAgainstAClosedPort) {
  ClosedPort port;
  const testsupport::ProgramResult outcome = RunWlsctl("echo 127.0.0.1 " + port.Port());
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "ERROR, DICOM Echo Failed!\n");
}

TEST(Wlsctl, EchoNamesTheCauseInItsLog) {
  TempFolder folder;
  ClosedPort port;
  const testsupport::ProgramResult outcome = RunWlsctl("echo --log " + folder.File("echo.log") + " 127.0.0.1 " + port.Port());
  EXPECT_EQ(outcome.exitCode, 1);
  const std::string log = testsupport::ReadFile(folder.File("echo.log"));
  // The refusal is logged with code 10061 before the echo itself reports that opening the
  // association failed.
  EXPECT_NE(log.find("ERROR, Connecting to Socket: 127.0.0.1:" + port.Port() + ", 10061\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR, EchoSCU, OpenAssoc failed\n"), std::string::npos) << log;
}

// Each parameter is the rest of an echo command line that wlsctl must reject.
class WlsctlEchoUsage : public ::testing::TestWithParam<const char*> {};

TEST_P(WlsctlEchoUsage, RefusesAMalformedCommandLine) {
  const testsupport::ProgramResult outcome = RunWlsctl(std::string("echo ") + GetParam());
  EXPECT_EQ(outcome.exitCode, 2);
  // Usage errors exit with code 2, and the output must begin with the program name prefix.
  EXPECT_EQ(outcome.output.rfind("wlsctl: ", 0), 0u) << outcome.output;
}

// Covers a missing host and port, a missing port, a surplus word, a zero and a non-numeric
// timeout, an option without its value, and an unknown option.
INSTANTIATE_TEST_SUITE_P(Lines, WlsctlEchoUsage,
                         ::testing::Values("", "127.0.0.1", "127.0.0.1 104 extra", "--timeout 0 127.0.0.1 104",
                                           "--timeout x 127.0.0.1 104", "127.0.0.1 104 --called",
                                           "--bogus 127.0.0.1 104"));
