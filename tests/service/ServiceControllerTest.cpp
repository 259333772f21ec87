// StopSvc, StartSvc and StopDependentServices against a simulated service
// manager on a fake clock: every wait and budget runs in microseconds.

#include "service/ServiceController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedServiceManager.h"

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testsupport::FakeClock;
using testsupport::kForever;
using testsupport::LogCapture;
using testsupport::SimulatedServiceManager;

namespace {

// The service every case works on, apart from the dependents some cases add.
constexpr char kName[] = "Velmora_RIZudeve";

// times copies of value, for comparing a long run of equal sleeps in one check.
std::vector<uint32_t> Repeat(uint32_t value, size_t times) { return std::vector<uint32_t>(times, value); }

class ServiceControllerTest : public testing::Test {
 protected:
  // The fake clock's tick count starts at 5000 unless a case picks another, as the budget cases do
  // to cross the wrap of the tick count.
  explicit ServiceControllerTest(uint32_t startTick = 5000) : clock(startTick) {}

  void TearDown() override {
    // Every path closes what it opened, and nothing else.
    EXPECT_EQ(scm.OpenHandles(), 0);
    EXPECT_EQ(scm.BadCloses(), 0);
  }

  // Adds the service already running; Add alone leaves it stopped, which the stopped-service cases
  // rely on.
  testsupport::SimulatedService& Running(const std::string& name = kName) {
    auto& service = scm.Add(name);
    service.state = platform::kServiceRunning;
    return service;
  }

  std::vector<std::string> Log() const { return log.Messages(); }

  FakeClock clock;
  SimulatedServiceManager scm{clock};
  LogCapture log;
  // Declared after clock and scm, so both exist when the controller is built on them.
  ServiceController controller{scm, clock};
};

// ------------------------------------------- the first call that fails

enum class Operation { Stop, Start };
// Which step fails: opening the manager, opening a service that is not there, opening one that
// refuses access, or the first status query.
enum class Failing { Manager, MissingService, RefusedService, FirstQuery };

struct FirstFailureCase {
  const char* name;
  Operation operation;
  Failing failing;
  ServiceOutcome outcome;
  const char* line;
};

void PrintTo(const FirstFailureCase& c, std::ostream* os) { *os << c.name; }

class FirstFailure : public ServiceControllerTest, public testing::WithParamInterface<FirstFailureCase> {};

// Every first failure ends the call before any stop or start control is sent, and leaves exactly
// one log line.
TEST_P(FirstFailure, DecidesTheOutcomeAndLogsOneLine) {
  const FirstFailureCase& c = GetParam();
  switch (c.failing) {
    case Failing::Manager:
      Running();
      // The manager fails even though the service exists, so only the manager's error is logged.
      scm.managerError = platform::kErrorDatabaseDoesNotExist;
      break;
    case Failing::MissingService:
      break;
    case Failing::RefusedService:
      Running().openError = platform::kErrorAccessDenied;
      break;
    case Failing::FirstQuery:
      // 0 makes the very first status query fail.
      Running().queriesBeforeFailure = 0;
      break;
  }
  const ServiceOutcome outcome = c.operation == Operation::Stop ? controller.StopSvc(kName) : controller.StartSvc(kName);
  // In the table, StopSvc gives -1 when the manager cannot be opened or its first query fails, and
  // 1 when the service cannot be opened; each logged number is the error the simulated manager was
  // given.
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_THAT(Log(), ElementsAre(c.line));
  EXPECT_THAT(scm.Calls("Stop"), IsEmpty());
  EXPECT_THAT(scm.Calls("Start"), IsEmpty());
}

// StartSvc's failed first query counts as a service it could not open: the
// restart then says "does not exists".
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstFailure,
    testing::Values(
        FirstFailureCase{"StopWithoutManager", Operation::Stop, Failing::Manager, -1,
                         "ERROR, StopSvc, OpenSCManager failed 1065"},
        FirstFailureCase{"StopOfAMissingService", Operation::Stop, Failing::MissingService, 1,
                         "ERROR, StopSvc, OpenService failed 1060"},
        FirstFailureCase{"StopRefusedAccess", Operation::Stop, Failing::RefusedService, 1,
                         "ERROR, StopSvc, OpenService failed 5"},
        FirstFailureCase{"StopWhoseFirstQueryFails", Operation::Stop, Failing::FirstQuery, -1,
                         "ERROR, StopSvc, QueryServiceStatusEx failed 5"},
        FirstFailureCase{"StartWithoutManager", Operation::Start, Failing::Manager, -1,
                         "ERROR, OpenSCManager failed 1065"},
        FirstFailureCase{"StartOfAMissingService", Operation::Start, Failing::MissingService, 1,
                         "ERROR, OpenService failed 1060"},
        FirstFailureCase{"StartRefusedAccess", Operation::Start, Failing::RefusedService, 1,
                         "ERROR, OpenService failed 5"},
        FirstFailureCase{"StartWhoseFirstQueryFails", Operation::Start, Failing::FirstQuery, 1,
                         "ERROR, QueryServiceStatusEx failed 5"}),
    testsupport::CaseName());

// ---------------------------------------------------------------- StopSvc

using StopSvc = ServiceControllerTest;

// 2 means there is nothing to do: no stop is sent and no sleep is taken.
TEST_F(StopSvc, ReturnsTwoAndSendsNothingForAStoppedService) {
  scm.Add(kName);
  EXPECT_EQ(controller.StopSvc(kName), 2);
  EXPECT_THAT(Log(), ElementsAre("WARNING, StopSvc, Service is already stopped."));
  EXPECT_THAT(scm.Calls("Stop"), IsEmpty());
  EXPECT_THAT(clock.sleeps, IsEmpty());
}

// With the default hint each pause is 1000 ms, so a 3000 ms stop takes three polls, each logging
// the pending state, before the success line.
TEST_F(StopSvc, StopsARunningServiceSleepingItsWaitHintBetweenQueries) {
  Running().stopTakesMs = 3000;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000));
  EXPECT_THAT(Log(), ElementsAre("INFO, StopSvc, dwCurrentState: 3", "INFO, StopSvc, dwCurrentState: 3",
                                 "INFO, StopSvc, dwCurrentState: 3", "INFO, StopSvc, Service stopped successfully"));
  EXPECT_EQ(scm.Service(kName).state, platform::kServiceStopped);
}

// The manager is opened with 0xF003F and the service with 0x2C; any change in the rights asked for
// shows up here.
TEST_F(StopSvc, AsksForStopQueryAndEnumerateRightsOnly) {
  Running();
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Open"), ElementsAre("OpenManager 0xF003F", "OpenService Velmora_RIZudeve 0x2C"));
}

// A stop that has already finished when the control returns needs no poll, so there is no pause
// and no state line.
TEST_F(StopSvc, LogsNoWaitWhenTheStopControlFindsTheServiceStoppedAlready) {
  Running().stopTakesMs = 0;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, IsEmpty());
  EXPECT_THAT(Log(), ElementsAre("INFO, StopSvc, Service stopped successfully"));
}

// A stop already under way is waited on without sending another. It logs its own "stop pending"
// lines, and its success line ends with a full stop, unlike the own-stop path.
TEST_F(StopSvc, WaitsForAStopAlreadyUnderWayInsteadOfSendingAnother) {
  scm.Add(kName);
  scm.BeginStopPending(kName, 2500);
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000));
  EXPECT_THAT(Log(), ElementsAre("INFO, StopSvc, Service stop pending...", "INFO, StopSvc, Service stop pending...",
                                 "INFO, StopSvc, Service stop pending...",
                                 "INFO, StopSvc, Service stopped successfully."));
  EXPECT_THAT(scm.Calls("Stop"), IsEmpty());
}

// A start that never finishes does not block the stop: the control is sent anyway.
TEST_F(StopSvc, StopsAServiceThatIsStillStarting) {
  scm.Add(kName).stopTakesMs = 1000;
  scm.BeginStartPending(kName, kForever);
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Stop"), ElementsAre("Stop Velmora_RIZudeve"));
}

// queriesBeforeFailure 1: the first query sees the pending stop, the second fails and ends the
// wait with -1.
TEST_F(StopSvc, ReturnsMinusOneWhenAQueryFailsWhileWaitingForAPendingStop) {
  scm.Add(kName).queriesBeforeFailure = 1;
  scm.BeginStopPending(kName, kForever);
  EXPECT_EQ(controller.StopSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("INFO, StopSvc, Service stop pending...",
                                 "ERROR, StopSvc, QueryServiceStatusEx failed 5"));
}

// Two queries succeed and the third fails: two state lines, then the error.
TEST_F(StopSvc, ReturnsMinusOneWhenAQueryFailsWhileWaitingForItsOwnStop) {
  auto& service = Running();
  service.stopTakesMs = 5000;
  service.queriesBeforeFailure = 2;
  EXPECT_EQ(controller.StopSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("INFO, StopSvc, dwCurrentState: 3", "INFO, StopSvc, dwCurrentState: 3",
                                 "ERROR, StopSvc, QueryServiceStatusEx failed 5"));
}

// A refused stop control ends with -1 and logs the refusal's code.
TEST_F(StopSvc, ReturnsMinusOneWhenTheStopControlFails) {
  Running().stopError = platform::kErrorAccessDenied;
  EXPECT_EQ(controller.StopSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("ERROR, StopSvc, ControlService failed 5"));
}

// With a hint of 0 the wait sleeps 0 ms each time, so time passes only through the 10 ms each
// query costs: a 300 ms stop takes 30 polls.
TEST_F(StopSvc, PollsWithoutPauseWhenTheWaitHintIsZero) {
  auto& service = Running();
  service.pendingHint = 0;
  service.stopTakesMs = 300;
  scm.queryCostMs = 10;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, Each(0u));
  EXPECT_EQ(clock.sleeps.size(), 30u);
}

// Hint 0 and 100 ms per query: the wait gives up at the first check more than 90000 ms in, which
// the clock shows as 90100 ms past the start tick of 5000.
TEST_F(StopSvc, GivesUpAfterNinetySecondsWhenAZeroHintServiceNeverStops) {
  auto& service = Running();
  service.pendingHint = 0;
  service.stopTakesMs = kForever;
  scm.queryCostMs = 100;
  EXPECT_EQ(controller.StopSvc(kName), -1);
  EXPECT_THAT(clock.sleeps, Each(0u));
  EXPECT_EQ(Log().back(), "ERROR, StopSvc, Wait timed out");
  EXPECT_EQ(clock.TickCount() - 5000, 90100u);
}

// The own-stop wait sleeps the hint itself, 5000 ms, not the clamped tenth that the pending waits
// use; three sleeps cover the 12000 ms stop.
TEST_F(StopSvc, SleepsTheRawWaitHintInItsOwnWait) {
  auto& service = Running();
  service.pendingHint = 5000;
  service.stopTakesMs = 12000;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, ElementsAre(5000, 5000, 5000));
}

// A hint longer than the 90 s must not hold the panel for as long as the
// service claims: the wait ends one poll past the limit.
TEST_F(StopSvc, NeverSleepsFarPastItsBudgetWhateverHintTheServiceReports) {
  auto& service = Running();
  service.pendingHint = 200000;
  service.stopTakesMs = kForever;
  EXPECT_EQ(controller.StopSvc(kName), -1);
  // The 200000 ms hint is cut to a single 91000 ms sleep, and the service still running then gives
  // -1.
  EXPECT_THAT(clock.sleeps, ElementsAre(91000));
  EXPECT_EQ(Log().back(), "ERROR, StopSvc, Wait timed out");
}

// Even 0xFFFFFFFF as a hint yields a single 91000 ms sleep, after which the 60000 ms stop is seen
// to be over and the call succeeds.
TEST_F(StopSvc, StillStopsAServiceWhoseHugeHintOutlastsItsRealStop) {
  auto& service = Running();
  service.pendingHint = 0xFFFFFFFF;
  service.stopTakesMs = 60000;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, ElementsAre(91000));
}

// ------------------------------------------------- the strict 90 s budget

enum class Wait { ForPendingStop, ForOwnStop, ForDependent };

// A budget case: which wait is measured, how long the stop takes, the tick count at the start, and
// the expected result and last log line.
struct BudgetCase {
  const char* name;
  Wait wait;
  uint32_t stopTakesMs;
  uint32_t startTick;
  ServiceOutcome outcome;
  const char* lastLine;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class StopSvcBudget : public ServiceControllerTest, public testing::WithParamInterface<BudgetCase> {
 protected:
  // GetParam is already usable in the fixture's constructor, so the clock's start tick comes from
  // the case.
  StopSvcBudget() : ServiceControllerTest(GetParam().startTick) {}
};

// With a start tick of 0xFFFF0000 the tick count wraps during the wait; the wrap cases expect the
// same results as from tick 0, so elapsed time must be measured across the wrap.
TEST_P(StopSvcBudget, EndsOnlyWhenMoreThanNinetySecondsHavePassed) {
  const BudgetCase& c = GetParam();
  switch (c.wait) {
    case Wait::ForPendingStop:
      scm.Add(kName);
      scm.BeginStopPending(kName, c.stopTakesMs);
      break;
    case Wait::ForOwnStop:
      Running().stopTakesMs = c.stopTakesMs;
      break;
    case Wait::ForDependent:
      // The first Running adds the main service with its one dependent, the second adds that
      // dependent.
      Running().dependents = {"WlsDependent"};
      Running("WlsDependent").stopTakesMs = c.stopTakesMs;
      break;
  }
  EXPECT_EQ(controller.StopSvc(kName), c.outcome);
  EXPECT_EQ(Log().back(), c.lastLine);
  // The dependent's wait has its own budget. Past it, StopDependentServices logs its time-out, but
  // StopSvc still sends the service's stop and, as the table shows, returns 0.
  if (c.wait == Wait::ForDependent) {
    // Whatever became of the dependent, the service's own stop went out.
    EXPECT_THAT(scm.Calls("Stop"), ElementsAre("Stop WlsDependent", "Stop Velmora_RIZudeve"));
    const std::vector<std::string> lines = Log();
    // More than 91000 ms is too late for the dependent; at exactly 91000 the poll at that tick
    // still sees it stopped.
    const bool timedOut = c.stopTakesMs > 91000;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ERROR, StopDependentServices, timed out"), timedOut ? 1 : 0);
  }
}

// Polls fall at 1000, 2000, ... 90000 ms: the one at exactly 90000 is not yet
// a time-out, so a stop seen at 91000 still counts.
INSTANTIATE_TEST_SUITE_P(
    Boundary, StopSvcBudget,
    testing::Values(
        BudgetCase{"PendingStopSeenAtTheFirstPollPastTheLimit", Wait::ForPendingStop, 91000, 0, 0,
                   "INFO, StopSvc, Service stopped successfully."},
        BudgetCase{"PendingStopOneMillisecondTooLate", Wait::ForPendingStop, 91001, 0, -1,
                   "ERROR, StopSvc, Service stop timed out."},
        BudgetCase{"OwnStopSeenAtTheFirstPollPastTheLimit", Wait::ForOwnStop, 91000, 0, 0,
                   "INFO, StopSvc, Service stopped successfully"},
        BudgetCase{"OwnStopOneMillisecondTooLate", Wait::ForOwnStop, 91001, 0, -1, "ERROR, StopSvc, Wait timed out"},
        BudgetCase{"OwnStopAcrossTheTickCountsWrap", Wait::ForOwnStop, 91000, 0xFFFF0000u, 0,
                   "INFO, StopSvc, Service stopped successfully"},
        BudgetCase{"OwnStopTooLateAcrossTheTickCountsWrap", Wait::ForOwnStop, 91001, 0xFFFF0000u, -1,
                   "ERROR, StopSvc, Wait timed out"},
        BudgetCase{"DependentSeenAtTheFirstPollPastTheLimit", Wait::ForDependent, 91000, 0, 0,
                   "INFO, StopSvc, Service stopped successfully"},
        BudgetCase{"DependentOneMillisecondTooLate", Wait::ForDependent, 91001, 0, 0,
                   "INFO, StopSvc, Service stopped successfully"}),
    testsupport::CaseName());

// ---------------------------------------------------- StopDependentServices

using StopDependentServices = ServiceControllerTest;

// Only running dependents are stopped, in the order the manager lists them and before the service,
// and the idle one is never opened. Dependents are opened with 0x24, not the service's 0x2C.
TEST_F(StopDependentServices, StopsTheActiveDependentsInTheManagersOrderBeforeTheService) {
  Running().dependents = {"WlsFirst", "WlsIdle", "WlsSecond"};
  Running("WlsFirst").stopTakesMs = 2000;
  scm.Add("WlsIdle");
  Running("WlsSecond");
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Stop"), ElementsAre("Stop WlsFirst", "Stop WlsSecond", "Stop Velmora_RIZudeve"));
  EXPECT_THAT(scm.Calls("OpenService Wls"), ElementsAre("OpenService WlsFirst 0x24", "OpenService WlsSecond 0x24"));
  EXPECT_EQ(scm.Service("WlsFirst").state, platform::kServiceStopped);
  EXPECT_EQ(scm.Service("WlsSecond").state, platform::kServiceStopped);
}

// The first enumeration passes a zero-size buffer to learn the size, and the second asks for
// exactly that: one status record plus the name and display name with their terminators, as the
// simulated manager counts them.
TEST_F(StopDependentServices, AsksFirstWithAnEmptyBufferThenWithTheSizeTheManagerNamed) {
  Running().dependents = {"WlsFirst"};
  Running("WlsFirst");
  EXPECT_EQ(controller.StopSvc(kName), 0);
  const auto enumerations = scm.Calls("Enum");
  ASSERT_EQ(enumerations.size(), 2u);
  EXPECT_EQ(enumerations[0], "Enum Velmora_RIZudeve 0");
  const size_t needed = sizeof(platform::EnumServiceStatus) + sizeof("WlsFirst") + sizeof("WlsFirst (display)");
  EXPECT_EQ(enumerations[1], "Enum Velmora_RIZudeve " + std::to_string(needed));
}

// When no dependent is active, the first enumeration is also the last, and nothing about
// dependents is logged.
TEST_F(StopDependentServices, EnumeratesOnceWhenThereAreNoActiveDependents) {
  Running().dependents = {"WlsIdle"};
  scm.Add("WlsIdle");
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Enum"), ElementsAre("Enum Velmora_RIZudeve 0"));
  EXPECT_THAT(Log(), Not(Contains(testing::HasSubstr("StopDependentServices"))));
}

// A dependent that cannot be opened ends the whole dependent pass, so WlsSecond keeps running, yet
// the service itself is still stopped.
TEST_F(StopDependentServices, GivesUpOnADependentThatCannotBeOpenedButTheServiceIsStillStopped) {
  Running().dependents = {"WlsLocked", "WlsSecond"};
  Running("WlsLocked").openError = platform::kErrorAccessDenied;
  Running("WlsSecond");
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(Log(), ElementsAre("ERROR, StopDependentServices, no dependencies",
                                 "INFO, StopSvc, Service stopped successfully"));
  EXPECT_THAT(scm.Calls("Stop"), ElementsAre("Stop Velmora_RIZudeve"));
  EXPECT_EQ(scm.Service("WlsSecond").state, platform::kServiceRunning);
}

// One way to make the dependent fail, and the single line then expected.
struct DependentFailure {
  const char* name;
  void (*arrange)(testsupport::SimulatedService& dependent);
  const char* line;
};

void PrintTo(const DependentFailure& c, std::ostream* os) { *os << c.name; }

class StopDependentServicesFailure : public ServiceControllerTest,
                                     public testing::WithParamInterface<DependentFailure> {};

// Either failure logs one line, closes the dependent's handle (TearDown checks this) and lets the
// service's own stop go ahead.
TEST_P(StopDependentServicesFailure, LogsOnceClosesTheDependentAndStillStopsTheService) {
  Running().dependents = {"WlsDependent"};
  auto& dependent = Running("WlsDependent");
  dependent.stopTakesMs = 3000;
  GetParam().arrange(dependent);
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(Log(), ElementsAre(GetParam().line, "INFO, StopSvc, Service stopped successfully"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopDependentServicesFailure,
    testing::Values(
        DependentFailure{"StopControlRefused",
                         [](testsupport::SimulatedService& d) { d.stopError = platform::kErrorAccessDenied; },
                         "ERROR, StopDependentServices, failed to send a stop code"},
        DependentFailure{"StatusQueryFails", [](testsupport::SimulatedService& d) { d.queriesBeforeFailure = 1; },
                         "ERROR, StopDependentServices, failed to query status"}),
    testsupport::CaseName());

// A failing first enumeration logs the bare error code and nothing else about dependents.
TEST_F(StopDependentServices, ReportsAnEnumerationErrorWithItsCode) {
  Running().enumError = platform::kErrorAccessDenied;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(Log(), ElementsAre("ERROR, StopDependentServices, 5", "INFO, StopSvc, Service stopped successfully"));
}

// enumerationsBeforeFailure 1: the size query works, the listing fails, and no dependent is
// stopped.
TEST_F(StopDependentServices, GivesUpWhenTheSecondEnumerationFailsButTheServiceIsStillStopped) {
  auto& service = Running();
  service.dependents = {"WlsDependent"};
  service.enumError = platform::kErrorAccessDenied;
  service.enumerationsBeforeFailure = 1;
  Running("WlsDependent");
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(Log(), ElementsAre("ERROR, StopDependentServices, failed to enumerate dependencies",
                                 "INFO, StopSvc, Service stopped successfully"));
  EXPECT_THAT(scm.Calls("Stop"), ElementsAre("Stop Velmora_RIZudeve"));
}

// A manager that says there are dependents but asks for no room to list
// them: nothing to allocate, and nothing to stop.
class ManagerAskingForNoRoom : public SimulatedServiceManager {
 public:
  using SimulatedServiceManager::SimulatedServiceManager;
  // Fails while reporting no bytes needed and no dependents, and LastError claims more data; the
  // controller then allocates and lists nothing and only warns.
  bool EnumDependents(platform::ScHandle, uint32_t, void*, uint32_t, uint32_t& bytesNeeded, uint32_t& count) override {
    bytesNeeded = 0;
    count = 0;
    return false;
  }
  uint32_t LastError() const override { return platform::kErrorMoreData; }
};

TEST(StopDependentServicesWithoutRoom, WarnsOfNoDependenciesAndStillStopsTheService) {
  FakeClock clock;
  ManagerAskingForNoRoom scm(clock);
  LogCapture log;
  scm.Add(kName).state = platform::kServiceRunning;
  // A controller of its own, built on the overriding manager, since the fixture's controller is
  // tied to a plain one.
  EXPECT_EQ(ServiceController(scm, clock).StopSvc(kName), 0);
  EXPECT_THAT(log.Messages(), ElementsAre("WARNING, StopDependentServices, no depencies",
                                          "INFO, StopSvc, Service stopped successfully"));
  EXPECT_EQ(scm.OpenHandles(), 0);
}

// Dependent waits also sleep the raw hint: two 2500 ms sleeps cover a 5000 ms stop, and the
// service's own 0 ms stop adds no sleep.
TEST_F(StopDependentServices, SleepsEachDependentsRawHint) {
  Running().dependents = {"WlsDependent"};
  auto& dependent = Running("WlsDependent");
  dependent.pendingHint = 2500;
  dependent.stopTakesMs = 5000;
  Running().stopTakesMs = 0;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, ElementsAre(2500, 2500));
}

// Hint 0 and 50 ms per query: ten polls with zero-length sleeps cover the 500 ms stop.
TEST_F(StopDependentServices, PollsADependentWithoutPauseWhenItsHintIsZero) {
  Running().dependents = {"WlsDependent"};
  auto& dependent = Running("WlsDependent");
  dependent.pendingHint = 0;
  dependent.stopTakesMs = 500;
  scm.queryCostMs = 50;
  EXPECT_EQ(controller.StopSvc(kName), 0);
  EXPECT_THAT(clock.sleeps, Each(0u));
  EXPECT_EQ(clock.sleeps.size(), 10u);
  EXPECT_EQ(scm.Service("WlsDependent").state, platform::kServiceStopped);
}

// ---------------------------------------------------------------- StartSvc

using StartSvc = ServiceControllerTest;

// StartSvc opens the service with 0xF01FF, wider than StopSvc's 0x2C. A 2500 ms start takes three
// 1000 ms pauses, with the pending line and the success line logged once each.
TEST_F(StartSvc, StartsAStoppedServiceAndWaitsWhileItStarts) {
  scm.Add(kName).startTakesMs = 2500;
  EXPECT_EQ(controller.StartSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Open"), ElementsAre("OpenManager 0xF003F", "OpenService Velmora_RIZudeve 0xF01FF"));
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000));
  EXPECT_THAT(Log(), ElementsAre("INFO, Service start pending...", "INFO, Service started successfully"));
  EXPECT_EQ(scm.Service(kName).state, platform::kServiceRunning);
}

// The parameter is a service state other than stopped.
class StartSvcNotStopped : public ServiceControllerTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(StartSvcNotStopped, ReturnsTwoWithoutTouchingTheService) {
  auto& service = scm.Add(kName);
  service.state = GetParam();
  // pendingForever keeps a pending state from ever finishing, so the state after the call shows
  // the controller changed nothing.
  service.pendingForever = true;
  EXPECT_EQ(controller.StartSvc(kName), 2);
  EXPECT_THAT(Log(), ElementsAre("ERROR, Cannot start the service because it is already running"));
  EXPECT_THAT(scm.Calls("Start"), IsEmpty());
  EXPECT_EQ(scm.Service(kName).state, GetParam());
}

// Paused and pending states also count as already running.
INSTANTIATE_TEST_SUITE_P(States, StartSvcNotStopped,
                         testing::Values(platform::kServiceRunning, platform::kServiceStartPending,
                                         platform::kServicePaused, platform::kServicePausePending));

// The start goes out only after the pending stop has ended, with three 1000 ms pauses in all.
TEST_F(StartSvc, WaitsForAPendingStopThenStartsTheService) {
  scm.Add(kName);
  scm.BeginStopPending(kName, 3000);
  EXPECT_EQ(controller.StartSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Start"), ElementsAre("Start Velmora_RIZudeve"));
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000));
  EXPECT_THAT(Log(), ElementsAre("INFO, Service start pending...", "INFO, Service started successfully"));
}

// The stopped status carries check point 0 and hint 0; that is the end of
// the stop, not a stop that stalled.
TEST_F(StartSvc, TakesTheEndOfAPendingStopAsItsEndEvenWithoutProgressShown) {
  auto& service = scm.Add(kName);
  service.checkPointAdvances = false;
  service.pendingHint = 500;
  scm.BeginStopPending(kName, 400);
  EXPECT_EQ(controller.StartSvc(kName), 0);
  EXPECT_THAT(scm.Calls("Start"), ElementsAre("Start Velmora_RIZudeve"));
}

// Without check point progress the wait ends once more than the 3000 ms hint has passed: the
// fourth pause brings 4000 ms, and the call returns 3 without sending a start.
TEST_F(StartSvc, ReturnsThreeWhenAPendingStopMakesNoProgressForLongerThanItsHint) {
  auto& service = scm.Add(kName);
  service.checkPointAdvances = false;
  service.pendingHint = 3000;
  scm.BeginStopPending(kName, kForever);
  EXPECT_EQ(controller.StartSvc(kName), 3);
  // At exactly 3000 ms without progress it still waits.
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000, 1000));
  EXPECT_THAT(Log(), ElementsAre("ERROR, Timeout waiting for service to stop"));
  EXPECT_THAT(scm.Calls("Start"), IsEmpty());
}

// In the wait before the start, a failed query also gives 3, not -1.
TEST_F(StartSvc, ReturnsThreeWhenAQueryFailsWhileWaitingForAPendingStop) {
  scm.Add(kName).queriesBeforeFailure = 1;
  scm.BeginStopPending(kName, kForever);
  EXPECT_EQ(controller.StartSvc(kName), 3);
  EXPECT_THAT(Log(), ElementsAre("ERROR, QueryServiceStatusEx failed 5"));
}

// The logged 1058 is the code the simulated start error carries.
TEST_F(StartSvc, ReturnsMinusOneWhenTheStartIsRefused) {
  scm.Add(kName).startError = platform::kErrorServiceDisabled;
  EXPECT_EQ(controller.StartSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("ERROR, StartService failed 1058"));
}

// A failure of the query after the start ends with -1, after the pending line.
TEST_F(StartSvc, ReturnsMinusOneWhenTheQueryAfterTheStartFails) {
  auto& service = scm.Add(kName);
  service.queriesBeforeFailure = 1;
  service.startTakesMs = 1000;
  EXPECT_EQ(controller.StartSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("INFO, Service start pending...", "ERROR, QueryServiceStatusEx failed 5"));
}

// Progress resets the stall limit: with the check point moving every second, an hour-long start
// takes 3600 pauses and still succeeds.
TEST_F(StartSvc, NeverTimesOutAServiceThatKeepsAdvancingItsCheckPoint) {
  scm.Add(kName).startTakesMs = 3'600'000;  // an hour, one step a second
  EXPECT_EQ(controller.StartSvc(kName), 0);
  EXPECT_EQ(clock.sleeps, Repeat(1000, 3600));
}

// A 2000 ms hint without progress ends the start after three pauses, and the last status is logged
// field by field in four indented lines after the error.
TEST_F(StartSvc, LogsFiveLinesWhenTheStartStallsForLongerThanTheHint) {
  auto& service = scm.Add(kName);
  service.checkPointAdvances = false;
  service.pendingHint = 2000;
  service.startTakesMs = kForever;
  EXPECT_EQ(controller.StartSvc(kName), -1);
  EXPECT_THAT(clock.sleeps, ElementsAre(1000, 1000, 1000));
  EXPECT_THAT(Log(), ElementsAre("INFO, Service start pending...", "ERROR, Service not started", "  Current State: 2",
                                 "  Exit Code: 0", "  Check Point: 0", "  Wait Hint: 2000"));
}

// A service that ends while starting is logged with its exit code 1066, state 1 and hint 0.
TEST_F(StartSvc, LogsTheExitCodeOfAServiceThatEndsWhileStarting) {
  auto& service = scm.Add(kName);
  service.startTakesMs = 1500;
  service.startFails = true;
  service.startExitCode = 1066;
  EXPECT_EQ(controller.StartSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("INFO, Service start pending...", "ERROR, Service not started", "  Current State: 1",
                                 "  Exit Code: 1066", "  Check Point: 0", "  Wait Hint: 0"));
}

// The status logged after the failed query is the last one read, with check point 2, not an empty
// one.
TEST_F(StartSvc, KeepsTheLastStatusReadWhenAQueryFailsWhileItStarts) {
  auto& service = scm.Add(kName);
  service.startTakesMs = kForever;
  service.queriesBeforeFailure = 3;
  EXPECT_EQ(controller.StartSvc(kName), -1);
  EXPECT_THAT(Log(), ElementsAre("INFO, Service start pending...", "ERROR, QueryServiceStatusEx failed 5",
                                 "ERROR, Service not started", "  Current State: 2", "  Exit Code: 0",
                                 "  Check Point: 2", "  Wait Hint: 1000"));
}

// ------------------------------------------------------------- pacing

struct PacingCase {
  // waitHint is the hint the service reports; pause is the sleep the controller is expected to
  // take.
  uint32_t waitHint;
  uint32_t pause;
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << "hint " << c.waitHint << " ms"; }

class PacedWaits : public ServiceControllerTest, public testing::WithParamInterface<PacingCase> {};

// StopSvc waits out one pending stop, then StartSvc waits out another and its own start: three
// pauses, each a tenth of the hint held between 1000 and 10000 ms. Example: 20000 gives 2000,
// 200000 gives 20000 cut to 10000, and 5000 gives 500 raised to 1000.
TEST_P(PacedWaits, SleepATenthOfTheHintBetweenOneAndTenSeconds) {
  auto& service = scm.Add(kName);
  service.pendingHint = GetParam().waitHint;
  service.startTakesMs = 1;

  // Stops and the start of 1 ms, so each wait needs exactly one pause.
  scm.BeginStopPending(kName, 1);
  EXPECT_EQ(controller.StopSvc(kName), 0);  // waits for the pending stop
  scm.BeginStopPending(kName, 1);
  EXPECT_EQ(controller.StartSvc(kName), 0);  // waits for the stop, then for the start
  EXPECT_THAT(clock.sleeps, ElementsAre(GetParam().pause, GetParam().pause, GetParam().pause));
}

// Hint 0 still gives a 1000 ms pause here, unlike the own-stop wait, which polls without pause
// when the hint is 0.
INSTANTIATE_TEST_SUITE_P(Hints, PacedWaits,
                         testing::Values(PacingCase{0, 1000}, PacingCase{5000, 1000}, PacingCase{10000, 1000},
                                         PacingCase{20000, 2000}, PacingCase{200000, 10000}));

}  // namespace
