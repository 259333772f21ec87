#pragma once
// Programs the tests start: every one under a time limit, and every
// background one bound to the test's life, so that nothing outlives a test
// or hangs CI.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int exitCode = -1;   // -1: it did not exit by itself
  std::string output;  // standard output and error together, as they came
  std::string standardOutput;
  std::string standardError;
};

// Runs argv to its end, killed after limitSeconds; environment holds
// "NAME=value" words added to this process's environment, or "NAME" to
// remove one.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         int limitSeconds);

// A program running in the background, its output in a log file. It gets
// SIGKILL when this process dies, however that happens.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  ~BackgroundProgram() { Stop(5); }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& logFile);
  pid_t Pid() const { return pid_; }
  bool Running();
  // SIGTERM to signalled (the program itself when 0), then SIGKILL to the
  // program after graceSeconds.
  void Stop(int graceSeconds, pid_t signalled = 0);

 private:
  pid_t pid_ = -1;
};

// The first child of a process, or -1.
pid_t FirstChildOf(pid_t pid);

// Full path of a program found on PATH or in the usual system folders, or empty.
std::string FindProgram(const std::string& name);

// Sets an environment variable of this process for as long as it lives, as
// DBUS_SYSTEM_BUS_ADDRESS for the code under test; restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value);
  // Removes the variable for as long as it lives.
  explicit ScopedVariable(std::string name);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace testsupport
