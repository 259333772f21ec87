// How a systemd unit reads as a service status, without systemd: the state
// table, the exit codes, the synthetic check point and the error codes.

#include "platform/SystemdUnitStatus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

using namespace platform;

namespace {

// Microseconds per second; unit timestamps and timeouts are in microseconds, as the 999'999 case
// below relies on.
constexpr uint64_t kSecond = 1'000'000;

struct StateCase {
  const char* activeState;
  const char* jobType;
  uint32_t state;
};

// gtest uses this to print a row in failure messages instead of dumping its bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.activeState << " + job '" << c.jobType << "'"; }

class SystemdState : public testing::TestWithParam<StateCase> {};

TEST_P(SystemdState, FollowsTheUnitsStateAndItsPendingJob) {
  EXPECT_EQ(CurrentStateOf(GetParam().activeState, GetParam().jobType), GetParam().state)
      << GetParam().activeState << " + job '" << GetParam().jobType << "'";
}

// A pending stop turns active or refreshing into stop pending, and a pending start, restart or
// reload-or-start turns inactive or failed into start pending. Activating and deactivating keep
// their own pending state whatever job is queued, and an active unit with a restart job still
// reads running.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemdState,
    testing::Values(StateCase{"inactive", "", kServiceStopped}, StateCase{"failed", "", kServiceStopped},
                    StateCase{"inactive", "stop", kServiceStopped},
                    // A start queued behind another unit is already under way.
                    StateCase{"inactive", "start", kServiceStartPending},
                    StateCase{"failed", "restart", kServiceStartPending},
                    StateCase{"inactive", "reload-or-start", kServiceStartPending},
                    StateCase{"activating", "", kServiceStartPending},
                    StateCase{"activating", "stop", kServiceStartPending},
                    StateCase{"deactivating", "", kServiceStopPending},
                    StateCase{"deactivating", "start", kServiceStopPending},
                    // Right after the stop was sent the unit often still reads active.
                    StateCase{"active", "stop", kServiceStopPending}, StateCase{"active", "", kServiceRunning},
                    StateCase{"active", "restart", kServiceRunning}, StateCase{"reloading", "", kServiceRunning},
                    StateCase{"refreshing", "", kServiceRunning}, StateCase{"refreshing", "stop", kServiceStopPending}));

// Both timeouts are 90 s, so that no test reaches a freeze unless it sets a shorter timeout
// itself.
UnitSnapshot Unit(const char* activeState, const char* result = "success", int32_t status = 0) {
  UnitSnapshot unit;
  unit.ActiveState = activeState;
  unit.Result = result;
  unit.ExecMainStatus = status;
  unit.TimeoutStartUSec = 90 * kSecond;
  unit.TimeoutStopUSec = 90 * kSecond;
  return unit;
}

struct ExitCase {
  const char* result;
  int32_t execMainStatus;
  uint32_t exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.result << " " << c.execMainStatus; }

class SystemdExitCode : public testing::TestWithParam<ExitCase> {};

TEST_P(SystemdExitCode, TellsWhyTheServiceEnded) {
  // The second argument is the current time and the third the time of the opening; both are 10 s
  // here, so only the exit code matters.
  const ServiceStatusRecord status =
      MapUnitStatus(Unit("failed", GetParam().result, GetParam().execMainStatus), 10 * kSecond, 10 * kSecond);
  EXPECT_EQ(status.Win32ExitCode, GetParam().exitCode) << GetParam().result;
}

// A nonzero exit status passes through as it is; an exit-code result with status 0 gives 1066, a
// timeout gives 1053, and signal, core-dump, start-limit-hit and oom-kill all give 1067.
INSTANTIATE_TEST_SUITE_P(Table, SystemdExitCode,
                         testing::Values(ExitCase{"success", 0, 0},
                                         // The program's own exit status, which the administrator can look up.
                                         ExitCase{"exit-code", 3, 3}, ExitCase{"exit-code", 0, 1066},
                                         ExitCase{"timeout", 0, 1053}, ExitCase{"signal", 0, 1067},
                                         ExitCase{"core-dump", 0, 1067}, ExitCase{"start-limit-hit", 0, 1067},
                                         ExitCase{"oom-kill", 0, 1067}));

TEST(SystemdStatus, HintsOneSecondWhileAnythingIsUnderWayAndNothingWhenStopped) {
  // Only a stopped unit has no wait hint; activating, deactivating and even a steady active unit
  // each ask for a 1000 ms poll.
  EXPECT_EQ(MapUnitStatus(Unit("inactive"), kSecond, 0).WaitHint, 0u);
  for (const char* state : {"activating", "deactivating", "active"})
    EXPECT_EQ(MapUnitStatus(Unit(state), kSecond, 0).WaitHint, 1000u) << state;
}

// The check point counts whole seconds since the opening plus one: 1 at the opening, still 1 at
// 999,999 µs, and 4 at three seconds.
TEST(SystemdStatus, AdvancesTheCheckPointEverySecondInEveryState) {
  for (const char* state : {"inactive", "activating", "deactivating", "active"}) {
    const uint64_t opened = 500 * kSecond;
    EXPECT_EQ(MapUnitStatus(Unit(state), opened, opened).CheckPoint, 1u) << state;
    EXPECT_EQ(MapUnitStatus(Unit(state), opened + 999'999, opened).CheckPoint, 1u) << state;
    EXPECT_EQ(MapUnitStatus(Unit(state), opened + 3 * kSecond, opened).CheckPoint, 4u) << state;
  }
}

TEST(SystemdStatus, FreezesTheCheckPointOnlyPastSystemdsOwnTimeOutAndGrace) {
  UnitSnapshot unit = Unit("activating");
  unit.TimeoutStartUSec = 3 * kSecond;
  const uint64_t opened = 100 * kSecond;
  // The state change comes a second after the opening, so the timeout is counted from there.
  unit.StateChangeTimestampMonotonic = opened + kSecond;  // the start began a second after the opening
  // Deadline: 1 + 3 + 5 s after the opening.
  EXPECT_EQ(MapUnitStatus(unit, opened + 9 * kSecond, opened).CheckPoint, 10u);
  EXPECT_EQ(MapUnitStatus(unit, opened + 30 * kSecond, opened).CheckPoint, 10u);

  unit.ActiveState = "deactivating";
  unit.TimeoutStopUSec = 10 * kSecond;
  // A deactivating unit uses TimeoutStopUSec instead: 1 + 10 + 5 = 16 s, so the check point stops
  // at 17.
  EXPECT_EQ(MapUnitStatus(unit, opened + 30 * kSecond, opened).CheckPoint, 17u);
}

TEST(SystemdStatus, NeverFreezesAServiceWithoutATimeOut) {
  // Both 0 and the largest value count as no timeout, so the check point keeps growing: at 3600 s
  // it is 3601.
  for (const uint64_t timeout : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) {
    UnitSnapshot unit = Unit("activating");
    unit.TimeoutStartUSec = timeout;
    unit.StateChangeTimestampMonotonic = 1;
    EXPECT_EQ(MapUnitStatus(unit, 3600 * kSecond, 0).CheckPoint, 3601u);
  }
}

TEST(SystemdStatus, CountsTheTimeOutFromTheOpeningWhenTheStateChangeTimeIsUnknownOrAhead) {
  UnitSnapshot unit = Unit("activating");
  unit.TimeoutStartUSec = 2 * kSecond;
  const uint64_t opened = 50 * kSecond;
  // A state change at 0, or one later than the opening, is not used; the deadline becomes opened +
  // 2 + 5 = 7 s, so the check point freezes at 8.
  for (const uint64_t changed : {uint64_t{0}, opened + 1000 * kSecond}) {
    unit.StateChangeTimestampMonotonic = changed;
    EXPECT_EQ(MapUnitStatus(unit, opened + 60 * kSecond, opened).CheckPoint, 8u);
  }
}

TEST(SystemdStatus, KeepsTheCheckPointAtOneForAStartStuckLongBeforeTheOpening) {
  UnitSnapshot unit = Unit("activating");
  unit.TimeoutStartUSec = 2 * kSecond;
  unit.StateChangeTimestampMonotonic = kSecond;
  // The deadline, 1 + 2 + 5 = 8 s, passed long before the opening at 500 s, so the check point
  // never gets past 1, at 600 s or at 700 s.
  EXPECT_EQ(MapUnitStatus(unit, 600 * kSecond, 500 * kSecond).CheckPoint, 1u);
  EXPECT_EQ(MapUnitStatus(unit, 700 * kSecond, 500 * kSecond).CheckPoint, 1u);
}

TEST(SystemdStatus, ReportsTheMainProcessAndAcceptsStopOnlyWhenRunning) {
  UnitSnapshot unit = Unit("active");
  unit.MainPID = 4242;
  const ServiceStatusRecord running = MapUnitStatus(unit, kSecond, 0);
  EXPECT_EQ(running.ProcessId, 4242u);
  // Stop is accepted only while the unit is active; the inactive check below expects no controls.
  EXPECT_EQ(running.ControlsAccepted, kServiceAcceptStop);
  EXPECT_EQ(running.ServiceType, kServiceWin32OwnProcess);
  EXPECT_EQ(MapUnitStatus(Unit("inactive"), kSecond, 0).ControlsAccepted, 0u);
}

struct ErrorCase {
  const char* name;
  int result;
  uint32_t code;
};

// A null name is printed as "no name", because streaming a null char pointer is undefined.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << (c.name ? c.name : "no name") << " " << c.result; }

class SystemdError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SystemdError, MapsToTheWindowsCodeAdministratorsKnow) {
  // A constant error, as sd-bus hands one back; nothing to free.
  const sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(GetParam().name, GetParam().name ? "message" : nullptr);
  EXPECT_EQ(WindowsErrorFromBus(&error, GetParam().result), GetParam().code)
      << (GetParam().name ? GetParam().name : "no name") << " / " << GetParam().result;
}

// A D-Bus error name is matched first. Without a name, EPERM and EACCES give 5, and any other
// errno is added to 0x20000000. The NoReply name is not in the table, so it falls back on its
// errno as well.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemdError,
    testing::Values(ErrorCase{"org.freedesktop.DBus.Error.AccessDenied", -EACCES, 5},
                    ErrorCase{"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", -EBADR, 5},
                    ErrorCase{"org.freedesktop.systemd1.NoSuchUnit", -ENOENT, 1060},
                    ErrorCase{"org.freedesktop.systemd1.UnitMasked", -ESHUTDOWN, 1058},
                    ErrorCase{"org.freedesktop.DBus.Error.ServiceUnknown", -EHOSTUNREACH, 1065},
                    ErrorCase{nullptr, -EPERM, 5}, ErrorCase{nullptr, -EACCES, 5},
                    // Anything else keeps its errno, marked so it cannot pass for a Windows code.
                    ErrorCase{nullptr, -ETIMEDOUT, 0x20000000u + ETIMEDOUT},
                    ErrorCase{"org.freedesktop.DBus.Error.NoReply", -ETIMEDOUT, 0x20000000u + ETIMEDOUT}));

TEST(SystemdUnitName, AppendsTheServiceSuffixOnlyToABareName) {
  // A bare name gets .service appended; a name that already ends in .service or .socket is left as
  // it is.
  EXPECT_EQ(UnitNameOf("Velmora_RIZudeve"), "Velmora_RIZudeve.service");
  EXPECT_EQ(UnitNameOf("wls-dep.service"), "wls-dep.service");
  EXPECT_EQ(UnitNameOf("worklist.socket"), "worklist.socket");
}

// ------------------------------------------------- the dependents' buffer

TEST(DependentServicesBuffer, TellsTheSizeFirstThenFillsEntriesAndNames) {
  const std::vector<DependentService> dependents = {{"wls-dep.service", "Dependent", {}},
                                                    {"wls-bound.service", "Bound", {}}};
  // count is preset to 7 to show that the size call resets it to 0.
  uint32_t needed = 0, count = 7, error = 0;
  EXPECT_FALSE(PackDependentServices(dependents, nullptr, 0, needed, count, error));
  EXPECT_EQ(error, kErrorMoreData);
  EXPECT_EQ(count, 0u);
  // Two entries, then each name with its terminating zero: 15+1, 9+1, 17+1 and 5+1 bytes, in that
  // order.
  EXPECT_EQ(needed, 2 * sizeof(EnumServiceStatus) + 16 + 10 + 18 + 6);

  // Even one byte short still fails with kErrorMoreData and nothing partial is accepted.
  std::vector<unsigned char> tooSmall(needed - 1);
  EXPECT_FALSE(PackDependentServices(dependents, tooSmall.data(), needed - 1, needed, count, error));
  EXPECT_EQ(error, kErrorMoreData);

  // The entries hold pointers: the buffer must be aligned as malloc aligns.
  std::vector<EnumServiceStatus> storage(needed / sizeof(EnumServiceStatus) + 1);
  ASSERT_TRUE(PackDependentServices(dependents, storage.data(), needed, needed, count, error));
  ASSERT_EQ(count, 2u);
  // One past the last byte of needed; every name pointer has to fall before it.
  const auto* end = reinterpret_cast<const char*>(storage.data()) + needed;
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(storage[i].ServiceName, dependents[i].Name.c_str());
    EXPECT_STREQ(storage[i].DisplayName, dependents[i].DisplayName.c_str());
    EXPECT_LT(storage[i].DisplayName, end);  // the names lie inside the buffer
  }
}

TEST(DependentServicesBuffer, SucceedsAtOnceWhenThereAreNoDependents) {
  // Preset to 9 so the test shows that both values are cleared; with no dependents a null buffer
  // succeeds, and kErrorMoreData is not raised.
  uint32_t needed = 9, count = 9, error = 0;
  EXPECT_TRUE(PackDependentServices({}, nullptr, 0, needed, count, error));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
}

}  // namespace
