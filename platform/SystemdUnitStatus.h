#pragma once
// How a systemd unit's state reads as a service status record, and how a
// bus error reads as a Windows error code. Pure functions, so that every
// row of the mapping is tested without systemd.

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "platform/ServiceManager.h"

namespace platform {

// One consistent reading of a unit: its Unit properties from one reply, the
// type of its pending job, and the service properties that explain an end.
struct UnitSnapshot {
  std::string ActiveState;              // "inactive", "activating", "active", ...
  std::string SubState;
  std::string JobType;                  // empty when no job is pending
  std::string Description;
  uint64_t StateChangeTimestampMonotonic = 0;  // microseconds, CLOCK_MONOTONIC
  bool IsService = true;                // the Service properties below apply
  std::string Result = "success";
  int32_t ExecMainStatus = 0;
  uint64_t TimeoutStartUSec = 0;
  uint64_t TimeoutStopUSec = 0;
  uint32_t MainPID = 0;
};

// Extra time granted past systemd's own start or stop time-out before the
// check point stops advancing: systemd acts on its time-out, then we see it.
inline constexpr uint64_t kCheckPointGraceUsec = 5'000'000;
// The wait hint of every state but stopped: one poll a second.
inline constexpr uint32_t kSystemdWaitHintMs = 1000;

uint32_t CurrentStateOf(const std::string& activeState, const std::string& jobType);

// nowUsec and openedUsec are CLOCK_MONOTONIC microseconds: now, and when the
// service handle was opened. The check point is 1 + whole seconds since the
// opening, in every state, so that a status one poll later always shows
// progress; it freezes only once a start or stop has run past systemd's own
// time-out plus the grace.
ServiceStatusRecord MapUnitStatus(const UnitSnapshot& unit, uint64_t nowUsec, uint64_t openedUsec);

// The Windows error code for a failed bus call: error may be null or unset,
// result is the call's negative errno.
uint32_t WindowsErrorFromBus(const sd_bus_error* error, int result);

// The unit that stands for a service: the name itself when it has a type
// suffix, otherwise name + ".service".
std::string UnitNameOf(const std::string& serviceName);

}  // namespace platform
