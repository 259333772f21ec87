#pragma once
// One connection to a worklist database file under <folder>database/. It is
// opened by the constructor and closed by the destructor; failures come
// back as SQLite result codes with one event-log line, never as exceptions.

#include <string>
#include <vector>

#include "db/SqliteHandles.h"
#include "platform/Clock.h"

class SQLdb {
 public:
  // The database AppFolder + "database/" + name + ".db"; busy pauses on the real clock.
  SQLdb(const std::string& name, int flags, bool Tuned);
  // The same under another folder (ending in '/'), pausing on the given clock.
  SQLdb(const std::string& name, int flags, bool Tuned, const std::string& folder, platform::Clock& clock);
  ~SQLdb() = default;  // Handle closes the connection, if it is open
  SQLdb(const SQLdb&) = delete;
  SQLdb& operator=(const SQLdb&) = delete;

  // Runs statements without result rows; the database being busy is tried
  // four times, one second apart. Returns SQLite's result code, 0 for success.
  int Exec(const std::string& sql);
  // Runs one query and appends one text per row to rows, each column
  // followed by ";". Returns 0 when every row was read.
  int Query(const std::string& sql, std::vector<std::string>& rows);
  // The same with texts bound to the query's parameters, in order, so that
  // a value can never change the statement.
  int Query(const std::string& sql, const std::vector<std::string>& parameters, std::vector<std::string>& rows);

  SqliteConnection Handle;
  int LastResult = 0;     // SQLite's code of the last call made
  int RowCount = 0;       // rows the last Query appended
  int ColumnCount = 0;    // result columns of the last prepared query
  std::string ErrorText;  // SQLite's message for the last failure
  bool IsOpen = true;     // false when the open failed
  std::string DbName;

  // The file this connection uses.
  const std::string& Path() const { return path_; }

 private:
  void RunPragma(const char* sql, const char* warning);

  platform::Clock& clock_;
  std::string path_;
};
