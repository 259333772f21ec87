#pragma once
// Program folders under which no database file can be opened or created,
// the same for the SQL layer's tests and the bootstrap's.

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace dbtest {

struct UnopenablePlace {
  const char* name;
  // Spoils the fresh folder tmp for a database file database/<file>; gives
  // the program folder to open it under.
  std::string (*arrange)(const std::string& tmp, const std::string& file);
};

inline void PrintTo(const UnopenablePlace& place, std::ostream* out) { *out << place.name; }

inline const UnopenablePlace kUnopenablePlaces[] = {
    {"WhenAFolderHasTheFilesName",
     [](const std::string& tmp, const std::string& file) {
       std::filesystem::create_directories(tmp + "database/" + file);
       return tmp;
     }},
    {"WhenTheDatabaseFolderIsARegularFile",
     [](const std::string& tmp, const std::string&) {
       testsupport::WriteFile(tmp + "database", "not a folder");
       return tmp;
     }},
    {"WhenAFolderAboveIsARegularFile",
     [](const std::string& tmp, const std::string&) {
       testsupport::WriteFile(tmp + "plain", "not a folder");
       return tmp + "plain/program/";
     }},
};

}  // namespace dbtest
