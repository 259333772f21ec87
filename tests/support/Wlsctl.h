#pragma once
// Runs the built wlsctl as an administrator would: its words, its output and
// its exit status, under a time limit.

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testsupport {

inline std::string WlsctlProgram() { return std::string(WLS_BUILD_BIN) + "/wlsctl"; }

// environment: "NAME=value" words for wlsctl's environment, as RunProgram takes them.
inline ProgramResult RunWlsctl(const std::vector<std::string>& words, const std::vector<std::string>& environment = {},
                               int limitSeconds = 60) {
  std::vector<std::string> argv = {WlsctlProgram()};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunProgram(argv, environment, limitSeconds);
}

}  // namespace testsupport
