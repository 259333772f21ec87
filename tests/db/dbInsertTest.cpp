/*
 * Tests dbInsert against a fresh Users table. Each test builds a row with AddText and AddInt, runs
 * Execute on an SQLdb, and reads the file back through a separate SqliteProbe connection to see
 * what was stored. Log output is captured, so success must log nothing and failure must log
 * SQLdb's error. A parameterised suite checks how text values are changed before they reach the
 * statement, and the fixed tests check the statement text, reuse of one dbInsert, key clashes and
 * an empty column list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "db/SQLdb.h"
#include "db/dbInsert.h"
#include "tests/db/SqliteProbe.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class DbInsert : public testing::Test {
 protected:
  void SetUp() override {
    // Exec returning 0 means success. UserName is the primary key, and the key-clash test depends
    // on that.
    ASSERT_EQ(db.Exec("CREATE TABLE Users (UserName VARCHAR(64) PRIMARY KEY,PassWord VARCHAR(64),Rights INTEGER);"), 0);
  }
  // This must match where SQLdb keeps its file: database/<name>.db under the folder, here
  // database/test.db.
  std::string Path() const { return folder.Path() + "database/test.db"; }

  testsupport::TempFolder folder;
  testsupport::FakeClock clock;
  testsupport::LogCapture log;
  // Members are initialised in declaration order, so db has to follow folder and clock, whose path
  // and reference it takes.
  SQLdb db{"test", 6, false, folder.Path(), clock};
};

// given is what the test passes to AddText, and stored is what the UserName column must hold
// afterwards.
struct StoredValueCase {
  const char* name;
  const char* given;
  const char* stored;
};
void PrintTo(const StoredValueCase& tested, std::ostream* out) { *out << tested.name; }

class DbInsertStoredValue : public DbInsert, public testing::WithParamInterface<StoredValueCase> {};

}  // namespace

TEST_P(DbInsertStoredValue, IsTheValueWithApostrophesAndSemicolonsBlanked) {
  dbInsert insert;
  insert.AddText("UserName", GetParam().given);
  insert.AddText("PassWord", "x");
  insert.AddInt("Rights", 1);
  EXPECT_TRUE(insert.Execute(db, "Users"));
  // Each apostrophe and each semicolon becomes one blank and every other character stays, so
  // "O'Brien;Jr" is stored as "O Brien Jr" and the insert still succeeds without logging.
  EXPECT_THAT(dbtest::Select(Path(), "SELECT UserName FROM Users"), ElementsAre(GetParam().stored));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DbInsertStoredValue,
                         testing::Values(StoredValueCase{"ApostropheAndSemicolon", "O'Brien;Jr", "O Brien Jr"},
                                         StoredValueCase{"Comma", "Smith, John", "Smith, John"},
                                         StoredValueCase{"TrailingCommaAndBlank", "a,b, ", "a,b, "},
                                         StoredValueCase{"AttemptToEndTheStatement", "x'); DROP TABLE Users; --",
                                                         "x )  DROP TABLE Users  --"},
                                         StoredValueCase{"Empty", "", ""}),
                         testsupport::CaseName());

TEST_F(DbInsert, BuildsTheStatementWithoutTrailingCommasAndEmptiesItsLists) {
  dbInsert insert;
  insert.AddText("UserName", "admin");
  insert.AddText("PassWord", "tavuk");
  insert.AddInt("Rights", 1);
  ASSERT_TRUE(insert.Execute(db, "Users"));
  // AddText values are quoted and AddInt values are not. Columns and values are each joined with
  // ", ", and the statement uses INSERT OR IGNORE.
  EXPECT_EQ(insert.Statement, "INSERT OR IGNORE INTO Users (UserName, PassWord, Rights) VALUES ('admin', 'tavuk', 1)");
  // Execute empties both lists after running, which is what lets one dbInsert be reused for the
  // next row.
  EXPECT_TRUE(insert.Columns.empty());
  EXPECT_TRUE(insert.Values.empty());

  // Reused for the next row, with nothing left over from the first.
  insert.AddText("UserName", "guest");
  insert.AddInt("Rights", -5);
  ASSERT_TRUE(insert.Execute(db, "Users"));
  // Only the columns added since the last Execute appear, so PassWord is left NULL in the second
  // row.
  EXPECT_EQ(insert.Statement, "INSERT OR IGNORE INTO Users (UserName, Rights) VALUES ('guest', -5)");
  EXPECT_THAT(dbtest::Select(Path(), "SELECT * FROM Users ORDER BY rowid"),
              ElementsAre("admin|tavuk|1", "guest|NULL|-5"));
}

TEST_F(DbInsert, SucceedsWithoutChangingARowWhoseKeyExists) {
  // The row is written through the probe first. OR IGNORE then turns the primary-key clash into a
  // no-op, so Execute still reports success and the old values stay.
  dbtest::Execute(Path(), "INSERT INTO Users VALUES ('admin', 'old', 7)");
  dbInsert insert;
  insert.AddText("UserName", "admin");
  insert.AddText("PassWord", "new");
  insert.AddInt("Rights", 1);
  EXPECT_TRUE(insert.Execute(db, "Users"));
  EXPECT_THAT(dbtest::Select(Path(), "SELECT * FROM Users"), ElementsAre("admin|old|7"));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(DbInsert, FailsAndLogsWithNoColumnAdded) {
  dbInsert insert;
  // With no columns the statement gets empty parentheses, which SQLite rejects as a syntax error.
  // Execute returns false, and SQLdb logs the command together with SQLite's message.
  EXPECT_FALSE(insert.Execute(db, "Users"));
  EXPECT_EQ(insert.Statement, "INSERT OR IGNORE INTO Users () VALUES ()");
  EXPECT_THAT(
      log.Messages(),
      ElementsAre("ERROR, SQldb::Exec, command: INSERT OR IGNORE INTO Users () VALUES (), near \")\": syntax error"));
}
