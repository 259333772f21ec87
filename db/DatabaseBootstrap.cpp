#include "db/DatabaseBootstrap.h"

#include <filesystem>

#include "app/EventLog.h"
#include "db/SQLdb.h"
#include "db/Tables.h"

namespace {

// Read-write and create: the file appears on first open.
constexpr int kOpenFlags = 6;

// The default administrator, with which the service's first login is made.
constexpr char kDefaultUserName[] = "admin";
constexpr char kDefaultPassWord[] = "tavuk";
constexpr int kDefaultRights = 1;

// Anything but a folder counts as the database file.
bool DatabaseFileExists(const std::string& path) {
  std::error_code ignored;
  const auto status = std::filesystem::status(path, ignored);
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

bool CreateDatabase(const std::string& folder, platform::Clock& clock, std::string* firstError) {
  SQLdb db(kDatabaseName, kOpenFlags, false, folder, clock);
  bool complete = true;
  const auto incomplete = [&] {
    if (complete && firstError != nullptr) *firstError = db.ErrorText;
    complete = false;
  };
  const auto failed = [&](const std::string& line) {
    WriteLog(line + db.ErrorText);
    incomplete();
  };

  if (WorklistDB::CreateTable(db))
    WriteLog("INFO, Worklist Table created.");
  else
    failed("ERROR, creating Worklist Table: ");

  if (UserDB::CreateTable(db)) {
    UserDB admin;
    admin.UserName = kDefaultUserName;
    admin.PassWord = kDefaultPassWord;
    admin.Rights = kDefaultRights;
    // A failed insert has logged its own lines; the table itself is there.
    if (!admin.Insert(db)) incomplete();
    WriteLog("INFO, User Table created.");
  } else {
    failed("ERROR, creating User Table: ");
  }

  if (RefDB::CreateTable(db))
    WriteLog("INFO, Referrers Table created.");
  else
    failed("ERROR, creating Referrers Table: ");

  if (DescDB::CreateTable(db))
    WriteLog("INFO, StudyDescription Table created.");
  else
    failed("ERROR, creating StudyDescription Table: ");

  return complete;
}

DatabaseCheckOutcome StartupDatabaseCheck(const std::string& folder, platform::Clock& clock, std::string* firstError) {
  if (DatabaseFileExists(folder + kDatabaseFile)) return DatabaseCheckOutcome::Existed;

  // A folder that cannot be made shows up as the open's failure in CreateDatabase.
  std::error_code ignored;
  std::filesystem::create_directories(folder + "database", ignored);
  return CreateDatabase(folder, clock, firstError) ? DatabaseCheckOutcome::Created : DatabaseCheckOutcome::Failed;
}
