#include "db/dbLocate.h"

#include <exception>
#include <vector>

#include "app/EventLog.h"
#include "db/SQLdb.h"

bool dbLocate(SQLdb& db, const std::string& table, const std::string& field, const std::string& value) {
  std::string statement;
  try {
    // The statement as the log shows it; SQLite gets the same with a
    // placeholder in place of the quoted value, so that an apostrophe in
    // the value can neither break the statement nor change it.
    const std::string select = "SELECT * FROM " + table + " WHERE " + table + "." + field + "=";
    statement = select + "'" + value + "'";
    const std::string query = select + "?";
    std::vector<std::string> rows;
    if (db.Query(query, {value}, rows) != 0) {
      WriteLog("ERROR, dbLocate for: " + value + ", " + db.ErrorText);
      return false;
    }
    return !rows.empty();
  } catch (const std::exception& e) {
    WriteLog("ERROR, Exception at dbLocate, " + statement + ", " + e.what());
  } catch (...) {
    WriteLog("ERROR, Exception at dbLocate, " + statement + ", unknown exception");
  }
  return true;
}
