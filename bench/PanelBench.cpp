// wls-panel-bench: how long the panel takes from its start to the main
// window on screen, as a whole process: loading Qt, the look, the start-up
// database check, the windows, the first paint.
//
//   wls-panel-bench [--benchmark_repetitions=5 ...]
// Target: within 150 ms on the offscreen platform (QT_QPA_PLATFORM=offscreen,
// set here unless the environment names another).
//
// Each run starts this program again as the panel (`--panel`): the panel's own
// RunPanel, with a call back on the main window's first paint that writes one
// byte to the pipe on descriptor 3 and ends the process at once, so that no
// closing work (the service restart) runs. It works in this program's folder,
// the folder of wls-panel, as the panel would.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AppFolder.h"
#include "app/PanelMain.h"

extern char** environ;

namespace {

constexpr int kShownDescriptor = 3;

int RunAsPanel(char* program) {
  char* argv[] = {program, nullptr};
  return RunPanel(1, argv, [] {
    const char shown = 1;
    (void)!write(kShownDescriptor, &shown, 1);
    _exit(0);
  });
}

// Seconds from spawn to the first paint; negative when the panel never showed.
double StartToShown() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kShownDescriptor);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = ProgramFilePath();
  std::string flag = "--panel";
  char* argv[] = {program.data(), flag.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  char shown = 0;
  const bool painted = spawned && read(ends[0], &shown, 1) == 1;
  const auto end = std::chrono::steady_clock::now();
  close(ends[0]);
  if (spawned) {
    if (!painted) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return painted ? std::chrono::duration<double>(end - start).count() : -1;
}

void PanelStartToShown(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = StartToShown();
    if (seconds < 0) {
      state.SkipWithError("the panel did not show its main window");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(PanelStartToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--panel") == 0) return RunAsPanel(argv[0]);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // One start beforehand: the first start creates the database and warms
  // the file cache; the figure is the start an administrator meets daily.
  StartToShown();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
