#pragma once
// The worklist service restart that runs when the panel closes, so that the
// service picks up the settings: stop it, wait a second, start it, and tell
// the administrator in a message box about every step that went wrong.

#include <string>

#include "platform/Clock.h"
#include "platform/ServiceManager.h"
#include "service/ServiceController.h"

inline constexpr char kWorklistServiceName[] = "Velmora_RIZudeve";
// Between the stop and the start.
inline constexpr uint32_t kRestartPauseMs = 1000;

struct ServiceRestartOutcome {
  ServiceOutcome Stop;
  ServiceOutcome Start;
};

// The message box for an outcome; empty when there is nothing to say.
std::string StopOutcomeMessage(ServiceOutcome outcome);
std::string StartOutcomeMessage(ServiceOutcome outcome);

// Stop, pause, start, with a box per failure; the outcomes are for callers
// that report them further (wlsctl), the panel only shows the boxes.
ServiceRestartOutcome RestartService(platform::ServiceManager& manager, platform::Clock& clock,
                                     const std::string& name);

// The restart of the worklist service, as the main window's closing runs it.
void RestartWorklistService(platform::ServiceManager& manager, platform::Clock& clock);
