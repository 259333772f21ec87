#pragma once
// The worklist database's first start: when the file is missing beside the
// program, create its folder, the file, the four tables and the default
// administrator. An existing file, even an empty or damaged one, is the
// database and is left alone: the panel never migrates or repairs it.

#include <string>

#include "platform/Clock.h"

// The database's name as SQLdb takes it, and its file under the program's folder.
inline constexpr char kDatabaseName[] = "duzavidader";
inline constexpr char kDatabaseFile[] = "database/duzavidader.db";

enum class DatabaseCheckOutcome {
  Existed,  // the file was there; nothing was opened
  Created,  // created with its four tables and the default account
  Failed,   // creation was attempted; the event log says what went wrong
};

// Opens (and so creates) folder + kDatabaseFile and creates the tables in
// the order Worklist, Users, Referrers, StudyDescription; a failed step
// never stops the next. True when every table and the default account were
// made; firstError, when given, gets SQLite's text for the first failure.
bool CreateDatabase(const std::string& folder, platform::Clock& clock, std::string* firstError = nullptr);

// The check the main window runs at its creation, with folder = AppFolder.
DatabaseCheckOutcome StartupDatabaseCheck(const std::string& folder, platform::Clock& clock,
                                          std::string* firstError = nullptr);
