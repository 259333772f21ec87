#pragma once
// A service manager that plays scripted services on a fake clock: starts
// and stops take as long as the script says, check points advance (or not)
// per status query, and any call can be made to fail with a chosen error.
// It records every call and keeps count of open handles, so that tests see
// what the service controller asked for and that it closed everything.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "tests/support/FakeClock.h"

namespace testsupport {

struct SimulatedService {
  // What the service reports now; a stopped or running service reports a
  // check point and wait hint of 0, as the real manager does.
  uint32_t state = platform::kServiceStopped;
  uint32_t checkPoint = 0;
  uint32_t waitHint = 0;
  uint32_t exitCode = 0;

  // The wait hint it reports while a start or stop is pending.
  uint32_t pendingHint = 1000;
  // Whether each status query during a pending start or stop adds 1 to the
  // check point.
  bool checkPointAdvances = true;
  // How long a start or stop takes once asked for (kForever: never ends).
  uint32_t startTakesMs = 0;
  uint32_t stopTakesMs = 0;
  // Set: a start ends stopped with this exit code instead of running.
  bool startFails = false;
  uint32_t startExitCode = 0;
  // Services that depend on this one, by name.
  std::vector<std::string> dependents;

  // Errors to fail calls with (0: the call succeeds).
  uint32_t openError = 0;
  uint32_t startError = 0;
  uint32_t stopError = 0;
  uint32_t enumError = 0;
  uint32_t queryError = platform::kErrorAccessDenied;
  // The status queries after this many successful ones fail (-1: never).
  int queriesBeforeFailure = -1;
  // With enumError set, the enumeration calls after this many fail (-1: all of them).
  int enumerationsBeforeFailure = -1;

  // Filled in as it runs.
  int queries = 0;
  int enumerations = 0;
  int starts = 0;
  int stops = 0;
  uint32_t pendingUntil = 0;    // fake tick at which the pending phase ends
  bool pendingForever = false;
};

inline constexpr uint32_t kForever = UINT32_MAX;

class SimulatedServiceManager : public platform::ServiceManager {
 public:
  explicit SimulatedServiceManager(FakeClock& clock) : clock_(clock) {}

  // A service, stopped unless the test changes it.
  SimulatedService& Add(const std::string& name);
  SimulatedService& Service(const std::string& name) { return services_.at(name); }
  // Puts a service into a pending stop that ends after ms (kForever: never).
  void BeginStopPending(const std::string& name, uint32_t ms);
  // Puts a service into a pending start that ends after ms (kForever: never).
  void BeginStartPending(const std::string& name, uint32_t ms);

  uint32_t managerError = 0;  // OpenManager fails with it
  uint32_t queryCostMs = 0;   // time each status query takes

  // "OpenManager 0xF003F", "OpenService NAME 0x2C", "Query NAME", "Start NAME",
  // "Stop NAME", "Enum NAME SIZE", "Close NAME" (or "Close manager").
  std::vector<std::string> calls;
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  int BadCloses() const { return badCloses_; }
  // Calls, filtered to those starting with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const;

  platform::ScHandle OpenManager(uint32_t access) override;
  platform::ScHandle OpenService(platform::ScHandle manager, const std::string& name, uint32_t access) override;
  bool QueryStatus(platform::ScHandle service, platform::ServiceStatusRecord& status) override;
  bool Start(platform::ScHandle service) override;
  bool ControlStop(platform::ScHandle service, platform::ServiceStatusRecord& status) override;
  bool EnumDependents(platform::ScHandle service, uint32_t stateFilter, void* buffer, uint32_t bufferSize,
                      uint32_t& bytesNeeded, uint32_t& count) override;
  void Close(platform::ScHandle handle) override;
  uint32_t LastError() const override { return lastError_; }

 private:
  SimulatedService* Find(platform::ScHandle handle, std::string* name = nullptr);
  void Settle(SimulatedService& service);
  void BeginPending(SimulatedService& service, uint32_t state, uint32_t ms);
  platform::ServiceStatusRecord StatusOf(const SimulatedService& service) const;
  bool Fail(uint32_t error);
  platform::ScHandle FailOpen(uint32_t error);

  FakeClock& clock_;
  std::map<std::string, SimulatedService> services_;
  std::map<platform::ScHandle, std::string> handles_;  // "" for a manager handle
  platform::ScHandle nextHandle_ = 0x100;
  uint32_t lastError_ = 0;
  int badCloses_ = 0;
};

}  // namespace testsupport
