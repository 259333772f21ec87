/*
 * Columns and Values grow one entry at a time, each followed by ", ", and Execute joins them into
 * one INSERT OR IGNORE statement.
 */
#include "db/dbInsert.h"

#include "db/SQLdb.h"

namespace {

// Removes the ", " after the last entry: everything from the last comma on.
void CutLastComma(std::string& list) {
  // For "A, B, " the last comma is at index 4 and erasing from it leaves "A, B"; a list without a
  // comma stays as it is.
  const size_t comma = list.rfind(',');
  if (comma != std::string::npos) list.erase(comma);
}

}  // namespace

void dbInsert::AddText(const std::string& column, const std::string& value) {
  Columns += column + ", ";
  std::string cleaned = value;
  for (char& c : cleaned) {
    // For example, O'Brien is stored as O Brien.
    if (c == '\'' || c == ';') c = ' ';
  }
  Values += "'" + cleaned + "', ";
}

void dbInsert::AddInt(const std::string& column, int number) {
  Columns += column + ", ";
  Values += std::to_string(number) + ", ";
}

bool dbInsert::Execute(SQLdb& db, const std::string& table) {
  CutLastComma(Columns);
  CutLastComma(Values);
  Statement = "INSERT OR IGNORE INTO " + table + " (" + Columns + ") VALUES (" + Values + ")";
  // Emptying both lists lets the same object build the next row.
  Columns.clear();
  Values.clear();
  return db.Exec(Statement) == 0;
}
