#include "platform/SystemdUnitStatus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {
namespace {

constexpr uint32_t kCustomerErrorBit = 0x20000000;

bool Is(const std::string& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&value](const char* name) { return value == name; });
}

bool IsErrorNamed(const sd_bus_error* error, const char* name) {
  return error != nullptr && error->name != nullptr && std::strcmp(error->name, name) == 0;
}

uint32_t ExitCodeOf(const UnitSnapshot& unit) {
  if (!unit.IsService || unit.Result == "success") return 0;
  // The program's own exit status tells the administrator more than "the
  // service failed with a code of its own"; 0 would hide the failure.
  if (unit.Result == "exit-code")
    return unit.ExecMainStatus != 0 ? static_cast<uint32_t>(unit.ExecMainStatus) : kErrorServiceSpecificError;
  if (unit.Result == "timeout") return kErrorServiceRequestTimeout;
  return kErrorProcessAborted;
}

uint32_t CheckPointOf(const UnitSnapshot& unit, uint64_t nowUsec, uint64_t openedUsec) {
  uint64_t until = nowUsec;
  const bool starting = unit.ActiveState == "activating";
  const bool stopping = unit.ActiveState == "deactivating";
  const uint64_t timeout = starting ? unit.TimeoutStartUSec : stopping ? unit.TimeoutStopUSec : 0;
  // An infinite or absent time-out never freezes: such a service is waited for
  // as long as systemd waits for it.
  if ((starting || stopping) && timeout != 0 && timeout != std::numeric_limits<uint64_t>::max()) {
    const uint64_t since = unit.StateChangeTimestampMonotonic != 0 && unit.StateChangeTimestampMonotonic <= nowUsec
                               ? unit.StateChangeTimestampMonotonic
                               : openedUsec;
    const uint64_t deadline = since + timeout + kCheckPointGraceUsec;
    until = std::min(until, deadline);
  }
  const uint64_t seconds = until > openedUsec ? (until - openedUsec) / 1'000'000 : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(1 + seconds, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

uint32_t CurrentStateOf(const std::string& activeState, const std::string& jobType) {
  if (activeState == "inactive" || activeState == "failed") {
    // A start queued behind other jobs is already a start in progress.
    return Is(jobType, {"start", "restart", "reload-or-start"}) ? kServiceStartPending : kServiceStopped;
  }
  if (activeState == "activating") return kServiceStartPending;
  if (activeState == "deactivating") return kServiceStopPending;
  // "active", "reloading" and whatever later versions add: running, unless a
  // stop is already on its way.
  return jobType == "stop" ? kServiceStopPending : kServiceRunning;
}

ServiceStatusRecord MapUnitStatus(const UnitSnapshot& unit, uint64_t nowUsec, uint64_t openedUsec) {
  ServiceStatusRecord status;
  status.ServiceType = kServiceWin32OwnProcess;
  status.CurrentState = CurrentStateOf(unit.ActiveState, unit.JobType);
  status.ControlsAccepted = status.CurrentState == kServiceRunning ? kServiceAcceptStop : 0;
  status.Win32ExitCode = ExitCodeOf(unit);
  status.ServiceSpecificExitCode =
      unit.IsService && unit.Result == "exit-code" ? static_cast<uint32_t>(unit.ExecMainStatus) : 0;
  status.CheckPoint = CheckPointOf(unit, nowUsec, openedUsec);
  // Never 0 while anything is under way: the waits that sleep the raw hint
  // would spin and log once per query.
  status.WaitHint = status.CurrentState == kServiceStopped ? 0 : kSystemdWaitHintMs;
  status.ProcessId = unit.MainPID;
  return status;
}

uint32_t WindowsErrorFromBus(const sd_bus_error* error, int result) {
  if (IsErrorNamed(error, "org.freedesktop.DBus.Error.AccessDenied") ||
      IsErrorNamed(error, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
    return kErrorAccessDenied;
  if (IsErrorNamed(error, "org.freedesktop.systemd1.NoSuchUnit")) return kErrorServiceDoesNotExist;
  if (IsErrorNamed(error, "org.freedesktop.systemd1.UnitMasked")) return kErrorServiceDisabled;
  if (IsErrorNamed(error, "org.freedesktop.DBus.Error.ServiceUnknown") ||
      IsErrorNamed(error, "org.freedesktop.DBus.Error.NameHasNoOwner"))
    return kErrorDatabaseDoesNotExist;
  if (result == -EACCES || result == -EPERM) return kErrorAccessDenied;
  const int code = result < 0 ? -result : EIO;
  return kCustomerErrorBit + static_cast<uint32_t>(code);
}

std::string UnitNameOf(const std::string& serviceName) {
  if (serviceName.find('.') != std::string::npos) return serviceName;
  return serviceName + ".service";
}

}  // namespace platform
