#pragma once
// Stops and starts a service through the service manager and waits until it
// has done so, logging every step and failure. Both operations block: they
// poll the service's status, paced by the wait hint it reports, and take an
// advancing check point as progress.

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/ServiceManager.h"

// The outcome of StopSvc and StartSvc:
//   0  stopped / running
//  -1  the manager could not be reached, a call failed, or the wait ran out
//   1  the service could not be opened (it does not exist, or access was refused)
//   2  already stopped / not stopped (running, starting or paused)
//   3  StartSvc only: a pending stop did not finish
using ServiceOutcome = int;

// StopSvc and StopDependentServices each give up 90 s after they began;
// exactly 90 s elapsed is not yet too long.
inline constexpr uint32_t kStopBudgetMs = 90000;

class ServiceController {
 public:
  ServiceController(platform::ServiceManager& manager, platform::Clock& clock) : scm_(manager), clock_(clock) {}

  // Stops the service's active dependents, then the service; 0, -1, 1 or 2.
  ServiceOutcome StopSvc(const std::string& name);
  // Waits for a pending stop, starts the service, waits while it starts;
  // 0, -1, 1, 2 or 3.
  ServiceOutcome StartSvc(const std::string& name);
  // Stops every active dependent of the service StopSvc has open; true when
  // all of them stopped or there were none.
  bool StopDependentServices();

 private:
  // budgetStart: the tick at which StopSvc was entered.
  ServiceOutcome StopOpenService(uint32_t budgetStart);
  ServiceOutcome StartOpenService();
  bool StopDependent(platform::ScHandle dependent, uint32_t budgetStart);
  bool Query(platform::ScHandle service, platform::ServiceStatusRecord& status);
  void PacedSleep(uint32_t waitHint);
  void HintSleep(uint32_t waitHint, uint32_t budgetStart);
  uint32_t ElapsedSince(uint32_t tick) { return clock_.TickCount() - tick; }
  std::string Err() const;
  void CloseHandles();

  platform::ServiceManager& scm_;
  platform::Clock& clock_;
  // Open only while StopSvc or StartSvc runs.
  platform::ScHandle schSCManager_ = 0;
  platform::ScHandle schService_ = 0;
};
