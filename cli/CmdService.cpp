// wlsctl service stop|start|restart: the panel's service control without
// the panel, for headless servers and scripts.

#include <cstdio>
#include <string>
#include <vector>

#include "app/EventLog.h"
#include "cli/CliCommand.h"
#include "platform/Clock.h"
#include "platform/SystemdServiceManager.h"
#include "service/ServiceController.h"
#include "service/ServiceRestart.h"

namespace {

// Printed both by --help and on a usage error.
constexpr char kUsage[] = "service stop|start|restart [--name NAME] [--log FILE] [--log-level N]";

// Outcome codes of StopSvc as this command reads them; anything not listed, 3 included, is
// reported as a plain failure.
std::string StopMeaning(ServiceOutcome outcome) {
  switch (outcome) {
    case 0: return "the service stopped";
    case 2: return "the service was already stopped";
    case 1: return "the service does not exist or could not be opened";
    default: return "the service could not be stopped";
  }
}

// Outcome codes of StartSvc. Code 2, a service that was not stopped, is still a failure for Run's
// start branch.
std::string StartMeaning(ServiceOutcome outcome) {
  switch (outcome) {
    case 0: return "the service is running";
    case 1: return "the service does not exist, could not be opened or could not be queried";
    case 2: return "the service was not stopped (already running, starting or paused)";
    case 3: return "a pending stop of the service did not finish";
    default: return "the service could not be started";
  }
}

void PrintOutcome(const char* verb, const std::string& name, ServiceOutcome outcome, const std::string& meaning) {
  std::printf("%s %s: %s (outcome %d)\n", verb, name.c_str(), meaning.c_str(), outcome);
}

// Stopping counts as done when the service stopped (0) or was already stopped (2), so stop on a
// stopped service exits 0.
bool StopSucceeded(ServiceOutcome outcome) { return outcome == 0 || outcome == 2; }

int Run(const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  if (!TakeLogOptions(args)) return 2;
  std::string name = kWorklistServiceName;
  bool missing = false;
  // name keeps the worklist service's name unless --name is given, because TakeOption leaves value
  // untouched when the option is absent. An explicit empty name is refused.
  TakeOption(args, "--name", name, missing);
  if (missing || name.empty()) {
    std::fprintf(stderr, "wlsctl: --name needs a service name\n");
    return 2;
  }
  // Exactly one verb must remain; an extra word or an unknown verb is a usage error.
  if (args.size() != 1 || (args[0] != "stop" && args[0] != "start" && args[0] != "restart")) {
    std::fprintf(stderr, "wlsctl: usage: wlsctl %s\n", kUsage);
    return 2;
  }

  // One manager and the system clock serve whichever branch runs; a restart passes both on to
  // RestartService.
  platform::SystemdServiceManager manager;
  platform::Clock& clock = platform::SystemClock();
  bool succeeded = false;
  if (args[0] == "stop") {
    const ServiceOutcome outcome = ServiceController(manager, clock).StopSvc(name);
    PrintOutcome("stop", name, outcome, StopMeaning(outcome));
    succeeded = StopSucceeded(outcome);
  } else if (args[0] == "start") {
    const ServiceOutcome outcome = ServiceController(manager, clock).StartSvc(name);
    PrintOutcome("start", name, outcome, StartMeaning(outcome));
    // Only 0 succeeds, so a service already running (2) makes start exit 1.
    succeeded = outcome == 0;
  } else {
    // The panel's own restart: its message boxes are printed as they come.
    const ServiceRestartOutcome outcome = RestartService(manager, clock, name);
    PrintOutcome("stop", name, outcome.Stop, StopMeaning(outcome.Stop));
    PrintOutcome("start", name, outcome.Start, StartMeaning(outcome.Start));
    // Both halves are printed. Success needs stop to pass StopSucceeded and start to give 0.
    succeeded = StopSucceeded(outcome.Stop) && outcome.Start == 0;
  }
  // The reasons go only to the event log, so this hint appears only while no log file path is set.
  if (!succeeded && LogFilePath.empty())
    std::fprintf(stderr, "wlsctl: run again with --log FILE to see why\n");
  return succeeded ? 0 : 1;
}

CliCommandRegistration reg({"service", kUsage, "stop, start or restart the worklist service", &Run});

}  // namespace
