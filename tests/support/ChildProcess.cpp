/*
 * Starts the programs the tests need. RunProgram forks and execs argv under the timeout program,
 * reads its standard output and error through two pipes until both close, then reaps it and turns
 * timeout's kill codes into -1. BackgroundProgram forks a program with both streams appended to a
 * log file, keeps its pid, polls it without blocking and stops it with SIGTERM, then SIGKILL after
 * a grace period. Both kinds of child set a parent-death SIGKILL and share ExecChild for
 * environment changes, stdin from /dev/null and the exec. ScopedVariable sets or removes a
 * variable and restores its earlier value on destruction.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TempFolder.h"

namespace testsupport {
namespace {

// The pointers point into argv's strings, so argv must outlive the result and must not be changed
// meanwhile; the trailing null ends the list, as execv requires.
std::vector<char*> Words(std::vector<std::string>& argv) {
  std::vector<char*> words;
  for (std::string& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  return words;
}

// In the child, between fork and exec: only async-signal-safe calls, apart
// from putenv on strings the parent already built.
[[noreturn]] void ExecChild(std::vector<char*>& words, std::vector<std::string>& environment, int outputFd,
                            int errorFd) {
  // putenv of a bare name removes the variable.
  for (std::string& variable : environment) putenv(variable.data());
  // stdin comes from /dev/null, so the program cannot block reading the test's input; if the open
  // fails, stdin stays as it was.
  const int nullFd = open("/dev/null", O_RDONLY);
  if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
  dup2(outputFd, STDOUT_FILENO);
  dup2(errorFd, STDERR_FILENO);
  // execv does not search PATH, so words[0] must already be a path, which is why RunProgram
  // resolves timeout first.
  execv(words[0], words.data());
  // Reached only if exec failed; _exit skips the atexit handlers and stdio buffers copied from the
  // parent.
  _exit(127);
}

// Reads both pipes to their end, each chunk into its own text and into the
// two together in the order it came.
void ReadBoth(int outputFd, int errorFd, ProgramResult& result) {
  pollfd pipes[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  std::string* texts[2] = {&result.standardOutput, &result.standardError};
  int openPipes = 2;
  while (openPipes > 0) {
    // Waits with no time limit; an interrupted poll is retried, and any other error ends the
    // reading with what came so far.
    if (poll(pipes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A pipe already at its end has fd -1, which poll also ignores.
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = read(pipes[i].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      // Zero bytes means the writer closed its end; a hang-up also wakes poll and reads as zero,
      // so the pipe is retired either way.
      if (got <= 0) {
        pipes[i].fd = -1;
        --openPipes;
        continue;
      }
      texts[i]->append(chunk, static_cast<size_t>(got));
      result.output.append(chunk, static_cast<size_t>(got));
    }
  }
}

// Polls every 20 ms until the child is reaped or the limit passes; ECHILD means there is nothing
// left to wait for, so it counts as exited.
bool WaitForExit(pid_t pid, int& status, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::string FindProgram(const std::string& name) {
  std::string path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  // PATH comes first and the fixed folders after it; if PATH is unset, only the fixed list is
  // searched, and empty entries are skipped.
  if (const char* env = std::getenv("PATH")) path = std::string(env) + ":" + path;
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         int limitSeconds) {
  ProgramResult result;
  const std::string timeout = FindProgram("timeout");
  if (timeout.empty() || argv.empty()) {
    result.output = "timeout or the program is missing";
    return result;
  }
  // timeout sends its signal after limitSeconds and, with -k 2, SIGKILL two seconds later if the
  // program is still running.
  std::vector<std::string> command = {timeout, "-k", "2", std::to_string(limitSeconds)};
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> words = Words(command);
  // A copy, because putenv keeps pointers to these strings instead of copying them.
  std::vector<std::string> variables = environment;

  int outputPipe[2];
  int errorPipe[2];
  // Close-on-exec keeps the pipe ends from leaking into the program; the dup2 copies in ExecChild
  // do not inherit the flag. A failure here returns exit code -1 with no output.
  if (pipe2(outputPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    close(outputPipe[0]);
    close(outputPipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    ExecChild(words, variables, outputPipe[1], errorPipe[1]);
  }
  // The parent must close its write ends, or ReadBoth would never see the end of either pipe.
  close(outputPipe[1]);
  close(errorPipe[1]);
  if (pid >= 0) ReadBoth(outputPipe[0], errorPipe[0], result);
  close(outputPipe[0]);
  close(errorPipe[0]);
  if (pid < 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // timeout's own codes for a program it had to stop.
  if (result.exitCode == 124 || result.exitCode == 137) result.exitCode = -1;
  return result;
}

bool BackgroundProgram::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              const std::string& logFile) {
  std::vector<std::string> command = argv;
  std::vector<char*> words = Words(command);
  std::vector<std::string> variables = environment;
  // Opened for appending, so a restarted program adds to the same log.
  const int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (logFd < 0) return false;
  // Taken before the fork so the child can tell whether the parent died before the death signal
  // was set.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Dies with the test, even when the test is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone, the death signal would never come, so the child quits instead
    // of running on.
    if (getppid() != parent) _exit(1);
    ExecChild(words, variables, logFd, logFd);
  }
  close(logFd);
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

// Any result other than 0, whether the child was reaped or waitpid failed, forgets the pid.
bool BackgroundProgram::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  pid_ = -1;
  return false;
}

// signalled lets the SIGTERM go to another process, such as a child found with FirstChildOf, while
// the wait and the SIGKILL stay on the program itself.
void BackgroundProgram::Stop(int graceSeconds, pid_t signalled) {
  if (pid_ <= 0) return;
  kill(signalled > 0 ? signalled : pid_, SIGTERM);
  int status = 0;
  if (!WaitForExit(pid_, status, std::chrono::seconds(graceSeconds))) {
    kill(pid_, SIGKILL);
    WaitForExit(pid_, status, std::chrono::seconds(5));
  }
  pid_ = -1;
}

// Saves any earlier value before removing the variable, so the destructor can restore it.
ScopedVariable::ScopedVariable(std::string name) : name_(std::move(name)) {
  if (const char* previous = std::getenv(name_.c_str())) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  unsetenv(name_.c_str());
}

// Goes through the removing constructor first, so the earlier value is saved before setenv
// overwrites it.
ScopedVariable::ScopedVariable(std::string name, const std::string& value) : ScopedVariable(std::move(name)) {
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  if (hadPrevious_)
    setenv(name_.c_str(), previous_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

pid_t FirstChildOf(pid_t pid) {
  // Lists only the children of the process's main thread; the first pid listed is returned, or -1
  // when there is none or the file cannot be read.
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  if (children >> child) return child;
  return -1;
}

}  // namespace testsupport
