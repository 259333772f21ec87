#pragma once
// The commands of wlsctl. Each command lives in its own file and registers
// itself with a CliCommandRegistration at namespace scope.

#include <string>
#include <vector>

struct CliCommand {
  std::string name;     // first word on the command line, e.g. "echo"
  std::string usage;    // one line for --help, e.g. "echo [options] HOST PORT"
  std::string summary;  // what it does, in a few words
  // Gets the words after the command's name; returns the exit status.
  int (*run)(const std::vector<std::string>& args);
};

const std::vector<CliCommand>& CliCommands();

struct CliCommandRegistration {
  explicit CliCommandRegistration(CliCommand command);
};

// Options shared by the commands: "--log FILE" and "--log-level N" set the
// event log (by default wlsctl writes nothing but its result line). Removes
// the words it used from args; false with a message on stderr when one is
// malformed.
bool TakeLogOptions(std::vector<std::string>& args);

// Takes "--name VALUE" out of args. False when the option is absent;
// missingValue is set when the option is last on the line.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value, bool& missingValue);
