// wlsctl: the panel's work without windows, for headless servers and scripts.

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppFolder.h"
#include "app/FileVersion.h"
#include "app/MessageBox.h"
#include "cli/CliCommand.h"

namespace {

// Each command's usage on a line of its own, what it does indented below.
void PrintHelp() {
  std::printf("Usage: wlsctl COMMAND [ARGS]\n\n");
  std::printf("Runs the worklist server panel's work without windows.\n\nCommands:\n");
  const auto entry = [](const std::string& usage, const std::string& summary) {
    std::printf("  %s\n      %s\n", usage.c_str(), summary.c_str());
  };
  for (const CliCommand& command : CliCommands()) entry(command.usage, command.summary);
  entry("--version", "print the program's version");
  entry("--help", "print this help");
  std::printf("\nExit status: 0 on success, non-zero on failure.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Messages meant for a box are printed, one line each.
  SetMessageBoxFn([](const std::string& text) { std::printf("%s\n", text.c_str()); });

  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintHelp();
    return words.empty() ? 2 : 0;
  }
  if (words[0] == "--version") {
    const std::string version = FileVersionText(ProgramFilePath());
    std::printf("wlsctl %s\n", version.empty() ? "(no version record)" : version.c_str());
    return version.empty() ? 1 : 0;
  }
  for (const CliCommand& command : CliCommands()) {
    if (command.name == words[0]) return command.run(std::vector<std::string>(words.begin() + 1, words.end()));
  }
  std::fprintf(stderr, "wlsctl: unknown command '%s'; see 'wlsctl --help'\n", words[0].c_str());
  return 2;
}
