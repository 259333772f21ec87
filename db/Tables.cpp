/*
 * Each CreateTable runs its table's CREATE statement through SQLdb::Exec and counts result 0 as
 * success. UserDB::Insert looks up the name before it builds a dbInsert row.
 */
#include "db/Tables.h"

#include "app/EventLog.h"
#include "db/SQLdb.h"
#include "db/dbInsert.h"
#include "db/dbLocate.h"

bool WorklistDB::CreateTable(SQLdb& db) { return db.Exec(CreateStatement) == 0; }

bool UserDB::CreateTable(SQLdb& db) { return db.Exec(CreateStatement) == 0; }

bool RefDB::CreateTable(SQLdb& db) { return db.Exec(CreateStatement) == 0; }

bool DescDB::CreateTable(SQLdb& db) { return db.Exec(CreateStatement) == 0; }

bool UserDB::Insert(SQLdb& db) const {
  // An existing account is left as it is, password included.
  if (dbLocate(db, "Users", "UserName", UserName)) return false;

  dbInsert insert;
  insert.AddText("UserName", UserName);
  insert.AddText("PassWord", PassWord);
  insert.AddInt("Rights", Rights);
  if (insert.Execute(db, "Users")) return true;

  // db.ErrorText holds the message of the statement that failed; the second line shows that
  // statement as built.
  WriteLog("ERROR, " + db.ErrorText);
  WriteLog("ERROR, UserDB::Insert, " + insert.Statement);
  return false;
}
