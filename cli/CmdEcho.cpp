// wlsctl echo HOST PORT: the Setup dialog's Echo button without the dialog.

#include <cstdio>
#include <cstdlib>

#include "cli/CliCommand.h"
#include "dicom/net/EchoTest.h"

namespace {

constexpr char kUsage[] =
    "echo [--calling AET] [--called AET] [--timeout S] [--connect-timeout S] [--log FILE] [--log-level N] HOST PORT";

// "--name VALUE" with a text value; false with a message when the value is missing.
bool TakeText(std::vector<std::string>& args, const char* name, std::string& value) {
  bool missing = false;
  TakeOption(args, name, value, missing);
  if (missing) std::fprintf(stderr, "wlsctl: %s needs a value\n", name);
  return !missing;
}

// "--name SECONDS": a whole number of seconds, 1 or more.
bool TakeSeconds(std::vector<std::string>& args, const char* name, int& seconds) {
  std::string text;
  bool missing = false;
  if (!TakeOption(args, name, text, missing)) {
    if (missing) std::fprintf(stderr, "wlsctl: %s needs a number of seconds\n", name);
    return !missing;
  }
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > 86400) {
    std::fprintf(stderr, "wlsctl: %s needs a number of seconds from 1 to 86400, not '%s'\n", name, text.c_str());
    return false;
  }
  seconds = static_cast<int>(value);
  return true;
}

int Run(const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  std::string calling = "RIZUDEVE";
  std::string called = "PACS";
  int timeOut = kEchoTimeOutSeconds;
  int connectTimeOut = 0;  // the system's own, as the panel has it
  if (!TakeLogOptions(args) || !TakeText(args, "--calling", calling) || !TakeText(args, "--called", called) ||
      !TakeSeconds(args, "--timeout", timeOut) || !TakeSeconds(args, "--connect-timeout", connectTimeOut))
    return 2;
  if (args.size() != 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) {
    std::fprintf(stderr, "wlsctl: usage: wlsctl %s\n", kUsage);
    return 2;
  }
  // Prints "DICOM Echo OK!" or "ERROR, DICOM Echo Failed!"; the reason goes to the log.
  return RunEchoTest(calling, called, args[0], args[1], timeOut, connectTimeOut) ? 0 : 1;
}

CliCommandRegistration reg({"echo", kUsage, "send one DICOM C-ECHO to the PACS at HOST PORT, as the Echo button does",
                            &Run});

}  // namespace
