// wlsctl db-init, run as the administrator would run it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/db/SqliteProbe.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::TempFolder;

namespace {

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

Outcome RunProgram(const std::string& program, const std::string& arguments) {
  Outcome outcome;
  const std::string command = "'" + program + "' " + arguments + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char chunk[256];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) outcome.output.append(chunk, got);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Wlsctl() { return std::string(WLS_BUILD_BIN) + "/wlsctl"; }

}  // namespace

TEST(WlsctlDbInit, CreatesTheDatabaseInTheGivenFolderThenLeavesItAlone) {
  TempFolder folder;
  const std::string path = folder.Path() + "database/duzavidader.db";

  const Outcome first = RunProgram(Wlsctl(), "db-init --folder " + folder.Path());
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.output, "Database created with its four tables and the default account: " + path + "\n");
  EXPECT_THAT(dbtest::Select(path, "SELECT * FROM Users"), ElementsAre("admin|tavuk|1"));

  const Outcome second = RunProgram(Wlsctl(), "db-init --folder " + folder.Path());
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output, "Database exists, left unchanged: " + path + "\n");
}

TEST(WlsctlDbInit, AddsTheMissingSlashToTheFolderAndWritesTheLogWhenAsked) {
  TempFolder folder;
  const std::string program = folder.Path() + "wls";
  const std::string log = folder.Path() + "db-init.log";

  const Outcome run = RunProgram(Wlsctl(), "db-init --log " + log + " --folder " + program);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(program + "/database/duzavidader.db"));
  const std::string text = testsupport::ReadFile(log);
  EXPECT_THAT(text, HasSubstr(", INFO, Worklist Table created.\n"));
  EXPECT_THAT(text, HasSubstr(", INFO, StudyDescription Table created.\n"));
}

TEST(WlsctlDbInit, UsesItsOwnFolderWhenGivenNone) {
  TempFolder folder;
  const std::string copy = folder.Path() + "wlsctl";
  std::filesystem::copy_file(Wlsctl(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

  const Outcome run = RunProgram(copy, "db-init");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "database/duzavidader.db"));
}

TEST(WlsctlDbInit, FailsWithTheReasonWhenTheDatabaseCannotBeCreated) {
  TempFolder folder;
  testsupport::WriteFile(folder.Path() + "database", "a file where the folder belongs");

  const Outcome run = RunProgram(Wlsctl(), "db-init --folder " + folder.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "wlsctl: database could not be created: " + folder.Path() +
                            "database/duzavidader.db: unable to open database file (each step is in the event log, "
                            "see --log FILE)\n");
}

TEST(WlsctlDbInit, RejectsAFolderOptionWithoutAFolder) {
  const Outcome run = RunProgram(Wlsctl(), "db-init --folder");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "wlsctl: --folder needs a folder name\n");
}
