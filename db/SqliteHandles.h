#pragma once
// Owners of an SQLite connection and of one prepared statement. Every call
// answers with SQLite's result code and never throws; the destructor closes
// or finalizes on every path, so no handle outlives its owner.

#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection() { Close(); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens path with the given open flags. On failure the connection object
  // SQLite hands back is kept, so that ErrorMessage() can tell why, until Close().
  int TryOpen(const std::string& path, int flags);
  // Runs one or more statements without result rows; message gets SQLite's
  // text for a failure, or stays empty when SQLite gave none.
  int TryExec(const std::string& sql, std::string& message);
  int TrySetBusyTimeout(int ms);
  // SQLite's message for the last failure on this connection.
  std::string ErrorMessage() const;
  void Close();

  bool IsOpen() const { return handle_ != nullptr; }
  sqlite3* Get() const { return handle_; }

 private:
  sqlite3* handle_ = nullptr;
};

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement() { Finalize(); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Prepares the whole of sql; a statement prepared before is finalized first.
  int TryPrepare(const SqliteConnection& connection, const std::string& sql);
  // Binds text to the parameter at index (1-based); SQLite keeps its own copy.
  int TryBindText(int index, const std::string& text);
  // 100 (SQLITE_ROW), 101 (SQLITE_DONE) or the failure's code.
  int TryStep();
  int ColumnCount() const;
  // The column of the current row as text; a NULL gives an empty text.
  std::string ColumnText(int column) const;
  void Finalize();

 private:
  sqlite3_stmt* handle_ = nullptr;
};
