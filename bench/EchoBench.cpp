// wls-echo-bench: what one echo costs against a real acceptor on loopback.
// Starts dcmtk's storescp on a free port, then measures `wlsctl echo` as a
// whole process (start-up included) with its peak memory, wlsctl's start-up
// alone, EchoSCU inside this process, and dcmtk's echoscu for comparison.
//
//   wls-echo-bench [--benchmark_repetitions=5 ...]
// Targets: a whole `wlsctl echo` within 3 ms, peak resident memory under 5 MiB.
// On a shared machine, read the "min" rows of a run with repetitions: other
// work only ever adds time. bench/README.md has the figures measured.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppFolder.h"
#include "dicom/net/EchoSCU.h"

extern char** environ;

namespace {

std::string gPort;
pid_t gAcceptor = -1;

uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

bool Listening(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

std::vector<char*> ArgvOf(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

pid_t Spawn(const std::vector<std::string>& words, bool quiet) {
  std::vector<char*> argv = ArgvOf(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a program to its end, as a shell would; true when it exits with 0.
bool RunProcess(const std::vector<std::string>& words) {
  const pid_t pid = Spawn(words, true);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long HighWaterKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Peak resident KiB of the program alone: its VmHWM, read while it is held at
// its exit. The rusage of a spawned child is no measure here: the kernel
// carries the peak of the image replaced by exec into it, and after
// posix_spawn that image is this benchmark's. -1 when the program fails or
// cannot be traced.
long PeakKiB(const std::vector<std::string>& words) {
  std::vector<char*> argv = ArgvOf(words);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  long peak = -1;
  // The first stop is the exec; from there on, stop once more at the exit.
  if (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) &&
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) == 0) {
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
      int signal = WSTOPSIG(status);
      if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        peak = HighWaterKiB(pid);
        signal = 0;
      }
      ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
  } else {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// The peak comes from a few runs outside the timed ones: the tracing stops
// cost more than the program's own start-up.
void RunProgram(benchmark::State& state, const std::vector<std::string>& words) {
  for (auto _ : state) {
    if (!RunProcess(words)) {
      state.SkipWithError(("failed: " + words[0]).c_str());
      return;
    }
  }
  long worst = -1;
  for (int i = 0; i < 3; ++i) worst = std::max(worst, PeakKiB(words));
  // Where tracing is refused (some containers) the times still stand.
  if (worst < 0) {
    std::fprintf(stderr, "wls-echo-bench: no peak memory for %s: ptrace refused?\n", words[0].c_str());
    return;
  }
  state.counters["peak_KiB"] = static_cast<double>(worst);
}

const std::string& Wlsctl() {
  static const std::string path = FolderOf(ProgramFilePath()) + "wlsctl";
  return path;
}

void WlsctlEcho(benchmark::State& state) { RunProgram(state, {Wlsctl(), "echo", "127.0.0.1", gPort}); }

void WlsctlStartUp(benchmark::State& state) { RunProgram(state, {Wlsctl(), "--help"}); }

void DcmtkEchoscu(benchmark::State& state) { RunProgram(state, {"echoscu", "127.0.0.1", gPort}); }

void EchoScuInProcess(benchmark::State& state) {
  for (auto _ : state) {
    if (!EchoSCU("RIZUDEVE", "PACS", "127.0.0.1", gPort, 10)) {
      state.SkipWithError("EchoSCU failed");
      return;
    }
  }
}

double Least(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(WlsctlEcho)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);
BENCHMARK(WlsctlStartUp)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);
BENCHMARK(EchoScuInProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);
BENCHMARK(DcmtkEchoscu)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);

}  // namespace

int main(int argc, char** argv) {
  const uint16_t port = FreeLoopbackPort();
  gPort = std::to_string(port);
  gAcceptor = Spawn({"storescp", "--aetitle", "PACS", gPort}, true);
  if (gAcceptor < 0) {
    std::fprintf(stderr, "wls-echo-bench: storescp (Debian package dcmtk) is needed as the acceptor\n");
    return 1;
  }
  for (int i = 0; i < 200 && !Listening(port); ++i) usleep(10 * 1000);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  kill(gAcceptor, SIGTERM);
  waitpid(gAcceptor, nullptr, 0);
  return 0;
}
