/*
 * Gives tests their own SQLite connections to a database file. They are used to write fixtures, to
 * read rows back and to count this process's descriptors on a file. Execute and Select each open a
 * connection per call and close it before returning or throwing. ExclusiveHolder keeps one
 * connection open inside an exclusive transaction for its whole life. Release commits that
 * transaction, and if Release was never called the destructor rolls it back.
 */
#include "tests/db/SqliteProbe.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace dbtest {
namespace {

sqlite3* Open(const std::string& path) {
  sqlite3* db = nullptr;
  // On failure sqlite3_open_v2 can still hand back a handle that carries the error, so the message
  // is read from it and the handle is closed before throwing.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  return db;
}

void Run(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  // sqlite3_exec runs the statements in sql in order and stops at the first error. It leaves its
  // own allocated message in error, which is copied and then freed; "?" stands in when no message
  // was set.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : "?";
  sqlite3_free(error);
  throw std::runtime_error(sql + ": " + message);
}

}  // namespace

void Execute(const std::string& path, const std::string& sql) {
  sqlite3* db = Open(path);
  try {
    Run(db, sql);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
}

std::vector<std::string> Select(const std::string& path, const std::string& sql) {
  sqlite3* db = Open(path);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(sql + ": " + message);
  }
  std::vector<std::string> rows;
  // Rows are read until sqlite3_step stops yielding rows. Each row's columns are joined with '|',
  // and a NULL column gives the text NULL, so ('guest', NULL, -5) becomes "guest|NULL|-5".
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(statement, i);
      row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

int OpenDescriptorsOn(const std::string& path) {
  std::error_code error;
  // The links in /proc/self/fd hold canonical paths, so the wanted path is made canonical too. If
  // /proc/self/fd cannot be listed, the loop does not run and the count is 0.
  const auto wanted = std::filesystem::weakly_canonical(path, error);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == wanted) ++count;
  }
  return count;
}

ExclusiveHolder::ExclusiveHolder(const std::string& path) : db_(Open(path)) {
  try {
    // BEGIN EXCLUSIVE takes the lock at once rather than at the first write, so the lock is held
    // as soon as the constructor returns.
    Run(db_, "BEGIN EXCLUSIVE");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
  // Set only after the lock is taken, so the destructor rolls back only a transaction that really
  // began.
  holding_ = true;
}

ExclusiveHolder::~ExclusiveHolder() {
  // Errors from ROLLBACK are ignored, so the destructor cannot throw.
  if (holding_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
}

void ExclusiveHolder::Release() {
  if (!holding_) return;
  // Cleared before COMMIT, so that if COMMIT throws the destructor skips the rollback and a second
  // Release does nothing.
  holding_ = false;
  Run(db_, "COMMIT");
}

}  // namespace dbtest
