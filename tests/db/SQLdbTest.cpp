#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/SQLdb.h"
#include "tests/db/SqliteProbe.h"
#include "tests/db/UnopenablePlaces.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedAppFolder.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::FakeClock;
using testsupport::LogCapture;
using testsupport::TempFolder;

namespace {

// Passed as the open flags; per its name, read-write with create.
constexpr int kReadWriteCreate = 6;
// Logged once before each sleep while a statement keeps meeting SQLITE_BUSY.
const std::string kBusyWarning = "WARNING, SQldb::Exec, SQLITE_BUSY: sleeping for a while...";

// A clock that runs a piece of work when the test's chosen sleep comes.
class ScriptedClock : public FakeClock {
 public:
  // atSleep_ counts sleeps from 1, so with 2 the work runs just after the second sleep is
  // recorded.
  ScriptedClock(size_t atSleep, std::function<void()> work) : atSleep_(atSleep), work_(std::move(work)) {}
  void Sleep(uint32_t ms) override {
    // Recording the sleep first means sleeps.size() already includes this sleep when it is
    // compared.
    FakeClock::Sleep(ms);
    if (sleeps.size() == atSleep_) work_();
  }

 private:
  size_t atSleep_;
  std::function<void()> work_;
};

class SQLdbTest : public testing::Test {
 protected:
  std::string DbPath() const { return folder.Path() + "database/test.db"; }
  // A fresh connection to DbPath, created on first use.
  SQLdb& Db() {
    // The connection is built on the first call so that tests can create or lock the file
    // beforehand; later calls reuse it.
    if (!db_) db_ = std::make_unique<SQLdb>("test", kReadWriteCreate, false, folder.Path(), clock);
    return *db_;
  }
  std::string Single(const std::string& sql) {
    std::vector<std::string> rows;
    EXPECT_EQ(Db().Query(sql, rows), 0) << sql;
    // Only the first row is returned, and "(no row)" makes an empty result readable in the failure
    // message.
    return rows.empty() ? std::string("(no row)") : rows[0];
  }

  TempFolder folder;
  FakeClock clock;
  LogCapture log;

 private:
  std::unique_ptr<SQLdb> db_;
};

// One suite per operation, all on the same fresh folder and fake clock.
class SQLdbOpen : public SQLdbTest {};
class SQLdbClose : public SQLdbTest {};
class SQLdbExec : public SQLdbTest {};
class SQLdbQuery : public SQLdbTest {};

}  // namespace

// ---- opening ----

TEST_F(SQLdbOpen, CreatesTheDatabaseFolderAndFileWhenMissing) {
  SQLdb& db = Db();
  EXPECT_TRUE(db.IsOpen);
  EXPECT_EQ(db.LastResult, 0);
  EXPECT_EQ(db.DbName, "test");
  // Path() joins the folder, "database/", the name and ".db".
  EXPECT_EQ(db.Path(), DbPath());
  EXPECT_TRUE(db.ErrorText.empty());
  EXPECT_TRUE(testsupport::Exists(DbPath()));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(SQLdbOpen, KeepsTemporaryTablesInMemoryAndTheDefaultJournalWhenNotTuned) {
  EXPECT_EQ(Single("PRAGMA temp_store"), "2;");  // MEMORY
  // Without tuning, the journal stays in delete mode.
  EXPECT_EQ(Single("PRAGMA journal_mode"), "delete;");
  EXPECT_EQ(Single("PRAGMA synchronous"), "2;");  // FULL, SQLite's default
}

TEST_F(SQLdbOpen, TradesDurabilityForSpeedWhenTuned) {
  SQLdb db("tuned", kReadWriteCreate, true, folder.Path(), clock);
  std::vector<std::string> rows;
  ASSERT_EQ(db.Query("PRAGMA journal_mode", rows), 0);
  ASSERT_EQ(db.Query("PRAGMA synchronous", rows), 0);
  ASSERT_EQ(db.Query("PRAGMA temp_store", rows), 0);
  // Each Query appends to the same list, so the three answers arrive in order: WAL, synchronous
  // OFF as 0, and temp_store MEMORY as 2.
  EXPECT_THAT(rows, ElementsAre("wal;", "0;", "2;"));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

// Another program holds the file: the journal mode and the synchronous
// setting cannot change now, which is worth a warning each but no retry, and
// the connection stays usable.
TEST_F(SQLdbOpen, WarnsOfEachPragmaThatFailsAndStaysOpen) {
  const std::string path = folder.Path() + "database/tuned.db";
  std::filesystem::create_directories(folder.Path() + "database");
  dbtest::Execute(path, "PRAGMA user_version = 1");
  // The second connection holds the file exclusively from here until Release is called.
  dbtest::ExclusiveHolder other(path);

  SQLdb db("tuned", kReadWriteCreate, true, folder.Path(), clock);
  EXPECT_TRUE(db.IsOpen);
  EXPECT_THAT(log.Messages(), ElementsAre("WARNING, Setting journal_mode to WAL, database is locked",
                                          "WARNING, Setting synchronous to OFF, database is locked"));
  EXPECT_THAT(clock.sleeps, IsEmpty());

  other.Release();
  std::vector<std::string> rows;
  // After the lock is released, the connection reads the user_version that was written before it
  // opened.
  EXPECT_EQ(db.Query("PRAGMA user_version", rows), 0);
  EXPECT_THAT(rows, ElementsAre("1;"));
}

TEST_F(SQLdbOpen, UsesAppFolderWhenGivenNoFolder) {
  {
    // Given no folder, the constructor uses AppFolder, which this guard sets for the block.
    const testsupport::ScopedAppFolder appFolder(folder.Path());
    SQLdb db("beside", kReadWriteCreate, false);
    EXPECT_TRUE(db.IsOpen);
  }
  EXPECT_TRUE(testsupport::Exists(folder.Path() + "database/beside.db"));
}

TEST_F(SQLdbClose, ReleasesTheFileWhenDestroyed) {
  {
    SQLdb db("test", kReadWriteCreate, false, folder.Path(), clock);
    ASSERT_EQ(db.Exec("CREATE TABLE t (a)"), 0);
    EXPECT_GE(dbtest::OpenDescriptorsOn(DbPath()), 1);
  }
  // The destructor closes the connection, so no descriptor stays open on the file.
  EXPECT_EQ(dbtest::OpenDescriptorsOn(DbPath()), 0);
}

namespace {

class SQLdbOpenFailure : public testing::TestWithParam<dbtest::UnopenablePlace> {};

}  // namespace

TEST_P(SQLdbOpenFailure, LeavesTheObjectClosedWithOneLogLine) {
  TempFolder tmp;
  LogCapture log;
  FakeClock clock;
  // arrange returns a folder in which opening database/test.db must fail.
  const std::string folder = GetParam().arrange(tmp.Path(), "test.db");
  const std::string path = folder + "database/test.db";

  SQLdb db("test", kReadWriteCreate, false, folder, clock);
  EXPECT_FALSE(db.IsOpen);
  EXPECT_EQ(db.LastResult, 14);  // SQLITE_CANTOPEN
  EXPECT_EQ(db.ErrorText, "unable to open database file");
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, SQLdb(), unable to open database file, " + path));

  // Later calls answer 1 without a word and keep the open's message.
  std::vector<std::string> rows{"kept"};
  EXPECT_EQ(db.Exec("CREATE TABLE t (a)"), 1);
  EXPECT_EQ(db.Query("SELECT 1", rows), 1);
  EXPECT_EQ(db.LastResult, 1);
  EXPECT_THAT(rows, ElementsAre("kept"));
  EXPECT_EQ(db.ErrorText, "unable to open database file");
  EXPECT_EQ(log.Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SQLdbOpenFailure, testing::ValuesIn(dbtest::kUnopenablePlaces),
                         testsupport::CaseName());

// ---- Exec ----

TEST_F(SQLdbExec, ReportsAFailedStatementWithSqlitesMessage) {
  ASSERT_EQ(Db().Exec("CREATE TABLE t (a)"), 0);
  // A failed statement returns 1 and logs the command together with SQLite's message.
  EXPECT_EQ(Db().Exec("CREATE TABLE t (a)"), 1);
  EXPECT_EQ(Db().LastResult, 1);
  EXPECT_EQ(Db().ErrorText, "table t already exists");
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, SQldb::Exec, command: CREATE TABLE t (a), table t already exists"));

  // The next statement that succeeds clears the message.
  EXPECT_EQ(Db().Exec("INSERT INTO t VALUES (1)"), 0);
  EXPECT_TRUE(Db().ErrorText.empty());
}

TEST_F(SQLdbExec, RunsSeveralStatementsAtOnce) {
  // Exec accepts a script of several statements separated by semicolons.
  ASSERT_EQ(Db().Exec("CREATE TABLE t (a); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"), 0);
  EXPECT_THAT(dbtest::Select(DbPath(), "SELECT a FROM t"), ElementsAre("1", "2"));
}

TEST_F(SQLdbExec, GivesUpOnABusyDatabaseAfterFourAttemptsOneSecondApart) {
  ASSERT_TRUE(Db().IsOpen);
  dbtest::ExclusiveHolder other(DbPath());

  // The busy code 5 (SQLITE_BUSY) is passed through and is not mapped to 1.
  EXPECT_EQ(Db().Exec("CREATE TABLE t (a)"), 5);
  EXPECT_EQ(Db().LastResult, 5);
  // Four warnings and four one-second sleeps come before the time-out error, and the fake clock
  // keeps the test from waiting in real time.
  EXPECT_THAT(clock.sleeps, ElementsAre(1000u, 1000u, 1000u, 1000u));
  EXPECT_THAT(log.Messages(),
              ElementsAre(kBusyWarning, kBusyWarning, kBusyWarning, kBusyWarning,
                          "ERROR, SQldb::Exec, SQLITE_BUSY: time_out reached (20 sec), command: CREATE TABLE t (a)"));
  other.Release();
  // Nothing was created while the lock was held.
  EXPECT_THAT(dbtest::Select(DbPath(), "SELECT name FROM sqlite_master"), IsEmpty());
}

TEST_F(SQLdbExec, SucceedsWhenTheDatabaseIsFreedDuringTheRetries) {
  std::unique_ptr<dbtest::ExclusiveHolder> other;
  // The holder is released inside the second sleep, so the retry that follows finds the file free.
  ScriptedClock freeing(2, [&] { other.reset(); });
  SQLdb db("test", kReadWriteCreate, false, folder.Path(), freeing);
  // The holder is made after db has opened the file, so the open itself is not blocked.
  other = std::make_unique<dbtest::ExclusiveHolder>(DbPath());

  EXPECT_EQ(db.Exec("CREATE TABLE t (a)"), 0);
  // Two sleeps, each with its warning, were enough, and the recovered busy spell leaves no error
  // line.
  EXPECT_THAT(freeing.sleeps, ElementsAre(1000u, 1000u));
  EXPECT_THAT(log.Messages(), ElementsAre(kBusyWarning, kBusyWarning));
  EXPECT_THAT(dbtest::Select(DbPath(), "SELECT name FROM sqlite_master"), ElementsAre("t"));
}

// ---- Query ----

TEST_F(SQLdbQuery, ListsEachRowAsColumnsEndedBySemicolons) {
  // Row one has semicolons inside a text value and a NULL; row two has a comma, which shows that
  // only ';' gets rewritten.
  ASSERT_EQ(Db().Exec("CREATE TABLE t (n INTEGER, s TEXT, x TEXT);"
                      "INSERT INTO t VALUES (1, 'a;b;', NULL);"
                      "INSERT INTO t VALUES (2, 'Smith, John', 'c');"),
            0);
  std::vector<std::string> rows{"already there"};
  EXPECT_EQ(Db().Query("SELECT n, s, x FROM t ORDER BY n", rows), 0);
  // ";" inside a value becomes ":", a NULL an empty column; the list is appended to.
  EXPECT_THAT(rows, ElementsAre("already there", "1;a:b:;;", "2;Smith, John;c;"));
  // RowCount and ColumnCount describe this query alone, not the entries that were already in the
  // list.
  EXPECT_EQ(Db().RowCount, 2);
  EXPECT_EQ(Db().ColumnCount, 3);
  EXPECT_EQ(Db().LastResult, 0);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(SQLdbQuery, WithoutRowsLeavesTheListAsItWas) {
  ASSERT_EQ(Db().Exec("CREATE TABLE t (a, b)"), 0);
  std::vector<std::string> rows{"kept"};
  EXPECT_EQ(Db().Query("SELECT * FROM t", rows), 0);
  EXPECT_THAT(rows, ElementsAre("kept"));
  EXPECT_EQ(Db().RowCount, 0);
  // ColumnCount comes from the prepared statement, so it is 2 even when no row is read.
  EXPECT_EQ(Db().ColumnCount, 2);
}

TEST_F(SQLdbQuery, ThatCannotBePreparedLogsSqlitesMessage) {
  std::vector<std::string> rows;
  // A prepare failure returns 1, and the log names sqlite3_prepare_v2.
  EXPECT_EQ(Db().Query("SELECT * FROM missing", rows), 1);
  EXPECT_EQ(Db().ErrorText, "no such table: missing");
  EXPECT_EQ(Db().RowCount, 0);
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, SQLdb::Query, sqlite3_prepare_v2, no such table: missing"));
}

TEST_F(SQLdbQuery, FailingWhileSteppingKeepsTheRowsAlreadyRead) {
  ASSERT_EQ(Db().Exec("CREATE TABLE t (n INTEGER);"
                      "INSERT INTO t VALUES (-1);"
                      "INSERT INTO t VALUES (-9223372036854775808);"),
            0);
  std::vector<std::string> rows;
  // abs() of the smallest integer overflows on the second row.
  EXPECT_EQ(Db().Query("SELECT abs(n) FROM t ORDER BY rowid", rows), 1);
  EXPECT_THAT(rows, ElementsAre("1;"));
  EXPECT_EQ(Db().RowCount, 1);
  EXPECT_EQ(Db().ErrorText, "integer overflow");
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, SQLdb::Query, sqlite3_step, integer overflow"));
}

TEST_F(SQLdbQuery, SucceedingLeavesTheLastMessageInPlace) {
  ASSERT_EQ(Db().Exec("CREATE TABLE t (a)"), 0);
  ASSERT_NE(Db().Exec("CREATE TABLE t (a)"), 0);
  std::vector<std::string> rows;
  EXPECT_EQ(Db().Query("SELECT * FROM t", rows), 0);
  // Query does not clear ErrorText on success, unlike a successful Exec.
  EXPECT_EQ(Db().ErrorText, "table t already exists");
}

TEST_F(SQLdbQuery, BindsParametersAsPlainText) {
  ASSERT_EQ(Db().Exec("CREATE TABLE t (a TEXT)"), 0);
  dbtest::Execute(DbPath(), "INSERT INTO t VALUES ('O''Brien;Jr')");
  std::vector<std::string> rows;
  // Values are bound as text, so quotes and ';' reach SQLite unchanged; the second value is
  // compared as a literal string and matches nothing.
  EXPECT_EQ(Db().Query("SELECT a FROM t WHERE a=?", {"O'Brien;Jr"}, rows), 0);
  EXPECT_EQ(Db().Query("SELECT a FROM t WHERE a=?", {"x' OR '1'='1"}, rows), 0);
  // Only the first query's row is appended, with its ';' rewritten to ':' on output.
  EXPECT_THAT(rows, ElementsAre("O'Brien:Jr;"));
}

TEST_F(SQLdbQuery, WithMoreValuesThanPlaceholdersFailsAndLogs) {
  std::vector<std::string> rows;
  // Binding the second value fails with SQLITE_RANGE, which Query returns as it is, and no row is
  // read.
  EXPECT_EQ(Db().Query("SELECT ?", {"a", "b"}, rows), 25);  // SQLITE_RANGE
  EXPECT_THAT(rows, IsEmpty());
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, SQLdb::Query, sqlite3_bind_text, column index out of range"));
}
