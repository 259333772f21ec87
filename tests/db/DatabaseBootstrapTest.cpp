/*
 * Tests the startup database bootstrap. StartupDatabaseCheck looks under the program folder for
 * database/duzavidader.db and, when the file is absent, creates the folder, the file, four tables
 * and the default account, then reports Created, Existed or Failed. CreateDatabase is also called
 * directly, to show that a failing table does not stop the tables after it and that busy retries
 * wait on the injected FakeClock instead of real time. Each fixture owns a temporary folder, a
 * fake clock and a LogCapture, and the tests compare the captured log lines exactly and in order.
 * The file ends with UserDB::Insert.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/DatabaseBootstrap.h"
#include "db/SQLdb.h"
#include "db/Tables.h"
#include "tests/db/SqliteProbe.h"
#include "tests/db/UnopenablePlaces.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testsupport::FakeClock;
using testsupport::LogCapture;
using testsupport::TempFolder;

namespace {

// The schema, as the worklist service expects it, character for character.
const std::vector<std::string> kSchema = {
    "CREATE TABLE Worklist (PatientID VARCHAR(64),PatientName VARCHAR(128),PatientBD VARCHAR(8),PatientSex "
    "VARCHAR(16),ReferringPhysician VARCHAR(64),AccessionNumber VARCHAR(16) PRIMARY KEY,MedicalAlerts "
    "VARCHAR(64),ReasonForProcedure VARCHAR(64),CurrentLocation VARCHAR(64),StudyInstanceUID "
    "VARCHAR(64),RequestedProcedureDescription VARCHAR(64),Modality VARCHAR(16),InstitutionName "
    "VARCHAR(64),SPSDate VARCHAR(8),SPSStartTime VARCHAR(16),PerformingPhysician VARCHAR(64),SPSDescription "
    "VARCHAR(64),SPSID VARCHAR(32),SPSStatus VARCHAR(16),ScheduledStation VARCHAR(16),RequestedProcedureID "
    "VARCHAR(16),SOPInstanceUID VARCHAR(64),RequestedProcedurePriority VARCHAR(8));",
    "CREATE TABLE Users (UserName VARCHAR(64) PRIMARY KEY,PassWord VARCHAR(64),Rights INTEGER);",
    "CREATE TABLE Referrers (Name VARCHAR(64) PRIMARY KEY,Address VARCHAR(64),Phone VARCHAR(16),Email VARCHAR(32));",
    "CREATE TABLE StudyDescription (Code INTEGER PRIMARY KEY,Modality VARCHAR(16),Description VARCHAR(64));",
};

// These are the four INFO lines, in creation order, that a successful bootstrap logs; the second
// says "User" even though the table is named Users.
const std::vector<std::string> kCreatedLines = {
    "INFO, Worklist Table created.",
    "INFO, User Table created.",
    "INFO, Referrers Table created.",
    "INFO, StudyDescription Table created.",
};

// What SQLite keeps of each table: its CREATE text without the final ";".
std::vector<std::string> StoredSchema(const std::string& path) {
  // SQLite stores each CREATE text without its final ";", so one is appended before comparing with
  // kSchema; ordering by rowid keeps the creation order.
  std::vector<std::string> schema;
  for (std::string sql : dbtest::Select(path, "SELECT sql FROM sqlite_master WHERE type='table' ORDER BY rowid"))
    schema.push_back(sql + ";");
  return schema;
}

// When the file cannot be opened, the log holds one line from the SQLdb constructor with the
// reason and the path, then one error for each of the four tables, because creation still attempts
// every table after the open has failed.
std::vector<std::string> OpenFailureLines(const std::string& path) {
  const std::string why = "unable to open database file";
  return {"ERROR, SQLdb(), " + why + ", " + path, "ERROR, creating Worklist Table: " + why,
          "ERROR, creating User Table: " + why, "ERROR, creating Referrers Table: " + why,
          "ERROR, creating StudyDescription Table: " + why};
}

class DatabaseCheck : public testing::Test {
 protected:
  // folder.Path() ends with '/', so the relative part is appended without another separator.
  std::string DbPath() const { return folder.Path() + "database/duzavidader.db"; }

  TempFolder folder;
  FakeClock clock;
  LogCapture log;
};

// CreateDatabase on its own, as when the file appeared after the check.
class DatabaseCreation : public DatabaseCheck {};

}  // namespace

// The table classes hold their CREATE statements as static members, so the schema that the
// bootstrap writes can be checked without opening a database.
TEST(TableClasses, OwnTheCreateStatementsOfTheSchema) {
  EXPECT_EQ(WorklistDB::CreateStatement, kSchema[0]);
  EXPECT_EQ(UserDB::CreateStatement, kSchema[1]);
  EXPECT_EQ(RefDB::CreateStatement, kSchema[2]);
  EXPECT_EQ(DescDB::CreateStatement, kSchema[3]);
}

TEST_F(DatabaseCheck, CreatesTheFolderFileTablesAndAdministratorOnFirstStart) {
  // The sentinel value shows that the error out-parameter is written only on failure.
  std::string firstError = "untouched";
  EXPECT_EQ(StartupDatabaseCheck(folder.Path(), clock, &firstError), DatabaseCheckOutcome::Created);

  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "database"));
  EXPECT_TRUE(std::filesystem::is_regular_file(DbPath()));
  EXPECT_THAT(StoredSchema(DbPath()), ElementsAreArray(kSchema));
  // typeof(Rights) confirms that the rights column holds an integer and not text.
  EXPECT_THAT(dbtest::Select(DbPath(), "SELECT UserName, PassWord, Rights, typeof(Rights) FROM Users"),
              ElementsAre("admin|tavuk|1|integer"));
  EXPECT_THAT(log.Messages(), ElementsAreArray(kCreatedLines));
  EXPECT_EQ(firstError, "untouched");
  // No busy retry took place, so the fake clock recorded no sleeps.
  EXPECT_TRUE(clock.sleeps.empty());
  // The bootstrap's connection is closed when it returns.
  EXPECT_EQ(dbtest::OpenDescriptorsOn(DbPath()), 0);
}

TEST_F(DatabaseCheck, CreatesTheDatabaseInAFolderWhoseParentsAreMissing) {
  const std::string deeper = folder.Path() + "opt/wls/";
  // All missing parents of the program folder are created; this call leaves out the error
  // out-parameter.
  EXPECT_EQ(StartupDatabaseCheck(deeper, clock), DatabaseCheckOutcome::Created);
  EXPECT_THAT(StoredSchema(deeper + "database/duzavidader.db"), ElementsAreArray(kSchema));
}

TEST_F(DatabaseCheck, SecondStartChangesNothing) {
  ASSERT_EQ(StartupDatabaseCheck(folder.Path(), clock), DatabaseCheckOutcome::Created);
  const std::string before = testsupport::ReadFile(DbPath());
  // Comparing both the bytes and the modification time shows that the second check writes nothing
  // to the file.
  const auto written = std::filesystem::last_write_time(DbPath());

  EXPECT_EQ(StartupDatabaseCheck(folder.Path(), clock), DatabaseCheckOutcome::Existed);
  EXPECT_EQ(testsupport::ReadFile(DbPath()), before);
  EXPECT_EQ(std::filesystem::last_write_time(DbPath()), written);
  // The log still holds only the first start's four lines, so the Existed path logs nothing.
  EXPECT_THAT(log.Messages(), ElementsAreArray(kCreatedLines));
}

namespace {

// Each row of the parameterised table has a name, which CaseName uses for the case, and a make
// function that writes the file at the given path before the check runs.
struct ExistingFileCase {
  const char* name;
  std::function<void(const std::string& path)> make;
};
// This lets gtest print the parameter by its name instead of dumping its bytes.
void PrintTo(const ExistingFileCase& tested, std::ostream* out) { *out << tested.name; }

class DatabaseCheckOnExistingFile : public DatabaseCheck, public testing::WithParamInterface<ExistingFileCase> {};

}  // namespace

TEST_P(DatabaseCheckOnExistingFile, TakesTheFileAsTheDatabaseAndTouchesNothing) {
  // The database folder must exist before make writes the file into it.
  std::filesystem::create_directories(folder.Path() + "database");
  GetParam().make(DbPath());
  const std::string before = testsupport::ReadFile(DbPath());

  // Any file at the path is taken as the database, whether it is empty, is not SQLite, or has no
  // tables; the check leaves it unchanged and logs nothing.
  EXPECT_EQ(StartupDatabaseCheck(folder.Path(), clock), DatabaseCheckOutcome::Existed);
  EXPECT_EQ(testsupport::ReadFile(DbPath()), before);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseCheckOnExistingFile,
    testing::Values(ExistingFileCase{"EmptyFile", [](const std::string& path) { testsupport::WriteFile(path, ""); }},
                    ExistingFileCase{
                        "DamagedFile",
                        [](const std::string& path) { testsupport::WriteFile(path, "not a database at all"); }},
                    ExistingFileCase{"DatabaseWithoutTables",
                                     [](const std::string& path) {
                                       // Creating and then dropping a table leaves a valid SQLite
                                       // file that contains no tables.
                                       dbtest::Execute(path, "CREATE TABLE other (a); DROP TABLE other;");
                                     }}),
    testsupport::CaseName());

namespace {

class DatabaseCheckOnUnopenablePath : public DatabaseCheck,
                                      public testing::WithParamInterface<dbtest::UnopenablePlace> {};

}  // namespace

TEST_P(DatabaseCheckOnUnopenablePath, LogsTheOpenFailureAndEachTableInOrder) {
  // arrange builds, under the temporary folder, a place where the database file cannot be opened
  // and returns the program folder to use; path is where the file would have been.
  const std::string program = GetParam().arrange(folder.Path(), "duzavidader.db");
  const std::string path = program + "database/duzavidader.db";
  std::string firstError;

  EXPECT_EQ(StartupDatabaseCheck(program, clock, &firstError), DatabaseCheckOutcome::Failed);
  EXPECT_THAT(log.Messages(), ElementsAreArray(OpenFailureLines(path)));
  // firstError keeps the first failure's message, the one from the open, and not a later table's.
  EXPECT_EQ(firstError, "unable to open database file");
  // The failed run leaves no file behind at the path.
  EXPECT_FALSE(std::filesystem::is_regular_file(path));
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseCheckOnUnopenablePath, testing::ValuesIn(dbtest::kUnopenablePlaces),
                         testsupport::CaseName());

TEST_F(DatabaseCreation, GoesOnAfterATableThatAlreadyExists) {
  // The file appeared between the check and the bootstrap, with one table in it.
  std::filesystem::create_directories(folder.Path() + "database");
  // Creating Referrers alone gives a file in which only that one table already exists.
  dbtest::Execute(DbPath(), kSchema[2]);
  std::string firstError;

  // CreateDatabase returns false when any table fails, even though the other three are created.
  EXPECT_FALSE(CreateDatabase(folder.Path(), clock, &firstError));
  // The Exec layer logs the command with SQLite's message, the table step then logs its own error,
  // and creation goes on to StudyDescription.
  EXPECT_THAT(log.Messages(),
              ElementsAre("INFO, Worklist Table created.", "INFO, User Table created.",
                          "ERROR, SQldb::Exec, command: " + kSchema[2] + ", table Referrers already exists",
                          "ERROR, creating Referrers Table: table Referrers already exists",
                          "INFO, StudyDescription Table created."));
  EXPECT_EQ(firstError, "table Referrers already exists");
  // Referrers comes first by rowid because it was created before the bootstrap ran.
  EXPECT_THAT(dbtest::Select(DbPath(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
              ElementsAre("Referrers", "Worklist", "Users", "StudyDescription"));
  // The account is still inserted after a table has failed.
  EXPECT_THAT(dbtest::Select(DbPath(), "SELECT * FROM Users"), ElementsAre("admin|tavuk|1"));
}

TEST_F(DatabaseCreation, GivesUpOnTablesOfADatabaseHeldBusyWithoutWaitingInRealTime) {
  std::filesystem::create_directories(folder.Path() + "database");
  dbtest::Execute(DbPath(), "PRAGMA user_version = 1");
  // Another connection holds an exclusive lock for the rest of the test, so every statement that
  // CreateDatabase runs meets SQLITE_BUSY.
  dbtest::ExclusiveHolder other(DbPath());

  EXPECT_FALSE(CreateDatabase(folder.Path(), clock));
  // Four tables, four attempts each, one second apart, on the fake clock.
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>(16, 1000u));
  const auto lines = log.Messages();
  // Each table accounts for six lines: four busy warnings, the Exec time-out error and the table's
  // creation error. That gives 4 × 6 = 24 lines, with Worklist's error at index 5 and the last
  // table's at index 23.
  ASSERT_EQ(lines.size(), 4u * 6u);
  EXPECT_EQ(lines[5], "ERROR, creating Worklist Table: database is locked");
  EXPECT_EQ(lines[23], "ERROR, creating StudyDescription Table: database is locked");
}

// ---- UserDB ----

class UserDBInsert : public testing::Test {
 protected:
  // Each test starts with an empty Users table in a fresh database file.
  void SetUp() override { ASSERT_TRUE(UserDB::CreateTable(db)); }
  std::string Path() const { return folder.Path() + "database/duzavidader.db"; }

  TempFolder folder;
  FakeClock clock;
  LogCapture log;
  SQLdb db{"duzavidader", 6, false, folder.Path(), clock};
};

TEST_F(UserDBInsert, TwiceKeepsOneRowAndFailsSilentlyTheSecondTime) {
  UserDB user;
  user.UserName = "admin";
  user.PassWord = "tavuk";
  user.Rights = 1;
  EXPECT_TRUE(user.Insert(db));
  user.PassWord = "changed";
  // INSERT OR IGNORE skips a row whose key already exists, so the second insert changes nothing
  // and logs nothing, yet Insert still returns false.
  EXPECT_FALSE(user.Insert(db));
  EXPECT_THAT(dbtest::Select(Path(), "SELECT * FROM Users"), ElementsAre("admin|tavuk|1"));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(UserDBInsert, ThatFailsLogsTheReasonAndTheStatement) {
  // Recreating Users without a Rights column makes the account's INSERT fail.
  dbtest::Execute(Path(),
                  "DROP TABLE Users; CREATE TABLE Users (UserName VARCHAR(64) PRIMARY KEY, PassWord VARCHAR(64));");
  UserDB user;
  user.UserName = "admin";
  user.PassWord = "tavuk";
  user.Rights = 1;
  // This is the statement Insert builds: the text values are quoted inline and Rights is written
  // unquoted.
  const std::string statement = "INSERT OR IGNORE INTO Users (UserName, PassWord, Rights) VALUES ('admin', 'tavuk', 1)";

  EXPECT_FALSE(user.Insert(db));
  // A failed insert logs three lines: Exec's line with the command, a line with SQLite's message
  // alone, and Insert's own line with the statement.
  EXPECT_THAT(log.Messages(),
              ElementsAre("ERROR, SQldb::Exec, command: " + statement + ", table Users has no column named Rights",
                          "ERROR, table Users has no column named Rights", "ERROR, UserDB::Insert, " + statement));
}
