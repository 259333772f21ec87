#pragma once
// Builds one "INSERT OR IGNORE" statement from column/value pairs. Text
// values lose their apostrophes and semicolons, which can then neither end
// the quoted value nor the statement; the worklist service relies on
// stored values being free of both.

#include <string>

class SQLdb;

class dbInsert {
 public:
  void AddText(const std::string& column, const std::string& value);
  void AddInt(const std::string& column, int number);
  // Builds Statement for table, empties the lists for the next row and runs
  // it. True when it ran without error; a duplicate key ignored is success.
  bool Execute(SQLdb& db, const std::string& table);

  std::string Columns;    // each column name followed by ", "
  std::string Values;     // each value followed by ", "
  std::string Statement;  // the last statement Execute built
};
