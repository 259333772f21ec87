// wlsctl db-init, run as the administrator would run it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/db/SqliteProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wlsctl.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::RunWlsctl;
using testsupport::TempFolder;

// Runs db-init twice on the same folder: the first run creates the database and prints its full
// path, and the second run finds it.
TEST(WlsctlDbInit, CreatesTheDatabaseInTheGivenFolderThenLeavesItAlone) {
  TempFolder folder;
  const std::string path = folder.Path() + "database/duzavidader.db";

  const ProgramResult first = RunWlsctl({"db-init", "--folder", folder.Path()});
  // Streaming first.output shows what the program printed whenever the exit code is not the
  // expected one.
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.standardOutput, "Database created with its four tables and the default account: " + path + "\n");
  EXPECT_THAT(dbtest::Select(path, "SELECT * FROM Users"), ElementsAre("admin|tavuk|1"));

  const ProgramResult second = RunWlsctl({"db-init", "--folder", folder.Path()});
  EXPECT_EQ(second.exitCode, 0) << second.output;
  // The second run reports the file as unchanged and still exits with 0.
  EXPECT_EQ(second.standardOutput, "Database exists, left unchanged: " + path + "\n");
}

TEST(WlsctlDbInit, AddsTheMissingSlashToTheFolderAndWritesTheLogWhenAsked) {
  TempFolder folder;
  const std::string program = folder.Path() + "wls";
  const std::string log = folder.Path() + "db-init.log";

  // The folder is given without a trailing slash, and the database is expected inside wls/, so the
  // command adds the slash itself.
  const ProgramResult run = RunWlsctl({"db-init", "--log", log, "--folder", program});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(program + "/database/duzavidader.db"));
  const std::string text = testsupport::ReadFile(log);
  // The log file carries the same messages as the event log, each after a prefix that the test
  // does not match.
  EXPECT_THAT(text, HasSubstr(", INFO, Worklist Table created.\n"));
  EXPECT_THAT(text, HasSubstr(", INFO, StudyDescription Table created.\n"));
}

TEST(WlsctlDbInit, UsesItsOwnFolderWhenGivenNone) {
  TempFolder folder;
  const std::string copy = folder.Path() + "wlsctl";
  // A copy of the program is run from the temporary folder so that the folder it finds is its own;
  // owner execute permission is added so the copy can run.
  std::filesystem::copy_file(testsupport::WlsctlProgram(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

  const ProgramResult run = RunProgram({copy, "db-init"}, {}, 60);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "database/duzavidader.db"));
}

TEST(WlsctlDbInit, FailsWithTheReasonWhenTheDatabaseCannotBeCreated) {
  TempFolder folder;
  // A regular file named database stands where the folder must go, so the database cannot be
  // opened.
  testsupport::WriteFile(folder.Path() + "database", "a file where the folder belongs");

  const ProgramResult run = RunWlsctl({"db-init", "--folder", folder.Path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardOutput, "");
  // The error names the path and SQLite's reason, and points to --log for the individual steps.
  EXPECT_EQ(run.standardError, "wlsctl: database could not be created: " + folder.Path() +
                            "database/duzavidader.db: unable to open database file (each step is in the event log, "
                            "see --log FILE)\n");
}

TEST(WlsctlDbInit, RejectsAFolderOptionWithoutAFolder) {
  // --folder given as the last argument is a usage error and exits with 2.
  const ProgramResult run = RunWlsctl({"db-init", "--folder"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.standardError, "wlsctl: --folder needs a folder name\n");
}
