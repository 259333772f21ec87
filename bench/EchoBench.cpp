// wls-echo-bench: what one echo costs against a real acceptor on loopback.
// Starts dcmtk's storescp on a free port, then measures `wlsctl echo` as a
// whole process (start-up included) with its peak memory, wlsctl's start-up
// alone, EchoSCU inside this process, and dcmtk's echoscu for comparison.
//
//   wls-echo-bench [--benchmark_repetitions=5 ...]
// Targets: a whole `wlsctl echo` within 3 ms, peak resident memory under 5 MiB.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

pid_t Spawn(const std::vector<std::string>& words, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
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

// Runs a program to its end; its exit status and peak resident KiB.
bool RunProcess(const std::vector<std::string>& words, long& peakKiB) {
  const pid_t pid = Spawn(words, true);
  if (pid < 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunProgram(benchmark::State& state, const std::vector<std::string>& words) {
  long peak = 0;
  long worst = 0;
  for (auto _ : state) {
    if (!RunProcess(words, peak)) {
      state.SkipWithError(("failed: " + words[0]).c_str());
      return;
    }
    worst = std::max(worst, peak);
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

BENCHMARK(WlsctlEcho)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WlsctlStartUp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EchoScuInProcess)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DcmtkEchoscu)->UseRealTime()->Unit(benchmark::kMillisecond);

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
