// wlsctl db-init: the panel's start-up database check, without the panel.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppFolder.h"
#include "cli/CliCommand.h"
#include "db/DatabaseBootstrap.h"
#include "platform/Clock.h"

namespace {

// Exit status 2 for bad words, 1 when the database check fails, 0 when the database existed or was
// created.
int Run(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  if (!TakeLogOptions(args)) return 2;

  // The default folder is the program's own. --folder replaces it, and an explicitly empty value
  // is refused rather than falling back to the default.
  std::string folder = FolderOf(ProgramFilePath());
  std::string value;
  bool missing = false;
  const bool given = TakeOption(args, "--folder", value, missing);
  if (missing || (given && value.empty())) {
    std::fprintf(stderr, "wlsctl: --folder needs a folder name\n");
    return 2;
  }
  if (given) folder = value;
  // Whatever TakeLogOptions and --folder did not consume is an unknown word; only the first one is
  // named.
  if (!args.empty()) {
    std::fprintf(stderr, "wlsctl: db-init takes no argument '%s'; see 'wlsctl --help'\n", args[0].c_str());
    return 2;
  }
  // FolderOf gives an empty string when the program's folder cannot be told, and folder.back()
  // below needs a non-empty string.
  if (folder.empty()) {
    std::fprintf(stderr, "wlsctl: cannot tell the program's folder; give --folder DIR\n");
    return 2;
  }
  // Paths are built by plain concatenation onto a folder that ends in '/'.
  if (folder.back() != '/') folder += '/';

  const std::string path = folder + kDatabaseFile;
  std::string firstError;
  switch (StartupDatabaseCheck(folder, platform::SystemClock(), &firstError)) {
    case DatabaseCheckOutcome::Existed:
      std::printf("Database exists, left unchanged: %s\n", path.c_str());
      return 0;
    case DatabaseCheckOutcome::Created:
      std::printf("Database created with its four tables and the default account: %s\n", path.c_str());
      return 0;
    case DatabaseCheckOutcome::Failed:
      break;
  }
  // The Failed outcome alone does not say how far creation got, so the file's presence picks the
  // message; an error from the check counts as absent.
  std::error_code ignored;
  const bool fileThere = std::filesystem::is_regular_file(path, ignored);
  std::fprintf(stderr, "wlsctl: %s: %s: %s (each step is in the event log, see --log FILE)\n",
               fileThere ? "database created incompletely" : "database could not be created", path.c_str(),
               firstError.c_str());
  return 1;
}

CliCommandRegistration reg({"db-init", "db-init [--folder DIR] [--log FILE] [--log-level N]",
                            "create the worklist database when it is missing", &Run});

}  // namespace
