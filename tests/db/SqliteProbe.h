#pragma once
// A second, independent look at a database file through SQLite's C
// interface: what the tests compare the product's work against, and the
// other program that holds the database busy.

#include <string>
#include <vector>

struct sqlite3;

namespace dbtest {

// Runs sql on its own connection; throws std::runtime_error with SQLite's
// message when it fails, so that a broken fixture cannot pass quietly.
void Execute(const std::string& path, const std::string& sql);
// Every row of a query, its columns joined by '|', a NULL as "NULL".
std::vector<std::string> Select(const std::string& path, const std::string& sql);
// Number of descriptors of this process that are open on path.
int OpenDescriptorsOn(const std::string& path);

// Holds the database's exclusive lock from construction until Release.
class ExclusiveHolder {
 public:
  explicit ExclusiveHolder(const std::string& path);
  ~ExclusiveHolder();
  ExclusiveHolder(const ExclusiveHolder&) = delete;
  ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;

  void Release();

 private:
  sqlite3* db_ = nullptr;
  bool holding_ = false;
};

}  // namespace dbtest
