/*
 * Keeps the list of wlsctl commands and parses the options they share. Each command file's
 * namespace-scope CliCommandRegistration appends to one list during static initialisation. main
 * reads that list through CliCommands(), and each command's run strips the words it knows with
 * TakeLogOptions and TakeOption before checking what is left.
 */
#include "cli/CliCommand.h"

#include <cstdio>
#include <cstdlib>

#include "app/EventLog.h"

namespace {

// A function-local static is built on first use, so registrations from other files work whatever
// order their initialisers run in; that order is unspecified across files and is the order --help
// lists.
std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

}  // namespace

const std::vector<CliCommand>& CliCommands() { return Registry(); }

CliCommandRegistration::CliCommandRegistration(CliCommand command) { Registry().push_back(std::move(command)); }

// Only the first match is taken: {"--log","a","x"} gives value "a" and leaves {"x"}. A trailing
// "--log" is erased and value is left untouched.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value, bool& missingValue) {
  missingValue = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (i + 1 >= args.size()) {
      missingValue = true;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
    value = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return true;
  }
  return false;
}

bool TakeLogOptions(std::vector<std::string>& args) {
  std::string value;
  bool missing = false;
  if (TakeOption(args, "--log", value, missing)) LogFilePath = value;
  if (missing) {
    std::fprintf(stderr, "wlsctl: --log needs a file name\n");
    return false;
  }
  if (TakeOption(args, "--log-level", value, missing)) {
    char* end = nullptr;
    const long level = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') {
      std::fprintf(stderr, "wlsctl: --log-level needs a number, not '%s'\n", value.c_str());
      return false;
    }
    LogLevel = static_cast<int>(level);
  }
  if (missing) {
    std::fprintf(stderr, "wlsctl: --log-level needs a number\n");
    return false;
  }
  return true;
}
