#include "db/SQLdb.h"

#include <sqlite3.h>

#include <filesystem>

#include "app/AppFolder.h"
#include "app/EventLog.h"

namespace {

// The worklist service shares the file: a busy database is tried again
// after a pause, four attempts in all, before the statement is given up.
constexpr uint32_t kBusyPauseMs = 1000;
constexpr int kBusyRetries = 3;
// How long SQLite itself waits on a busy database once a query has run.
constexpr int kQueryBusyTimeoutMs = 1000;

// ";" separates the columns of a row, so it must not appear inside one.
void AppendColumn(std::string& row, std::string value) {
  for (char& c : value) {
    if (c == ';') c = ':';
  }
  row += value;
  row += ';';
}

}  // namespace

SQLdb::SQLdb(const std::string& name, int flags, bool Tuned)
    : SQLdb(name, flags, Tuned, AppFolder, platform::SystemClock()) {}

SQLdb::SQLdb(const std::string& name, int flags, bool Tuned, const std::string& folder, platform::Clock& clock)
    : DbName(name), clock_(clock) {
  const std::string databaseFolder = folder + "database/";
  path_ = databaseFolder + name + ".db";

  // The start-up check normally made the folder; a failure here shows up
  // as the open's failure below.
  std::error_code ignored;
  if (!std::filesystem::is_directory(databaseFolder, ignored))
    std::filesystem::create_directories(databaseFolder, ignored);

  LastResult = Handle.TryOpen(path_, flags);
  if (LastResult != SQLITE_OK) {
    ErrorText = Handle.ErrorMessage();
    WriteLog("ERROR, SQLdb(), " + ErrorText + ", " + path_);
    Handle.Close();
    IsOpen = false;
    return;
  }

  if (Tuned) {
    RunPragma("PRAGMA journal_mode = WAL", "WARNING, Setting journal_mode to WAL, ");
    RunPragma("PRAGMA synchronous = OFF", "WARNING, Setting synchronous to OFF, ");
  }
  RunPragma("PRAGMA temp_store = MEMORY", "WARNING, Setting temp_store to MEMORY, ");
}

void SQLdb::RunPragma(const char* sql, const char* warning) {
  // Straight to SQLite: a pragma is not retried on a busy database.
  LastResult = Handle.TryExec(sql, ErrorText);
  if (LastResult != SQLITE_OK) WriteLog(warning + ErrorText);
}

int SQLdb::Exec(const std::string& sql) {
  if (!IsOpen) {
    LastResult = SQLITE_ERROR;
    return LastResult;
  }
  ErrorText.clear();
  int busyCount = 0;
  for (;;) {
    LastResult = Handle.TryExec(sql, ErrorText);
    if (LastResult == SQLITE_OK) return LastResult;
    if (LastResult != SQLITE_BUSY) break;

    WriteLog("WARNING, SQldb::Exec, SQLITE_BUSY: sleeping for a while...");
    clock_.Sleep(kBusyPauseMs);
    if (++busyCount > kBusyRetries) {
      // "20 sec" is the message's fixed wording, not the time waited.
      WriteLog("ERROR, SQldb::Exec, SQLITE_BUSY: time_out reached (20 sec), command: " + sql);
      return LastResult;
    }
  }

  if (!ErrorText.empty())
    WriteLog("ERROR, SQldb::Exec, command: " + sql + ", " + ErrorText);
  else
    WriteLog("ERROR, SQldb::Exec, command: " + sql + ", code=" + std::to_string(LastResult));
  return LastResult;
}

int SQLdb::Query(const std::string& sql, std::vector<std::string>& rows) { return Query(sql, {}, rows); }

int SQLdb::Query(const std::string& sql, const std::vector<std::string>& parameters, std::vector<std::string>& rows) {
  // A connection whose open failed has nothing to ask; as Exec, say so by code alone.
  if (!IsOpen) {
    LastResult = SQLITE_ERROR;
    RowCount = 0;
    return LastResult;
  }
  // Stays on the connection: later statements on it wait up to a second as well.
  Handle.TrySetBusyTimeout(kQueryBusyTimeoutMs);

  SqliteStatement statement;
  LastResult = statement.TryPrepare(Handle, sql);
  RowCount = 0;
  if (LastResult != SQLITE_OK) {
    ErrorText = Handle.ErrorMessage();
    WriteLog("ERROR, SQLdb::Query, sqlite3_prepare_v2, " + ErrorText);
    return LastResult;
  }

  for (size_t i = 0; i < parameters.size(); ++i) {
    LastResult = statement.TryBindText(static_cast<int>(i + 1), parameters[i]);
    if (LastResult != SQLITE_OK) {
      ErrorText = Handle.ErrorMessage();
      WriteLog("ERROR, SQLdb::Query, sqlite3_bind_text, " + ErrorText);
      return LastResult;
    }
  }

  ColumnCount = statement.ColumnCount();
  for (;;) {
    const int step = statement.TryStep();
    if (step == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < ColumnCount; ++column) AppendColumn(row, statement.ColumnText(column));
      rows.push_back(std::move(row));
      ++RowCount;
      continue;
    }
    if (step == SQLITE_DONE) {
      LastResult = SQLITE_OK;
      break;
    }
    LastResult = step;
    ErrorText = Handle.ErrorMessage();
    WriteLog("ERROR, SQLdb::Query, sqlite3_step, " + ErrorText);
    break;
  }
  return LastResult;
}
