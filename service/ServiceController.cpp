/*
 * Stops and starts a named service through the service manager, then polls its status until it
 * reaches the wanted state, a call fails or the time runs out. StopSvc and StartSvc open the
 * manager and the service into the two handle members, hand over to StopOpenService or
 * StartOpenService, and always close both handles through CloseHandles before returning. Every
 * wait goes through Query, which keeps the last good status when a read fails, and sleeps through
 * PacedSleep or HintSleep. Stop waits end 90 s after they began; start waits end once the check
 * point has not advanced for longer than the current wait hint.
 */
#include "service/ServiceController.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/EventLog.h"

using platform::ScHandle;
using platform::ServiceStatusRecord;

namespace {

// Bounds for PacedSleep: a hint of 30000 ms sleeps 3000 ms, a hint of 500 ms sleeps 1000 ms and a
// hint of 200000 ms sleeps 10000 ms.
constexpr uint32_t kPacedSleepMinMs = 1000;
constexpr uint32_t kPacedSleepMaxMs = 10000;
// How far a wait that sleeps the service's own hint may run past the 90 s:
// one ordinary poll, and no more however long a hint the service reports.
constexpr uint32_t kPastBudgetPollMs = 1000;

// StopDependentServices enumerates through the handle StopSvc opens with these rights, so the
// right to enumerate dependents must be among them; a dependent only needs to be stopped and
// queried.
constexpr uint32_t kStopServiceRights =
    platform::kServiceStop | platform::kServiceQueryStatus | platform::kServiceEnumerateDependents;
constexpr uint32_t kStopDependentRights = platform::kServiceStop | platform::kServiceQueryStatus;

// Lets unique_ptr release a calloc'd buffer with free on every return path of
// StopDependentServices.
struct FreeBuffer {
  void operator()(void* buffer) const { std::free(buffer); }
};

}  // namespace

// The manager's last error as decimal text, appended to each failure line written to the log.
std::string ServiceController::Err() const { return std::to_string(scm_.LastError()); }

// Both the stop and the start loops rely on this: when a query fails they still hold the last
// status that was read, and the start path reports that status.
bool ServiceController::Query(ScHandle service, ServiceStatusRecord& status) {
  // A failed query leaves the last status read in force.
  ServiceStatusRecord fresh;
  if (!scm_.QueryStatus(service, fresh)) return false;
  status = fresh;
  return true;
}

// A tenth of the hint, at least one and at most ten seconds.
void ServiceController::PacedSleep(uint32_t waitHint) {
  // std::clamp needs min <= max, and the two constants meet that.
  clock_.Sleep(std::clamp(waitHint / 10, kPacedSleepMinMs, kPacedSleepMaxMs));
}

// The hint itself, unpaced (a hint of 0 polls without pause); but a hint
// longer than the time left must not hold the panel far beyond the 90 s, as
// a service reporting hours or garbage would.
void ServiceController::HintSleep(uint32_t waitHint, uint32_t budgetStart) {
  // Unsigned subtraction in ElapsedSince still gives the right difference when the tick counter
  // wraps.
  const uint32_t elapsed = ElapsedSince(budgetStart);
  const uint32_t left = elapsed < kStopBudgetMs ? kStopBudgetMs - elapsed : 0;
  // Example: 85000 ms elapsed leaves 5000 ms, so a 60000 ms hint sleeps 6000 ms. Once the budget
  // is spent, left is 0 and no sleep is longer than 1000 ms.
  clock_.Sleep(std::min(waitHint, left + kPastBudgetPollMs));
}

// Only nonzero handles are closed, so this also works after only the manager was opened. Zeroing
// both handles keeps a later call from closing them a second time.
void ServiceController::CloseHandles() {
  if (schService_ != 0) scm_.Close(schService_);
  if (schSCManager_ != 0) scm_.Close(schSCManager_);
  schService_ = 0;
  schSCManager_ = 0;
}

ServiceOutcome ServiceController::StopSvc(const std::string& name) {
  // The budget starts before the manager is opened, so the time spent opening counts toward the 90
  // s.
  const uint32_t budgetStart = clock_.TickCount();
  schSCManager_ = scm_.OpenManager(platform::kScManagerAllAccess);
  if (schSCManager_ == 0) {
    WriteLog("ERROR, StopSvc, OpenSCManager failed " + Err());
    // Nothing is open yet, so there are no handles to close.
    return -1;
  }
  schService_ = scm_.OpenService(schSCManager_, name, kStopServiceRights);
  if (schService_ == 0) {
    WriteLog("ERROR, StopSvc, OpenService failed " + Err());
    CloseHandles();
    return 1;
  }
  // Whatever the outcome, the handles are closed on the next line.
  const ServiceOutcome outcome = StopOpenService(budgetStart);
  CloseHandles();
  return outcome;
}

ServiceOutcome ServiceController::StopOpenService(uint32_t budgetStart) {
  ServiceStatusRecord status;
  if (!Query(schService_, status)) {
    WriteLog("ERROR, StopSvc, QueryServiceStatusEx failed " + Err());
    return -1;
  }
  if (status.CurrentState == platform::kServiceStopped) {
    WriteLog("WARNING, StopSvc, Service is already stopped.");
    // 2 means the service was already stopped, and no stop is sent.
    return 2;
  }

  // Someone else's stop is under way: wait for it rather than send another.
  while (status.CurrentState == platform::kServiceStopPending) {
    WriteLog("INFO, StopSvc, Service stop pending...");
    PacedSleep(status.WaitHint);
    if (!Query(schService_, status)) {
      WriteLog("ERROR, StopSvc, QueryServiceStatusEx failed " + Err());
      return -1;
    }
    if (status.CurrentState == platform::kServiceStopped) {
      WriteLog("INFO, StopSvc, Service stopped successfully.");
      // A stop that another caller started and that has now finished counts as a successful stop.
      return 0;
    }
    // The stopped check comes first, so a stop that ends right at the limit still succeeds.
    // Because the test is strict, exactly 90000 ms is not yet a timeout.
    if (ElapsedSince(budgetStart) > kStopBudgetMs) {
      WriteLog("ERROR, StopSvc, Service stop timed out.");
      return -1;
    }
  }

  // The dependents go first; whether or not they all went, the service's
  // own stop is sent.
  StopDependentServices();
  // ControlStop fills status with the state the service reports at once. If that state is already
  // stopped, the loop below is skipped.
  if (!scm_.ControlStop(schService_, status)) {
    WriteLog("ERROR, StopSvc, ControlService failed " + Err());
    return -1;
  }
  // Each pass sleeps before it queries, and the sleep is capped against StopSvc's budget, so
  // dependents that took long leave less time for this wait.
  while (status.CurrentState != platform::kServiceStopped) {
    HintSleep(status.WaitHint, budgetStart);
    WriteLog("INFO, StopSvc, dwCurrentState: " + std::to_string(status.CurrentState));
    if (!Query(schService_, status)) {
      WriteLog("ERROR, StopSvc, QueryServiceStatusEx failed " + Err());
      return -1;
    }
    if (status.CurrentState == platform::kServiceStopped) break;
    if (ElapsedSince(budgetStart) > kStopBudgetMs) {
      WriteLog("ERROR, StopSvc, Wait timed out");
      return -1;
    }
  }
  WriteLog("INFO, StopSvc, Service stopped successfully");
  return 0;
}

// This has a 90 s budget of its own, counted from entry and shared by every dependent it stops.
// StopOpenService ignores the result.
bool ServiceController::StopDependentServices() {
  const uint32_t budgetStart = clock_.TickCount();
  uint32_t bytesNeeded = 0;
  uint32_t count = 0;
  // Success with no buffer means there is nothing to list. The expected failure is more-data,
  // which also fills bytesNeeded.
  if (scm_.EnumDependents(schService_, platform::kServiceActive, nullptr, 0, bytesNeeded, count)) return true;
  const uint32_t error = scm_.LastError();
  if (error != platform::kErrorMoreData) {
    WriteLog("ERROR, StopDependentServices, " + std::to_string(error));
    return false;
  }

  std::unique_ptr<void, FreeBuffer> buffer(std::calloc(1, bytesNeeded));
  if (!buffer || bytesNeeded == 0) {
    WriteLog("WARNING, StopDependentServices, no depencies");
    return false;
  }
  // The second call reuses bytesNeeded as both the buffer size and the output.
  if (!scm_.EnumDependents(schService_, platform::kServiceActive, buffer.get(), bytesNeeded, bytesNeeded, count)) {
    WriteLog("ERROR, StopDependentServices, failed to enumerate dependencies");
    return false;
  }

  // Never read more entries than the buffer holds, whatever count says.
  count = std::min<uint32_t>(count, bytesNeeded / sizeof(platform::EnumServiceStatus));
  const auto* entries = static_cast<const platform::EnumServiceStatus*>(buffer.get());
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = entries[i].ServiceName;
    // An entry without a name is handled like a dependent that could not be opened. Either case
    // stops the loop and returns false, and the remaining dependents are not tried.
    const ScHandle dependent = name != nullptr ? scm_.OpenService(schSCManager_, name, kStopDependentRights) : 0;
    if (dependent == 0) {
      WriteLog("ERROR, StopDependentServices, no dependencies");
      return false;
    }
    const bool stopped = StopDependent(dependent, budgetStart);
    // The handle is closed before the result is checked, so it is released on failure too.
    scm_.Close(dependent);
    if (!stopped) return false;
  }
  return true;
}

bool ServiceController::StopDependent(ScHandle dependent, uint32_t budgetStart) {
  ServiceStatusRecord status;
  if (!scm_.ControlStop(dependent, status)) {
    WriteLog("ERROR, StopDependentServices, failed to send a stop code");
    return false;
  }
  // This loop follows the same pattern as the service's own stop wait, with this dependent's
  // handle in place of schService_.
  while (status.CurrentState != platform::kServiceStopped) {
    HintSleep(status.WaitHint, budgetStart);
    if (!Query(dependent, status)) {
      WriteLog("ERROR, StopDependentServices, failed to query status");
      return false;
    }
    if (status.CurrentState == platform::kServiceStopped) break;
    if (ElapsedSince(budgetStart) > kStopBudgetMs) {
      WriteLog("ERROR, StopDependentServices, timed out");
      return false;
    }
  }
  return true;
}

ServiceOutcome ServiceController::StartSvc(const std::string& name) {
  schSCManager_ = scm_.OpenManager(platform::kScManagerAllAccess);
  if (schSCManager_ == 0) {
    WriteLog("ERROR, OpenSCManager failed " + Err());
    return -1;
  }
  // Opening the service uses full access rights, not the reduced set used for stopping.
  schService_ = scm_.OpenService(schSCManager_, name, platform::kServiceAllAccess);
  if (schService_ == 0) {
    WriteLog("ERROR, OpenService failed " + Err());
    CloseHandles();
    return 1;
  }
  const ServiceOutcome outcome = StartOpenService();
  CloseHandles();
  return outcome;
}

ServiceOutcome ServiceController::StartOpenService() {
  ServiceStatusRecord status;
  if (!Query(schService_, status)) {
    WriteLog("ERROR, QueryServiceStatusEx failed " + Err());
    return 1;
  }
  // Only a stopped service, or one with a stop pending, goes on to be started. Running, starting
  // or paused services return 2.
  if (status.CurrentState != platform::kServiceStopped && status.CurrentState != platform::kServiceStopPending) {
    WriteLog("ERROR, Cannot start the service because it is already running");
    return 2;
  }

  // A pending stop must end before the service can start; it may take as
  // long as it keeps advancing its check point.
  uint32_t progressTick = clock_.TickCount();
  uint32_t oldCheckPoint = status.CheckPoint;
  while (status.CurrentState == platform::kServiceStopPending) {
    PacedSleep(status.WaitHint);
    if (!Query(schService_, status)) {
      WriteLog("ERROR, QueryServiceStatusEx failed " + Err());
      return 3;
    }
    // A stop that has ended did not time out, whatever check point and hint
    // its final status carries (a stopped service reports 0 for both).
    if (status.CurrentState != platform::kServiceStopPending) break;
    // Each time the check point advances, the timer restarts. Example: with a hint of 5000 ms, the
    // wait fails with 3 if the check point stays at 3 for more than 5 s after it last moved. The
    // hint is read from the latest status each time.
    if (status.CheckPoint > oldCheckPoint) {
      progressTick = clock_.TickCount();
      oldCheckPoint = status.CheckPoint;
    } else if (ElapsedSince(progressTick) > status.WaitHint) {
      WriteLog("ERROR, Timeout waiting for service to stop");
      return 3;
    }
  }

  // Once the pending-stop loop exits, the service is known to be out of stop-pending, so the start
  // is sent.
  if (!scm_.Start(schService_)) {
    WriteLog("ERROR, StartService failed " + Err());
    return -1;
  }
  WriteLog("INFO, Service start pending...");
  // This first status sets the baseline for the check point and hint. If the service is already
  // running, the loop below is skipped.
  if (!Query(schService_, status)) {
    WriteLog("ERROR, QueryServiceStatusEx failed " + Err());
    return -1;
  }

  progressTick = clock_.TickCount();
  oldCheckPoint = status.CheckPoint;
  while (status.CurrentState == platform::kServiceStartPending) {
    PacedSleep(status.WaitHint);
    if (!Query(schService_, status)) {
      WriteLog("ERROR, QueryServiceStatusEx failed " + Err());
      // Breaking instead of returning lets the running check and the status dump below report the
      // last good status.
      break;
    }
    if (status.CheckPoint > oldCheckPoint) {
      progressTick = clock_.TickCount();
      oldCheckPoint = status.CheckPoint;
    } else if (ElapsedSince(progressTick) > status.WaitHint) {
      // A start that stalls falls through to the running check, so it ends in -1 with the status
      // logged, not in 3.
      break;
    }
  }

  if (status.CurrentState == platform::kServiceRunning) {
    WriteLog("INFO, Service started successfully");
    return 0;
  }
  WriteLog("ERROR, Service not started");
  WriteLog("  Current State: " + std::to_string(status.CurrentState));
  WriteLog("  Exit Code: " + std::to_string(status.Win32ExitCode));
  WriteLog("  Check Point: " + std::to_string(status.CheckPoint));
  WriteLog("  Wait Hint: " + std::to_string(status.WaitHint));
  // A service that went to stopped, or stalled while start was pending, ends here.
  return -1;
}
