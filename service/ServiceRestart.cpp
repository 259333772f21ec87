/*
 * Turns stop and start outcomes into message-box texts and runs a restart: stop, pause, start,
 * showing a box only when the outcome has text. The start is always tried, whatever the stop
 * returned, and both outcomes go back to the caller.
 */
#include "service/ServiceRestart.h"

#include "app/MessageBox.h"

std::string StopOutcomeMessage(ServiceOutcome outcome) {
  switch (outcome) {
    case -1: return "ERROR, Can't Stop RIZudeve Service";
    case 1: return "WARNING, RIZudeve Service does not exists";
    // 0, 2 and any value not listed produce no box.
    default: return {};  // stopped, or was not running
  }
}

std::string StartOutcomeMessage(ServiceOutcome outcome) {
  switch (outcome) {
    case -1: return "ERROR, Can't Start RIZudeve Service";
    case 1: return "WARNING, RIZudeve Service does not exists";
    // For a start, 2 means the service was found neither stopped nor stop-pending.
    case 2: return "WARNING, RIZudeve Service already running";
    case 3: return "WARNING, RIZudeve Service start timeout";
    default: return {};
  }
}

ServiceRestartOutcome RestartService(platform::ServiceManager& manager, platform::Clock& clock,
                                     const std::string& name) {
  // One controller serves both calls. Each call opens its own handles and closes them again.
  ServiceController controller(manager, clock);
  ServiceRestartOutcome outcome{};

  outcome.Stop = controller.StopSvc(name);
  if (const std::string message = StopOutcomeMessage(outcome.Stop); !message.empty()) ShowSimpleMessage(message);

  // The pause is taken on the injected clock, so tests that use a fake clock do not wait in real
  // time.
  clock.Sleep(kRestartPauseMs);

  outcome.Start = controller.StartSvc(name);
  if (const std::string message = StartOutcomeMessage(outcome.Start); !message.empty()) ShowSimpleMessage(message);
  return outcome;
}

void RestartWorklistService(platform::ServiceManager& manager, platform::Clock& clock) {
  RestartService(manager, clock, kWorklistServiceName);
}
