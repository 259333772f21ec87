#include "db/dbLocate.h"

#include <exception>
#include <vector>

#include "app/EventLog.h"
#include "db/SQLdb.h"

bool dbLocate(SQLdb& db, const std::string& table, const std::string& field, const std::string& value) {
  std::string statement;
  try {
    // The statement as the log shows it; SQLite gets the same with a
    // placeholder in place of the quoted value.
    statement = "SELECT * FROM " + table + " WHERE " + table + "." + field + "='" + value + "'";
    const std::string query = "SELECT * FROM " + table + " WHERE " + table + "." + field + "=?";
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
