/*
 * Tests dbLocate's lookup of one value in one column of a table. A trace callback records the text
 * of every statement that SQLite prepares on SQLdb's own connection, so each case can check that
 * the value was bound as a parameter and never spliced into the SQL. Rows are seeded through a
 * separate connection, one of them with an apostrophe, and read back afterwards to check the table
 * is unchanged. A last test checks that a failing query is logged and reported as not found.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/SQLdb.h"
#include "db/dbLocate.h"
#include "tests/db/SqliteProbe.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The text of every statement SQLite runs on the connection, before any
// parameter is put in.
int RecordStatement(unsigned, void* context, void* statement, void*) {
  // context is the fixture's statements vector passed to sqlite3_trace_v2. sqlite3_sql gives the
  // statement text as prepared, so a bound parameter still shows as ?.
  static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
  return 0;
}

class DbLocate : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db.Exec("CREATE TABLE Users (UserName VARCHAR(64) PRIMARY KEY,PassWord VARCHAR(64),Rights INTEGER);"), 0);
    // Written by another program, which may keep apostrophes.
    dbtest::Execute(Path(),
                    "INSERT INTO Users VALUES ('admin', 'tavuk', 1); INSERT INTO Users VALUES ('O''Brien', 'x', 2);");
    // Installed after CREATE TABLE and after seeding, so only statements run from then on are
    // recorded.
    sqlite3_trace_v2(db.Handle.Get(), SQLITE_TRACE_STMT, &RecordStatement, &statements);
  }
  std::string Path() const { return folder.Path() + "database/test.db"; }

  testsupport::TempFolder folder;
  testsupport::FakeClock clock;
  testsupport::LogCapture log;
  SQLdb db{"test", 6, false, folder.Path(), clock};
  std::vector<std::string> statements;
};

struct LocateCase {
  const char* name;
  const char* value;
  bool found;
};
void PrintTo(const LocateCase& tested, std::ostream* out) { *out << tested.name; }

class DbLocateValue : public DbLocate, public testing::WithParamInterface<LocateCase> {};

}  // namespace

TEST_P(DbLocateValue, IsLookedUpAsItIsWithoutAlteringTheStatement) {
  EXPECT_EQ(dbLocate(db, "Users", "UserName", GetParam().value), GetParam().found);
  // Exactly one statement is run, with ? where the value goes, whatever characters the value
  // holds.
  EXPECT_THAT(statements, ElementsAre("SELECT * FROM Users WHERE Users.UserName=?"));
  EXPECT_THAT(log.Messages(), IsEmpty());
  // Both seeded rows are still there in their order, so no value dropped the table or changed any
  // data.
  EXPECT_THAT(dbtest::Select(Path(), "SELECT UserName FROM Users ORDER BY rowid"), ElementsAre("admin", "O'Brien"));
}

// The comparison is exact: "ADMIN" does not find "admin", and values built to widen the condition,
// cut it short or add a statement match nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DbLocateValue,
                         testing::Values(LocateCase{"ExistingValue", "admin", true},
                                         LocateCase{"MissingValue", "guest", false},
                                         LocateCase{"ExistingValueWithAnApostrophe", "O'Brien", true},
                                         LocateCase{"MissingValueWithAnApostrophe", "D'Arcy", false},
                                         LocateCase{"ValueThatWouldWidenTheCondition", "x' OR '1'='1", false},
                                         LocateCase{"ValueThatWouldCommentOutTheRest", "admin'--", false},
                                         LocateCase{"ValueThatWouldAddAStatement", "x'; DROP TABLE Users; --", false},
                                         LocateCase{"CaseDiffers", "ADMIN", false}),
                         testsupport::CaseName());

TEST_F(DbLocate, ReportsAFailingQueryAsNotFound) {
  // A prepare failure is logged twice, once by SQLdb::Query and once by dbLocate, and it is
  // returned as false instead of being thrown.
  EXPECT_FALSE(dbLocate(db, "Nope", "UserName", "admin"));
  EXPECT_THAT(log.Messages(), ElementsAre("ERROR, SQLdb::Query, sqlite3_prepare_v2, no such table: Nope",
                                          "ERROR, dbLocate for: admin, no such table: Nope"));
}
