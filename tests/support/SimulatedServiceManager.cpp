/*
 * Simulates a service control manager in memory. It holds named services with settable errors and
 * durations, hands out numbered handles, and logs every call as a line of text. Start and
 * ControlStop put a service into a pending state with a deadline on clock_. Each later access
 * passes the service through Settle, which moves it to its final state once the clock reaches that
 * deadline. QueryStatus advances the clock by queryCostMs. Failures return false or a zero handle
 * and leave the code in lastError_.
 */
#include "tests/support/SimulatedServiceManager.h"

#include <cstdio>

namespace testsupport {
namespace {

// Formats access masks in upper-case hex for the call log, e.g. 255 becomes "0xFF".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

// operator[] creates a service with default settings or returns the existing one, so adding a name
// twice yields the same entry.
SimulatedService& SimulatedServiceManager::Add(const std::string& name) { return services_[name]; }

void SimulatedServiceManager::BeginStopPending(const std::string& name, uint32_t ms) {
  BeginPending(Service(name), platform::kServiceStopPending, ms);
}

void SimulatedServiceManager::BeginStartPending(const std::string& name, uint32_t ms) {
  BeginPending(Service(name), platform::kServiceStartPending, ms);
}

void SimulatedServiceManager::BeginPending(SimulatedService& service, uint32_t state, uint32_t ms) {
  service.state = state;
  service.checkPoint = 0;
  // pendingHint is reported only while the service is pending, because Settle zeroes waitHint.
  service.waitHint = service.pendingHint;
  service.pendingForever = ms == kForever;
  // For kForever the deadline is never consulted, since Settle returns early. A duration of 0 ends
  // the phase within the Settle call below.
  service.pendingUntil = clock_.TickCount() + (service.pendingForever ? 0 : ms);
  Settle(service);
}

// Ends a pending phase whose time has come.
void SimulatedServiceManager::Settle(SimulatedService& service) {
  const bool pending =
      service.state == platform::kServiceStartPending || service.state == platform::kServiceStopPending;
  if (!pending || service.pendingForever) return;
  // Signed distance, so that a tick count that wraps still compares right.
  if (static_cast<int32_t>(clock_.TickCount() - service.pendingUntil) < 0) return;
  if (service.state == platform::kServiceStopPending) {
    service.state = platform::kServiceStopped;
  } else if (service.startFails) {
    service.state = platform::kServiceStopped;
    service.exitCode = service.startExitCode;
  } else {
    service.state = platform::kServiceRunning;
    service.exitCode = 0;
  }
  service.checkPoint = 0;
  service.waitHint = 0;
}

platform::ServiceStatusRecord SimulatedServiceManager::StatusOf(const SimulatedService& service) const {
  platform::ServiceStatusRecord status;
  status.ServiceType = platform::kServiceWin32OwnProcess;
  status.CurrentState = service.state;
  // Only a running service reports that it accepts a stop.
  status.ControlsAccepted = service.state == platform::kServiceRunning ? platform::kServiceAcceptStop : 0;
  status.Win32ExitCode = service.exitCode;
  status.CheckPoint = service.checkPoint;
  status.WaitHint = service.waitHint;
  return status;
}

bool SimulatedServiceManager::Fail(uint32_t error) {
  lastError_ = error;
  return false;
}

platform::ScHandle SimulatedServiceManager::FailOpen(uint32_t error) {
  lastError_ = error;
  return 0;
}

SimulatedService* SimulatedServiceManager::Find(platform::ScHandle handle, std::string* name) {
  const auto found = handles_.find(handle);
  // Manager handles map to an empty name and are not services, so they yield nullptr just as
  // unknown handles do. name is filled only on success.
  if (found == handles_.end() || found->second.empty()) return nullptr;
  if (name != nullptr) *name = found->second;
  return &services_.at(found->second);
}

std::vector<std::string> SimulatedServiceManager::Calls(const std::string& prefix) const {
  std::vector<std::string> matching;
  // Prefix match: for example, Calls("Start") returns every "Start <name>" line. A call shorter
  // than the prefix never matches.
  for (const std::string& call : calls)
    if (call.compare(0, prefix.size(), prefix) == 0) matching.push_back(call);
  return matching;
}

platform::ScHandle SimulatedServiceManager::OpenManager(uint32_t access) {
  calls.push_back("OpenManager " + Hex(access));
  // When managerError is nonzero, every OpenManager fails with that code; the call is logged
  // either way.
  if (managerError != 0) return FailOpen(managerError);
  // Handles come from a counter and are never reused, so a closed handle stays invalid.
  const platform::ScHandle handle = nextHandle_++;
  handles_[handle] = "";
  return handle;
}

platform::ScHandle SimulatedServiceManager::OpenService(platform::ScHandle manager, const std::string& name,
                                                        uint32_t access) {
  calls.push_back("OpenService " + name + " " + Hex(access));
  const auto owner = handles_.find(manager);
  // Only a manager handle, one mapped to an empty name, may open services. A service handle or an
  // unknown handle gives invalid handle.
  if (owner == handles_.end() || !owner->second.empty()) return FailOpen(platform::kErrorInvalidHandle);
  const auto found = services_.find(name);
  if (found == services_.end()) return FailOpen(platform::kErrorServiceDoesNotExist);
  if (found->second.openError != 0) return FailOpen(found->second.openError);
  const platform::ScHandle handle = nextHandle_++;
  handles_[handle] = name;
  return handle;
}

bool SimulatedServiceManager::QueryStatus(platform::ScHandle handle, platform::ServiceStatusRecord& status) {
  std::string name;
  SimulatedService* service = Find(handle, &name);
  // Logged before the handle is checked, so a bad handle shows as "Query " with no name.
  calls.push_back("Query " + name);
  if (service == nullptr) return Fail(platform::kErrorInvalidHandle);
  // Asking takes time too, so that a wait that never sleeps still ends.
  clock_.Advance(queryCostMs);
  // The clock advances even for a failing query. A negative limit never fails. With a limit of 2,
  // the first two queries succeed and every later one fails, since the count stops growing.
  if (service->queriesBeforeFailure >= 0 && service->queries >= service->queriesBeforeFailure)
    return Fail(service->queryError);
  ++service->queries;
  // Settling before the checkpoint step means the query that reaches the deadline already reports
  // the final state with checkPoint 0.
  Settle(*service);
  const bool pending =
      service->state == platform::kServiceStartPending || service->state == platform::kServiceStopPending;
  // Without checkPointAdvances, checkPoint stays 0 throughout the pending phase.
  if (pending && service->checkPointAdvances) ++service->checkPoint;
  status = StatusOf(*service);
  return true;
}

bool SimulatedServiceManager::Start(platform::ScHandle handle) {
  std::string name;
  SimulatedService* service = Find(handle, &name);
  calls.push_back("Start " + name);
  if (service == nullptr) return Fail(platform::kErrorInvalidHandle);
  if (service->startError != 0) return Fail(service->startError);
  Settle(*service);
  // Settling first lets a start follow a stop whose time has run out. A running or pending service
  // gives already running.
  if (service->state != platform::kServiceStopped) return Fail(platform::kErrorServiceAlreadyRunning);
  ++service->starts;
  BeginPending(*service, platform::kServiceStartPending, service->startTakesMs);
  return true;
}

bool SimulatedServiceManager::ControlStop(platform::ScHandle handle, platform::ServiceStatusRecord& status) {
  std::string name;
  SimulatedService* service = Find(handle, &name);
  calls.push_back("Stop " + name);
  if (service == nullptr) return Fail(platform::kErrorInvalidHandle);
  if (service->stopError != 0) return Fail(service->stopError);
  Settle(*service);
  if (service->state == platform::kServiceStopped) return Fail(platform::kErrorServiceNotActive);
  ++service->stops;
  // A second stop during stop-pending keeps the first deadline. A stop during start-pending
  // switches to stop-pending with stopTakesMs.
  if (service->state != platform::kServiceStopPending)
    BeginPending(*service, platform::kServiceStopPending, service->stopTakesMs);
  status = StatusOf(*service);
  return true;
}

bool SimulatedServiceManager::EnumDependents(platform::ScHandle handle, uint32_t stateFilter, void* buffer,
                                             uint32_t bufferSize, uint32_t& bytesNeeded, uint32_t& count) {
  std::string name;
  SimulatedService* service = Find(handle, &name);
  calls.push_back("Enum " + name + " " + std::to_string(bufferSize));
  bytesNeeded = 0;
  count = 0;
  if (service == nullptr) return Fail(platform::kErrorInvalidHandle);
  // enumerations counts only while enumError is set, because of the short-circuit. With
  // enumerationsBeforeFailure 1, the first call succeeds and the second and later calls fail.
  if (service->enumError != 0 && service->enumerations++ >= service->enumerationsBeforeFailure)
    return Fail(service->enumError);

  std::vector<platform::DependentService> dependents;
  for (const std::string& dependentName : service->dependents) {
    const auto found = services_.find(dependentName);
    // A dependent the manager lists but no longer knows still appears, as it
    // would between the listing and the opening.
    platform::ServiceStatusRecord status;
    status.CurrentState = platform::kServiceRunning;
    if (found != services_.end()) {
      // Dependents are settled as they are listed, so one whose stop has finished is reported
      // stopped.
      Settle(found->second);
      status = StatusOf(found->second);
    }
    const bool active = status.CurrentState != platform::kServiceStopped;
    // Active means anything but stopped, pending states included. Each dependent is kept only if
    // the matching bit is set in stateFilter.
    if ((active && (stateFilter & platform::kServiceActive)) || (!active && (stateFilter & platform::kServiceInactive)))
      dependents.push_back({dependentName, dependentName + " (display)", status});
  }
  uint32_t error = 0;
  // Packing into the caller's buffer is left to platform::PackDependentServices, and its error
  // code goes to lastError_. bytesNeeded and count are zeroed above, so earlier failures report 0
  // for both.
  if (!platform::PackDependentServices(dependents, buffer, bufferSize, bytesNeeded, count, error)) return Fail(error);
  return true;
}

void SimulatedServiceManager::Close(platform::ScHandle handle) {
  const auto found = handles_.find(handle);
  // An unknown or already closed handle is counted in badCloses_ and logged as "Close ?", so a
  // test can detect double closes.
  if (found == handles_.end()) {
    ++badCloses_;
    calls.push_back("Close ?");
    return;
  }
  calls.push_back("Close " + (found->second.empty() ? std::string("manager") : found->second));
  handles_.erase(found);
}

}  // namespace testsupport
