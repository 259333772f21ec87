#include "db/SqliteHandles.h"

#include <sqlite3.h>

int SqliteConnection::TryOpen(const std::string& path, int flags) {
  Close();
  return sqlite3_open_v2(path.c_str(), &handle_, flags, nullptr);
}

int SqliteConnection::TryExec(const std::string& sql, std::string& message) {
  message.clear();
  if (handle_ == nullptr) return SQLITE_MISUSE;
  char* error = nullptr;
  const int result = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error);
  if (error != nullptr) {
    message = error;
    sqlite3_free(error);
  }
  return result;
}

int SqliteConnection::TrySetBusyTimeout(int ms) {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_busy_timeout(handle_, ms);
}

std::string SqliteConnection::ErrorMessage() const {
  // With no connection at all SQLite could not even allocate one.
  return sqlite3_errmsg(handle_);
}

void SqliteConnection::Close() {
  if (handle_ == nullptr) return;
  // Statements are finalized by their owners before this runs, so close
  // never finds one still open and never answers SQLITE_BUSY.
  sqlite3_close(handle_);
  handle_ = nullptr;
}

int SqliteStatement::TryPrepare(const SqliteConnection& connection, const std::string& sql) {
  Finalize();
  if (connection.Get() == nullptr) return SQLITE_MISUSE;
  // The length includes the terminating NUL, which saves SQLite a copy.
  return sqlite3_prepare_v2(connection.Get(), sql.c_str(), static_cast<int>(sql.size() + 1), &handle_, nullptr);
}

int SqliteStatement::TryBindText(int index, const std::string& text) {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_bind_text(handle_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

int SqliteStatement::TryStep() {
  if (handle_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_step(handle_);
}

int SqliteStatement::ColumnCount() const { return handle_ == nullptr ? 0 : sqlite3_column_count(handle_); }

std::string SqliteStatement::ColumnText(int column) const {
  if (handle_ == nullptr) return {};
  const unsigned char* text = sqlite3_column_text(handle_, column);
  if (text == nullptr) return {};
  // The byte count, not the NUL, ends the value: a text may hold NULs.
  const int bytes = sqlite3_column_bytes(handle_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

void SqliteStatement::Finalize() {
  if (handle_ == nullptr) return;
  sqlite3_finalize(handle_);
  handle_ = nullptr;
}
