// wlsctl settings [--folder DIR]: the eleven settings as the Setup dialog
// would load them, on one line.

#include <sys/stat.h>

#include <cstdio>

#include "app/AppFolder.h"
#include "cli/CliCommand.h"
#include "config/WlsSettings.h"

namespace {

// Bare when it is one plain word; otherwise in double quotes, with '"' and '\' escaped.
std::string Quoted(const std::string& value) {
  // An empty value is not plain, so it prints as "". Any byte up to space, DEL, '"' or '\' forces
  // quotes: a b becomes "a b", and C:\x becomes "C:\\x".
  bool plain = !value.empty();
  for (const char c : value)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\' || c == '\x7f') plain = false;
  if (plain) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Run(const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  std::string folder;
  bool missing = false;
  const bool given = TakeOption(args, "--folder", folder, missing);
  // This command takes no log options, so any word besides --folder VALUE is a usage error.
  if (missing || !args.empty()) {
    std::fprintf(stderr, "wlsctl: usage: wlsctl settings [--folder DIR]\n");
    return 2;
  }
  if (!given) folder = FolderOf(ProgramFilePath());
  // A missing folder is a failure (1), not a usage error (2).
  if (!IsFolder(folder)) {
    std::fprintf(stderr, "wlsctl: no such folder: %s\n", folder.c_str());
    return 1;
  }
  // AppFolder gets the trailing '/' and is set before SettingsFilePath() is called below.
  if (folder.back() != '/') folder.push_back('/');
  AppFolder = folder;

  std::string line;
  // Each pair prints as key=value, separated by single spaces, in the order SettingsValues gives
  // them.
  for (const auto& [key, value] : SettingsValues(LoadSettings(SettingsFilePath())))
    line += (line.empty() ? "" : " ") + key + "=" + Quoted(value);
  std::printf("%s\n", line.c_str());
  return 0;
}

CliCommandRegistration reg({"settings", "settings [--folder DIR]",
                            "print the settings of WLSServer.ini (in DIR, or beside wlsctl)", &Run});

}  // namespace
