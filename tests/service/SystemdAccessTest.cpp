// What a real user manager cannot show: an administrator whom polkit
// refuses, and a bus on which systemd does not answer. A mock of systemd's
// manager on a private bus plays them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/SystemdServiceManager.h"
#include "service/ServiceController.h"
#include "tests/service/MockSystemdBus.h"
#include "tests/support/LogCapture.h"

using testing::ElementsAre;
using testsupport::LogCapture;
using testsupport::MockSystemdBus;

namespace {

// The name the controller is given; the mock's unit table keys the same service with a ".service"
// suffix.
constexpr char kName[] = "Velmora_RIZudeve";

class SystemdAccess : public testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped, not failed, when the mock or its private bus cannot run on this
    // machine.
    if (const std::string why = MockSystemdBus::Unavailable(); !why.empty())
      GTEST_SKIP() << "Skipped: this machine cannot run the mock bus: " << why;
    bus_ = std::make_unique<MockSystemdBus>();
    std::string why;
    if (!bus_->StartBus(why)) GTEST_SKIP() << "Skipped: a private bus could not be started here: " << why;
    // Points the system bus address at the private bus for as long as the fixture lives, so the
    // manager talks to the mock.
    address_ = std::make_unique<testsupport::ScopedVariable>("DBUS_SYSTEM_BUS_ADDRESS", bus_->BusAddress());
  }

  void TearDown() override {
    // The address is restored before the bus is destroyed, in the reverse of the order SetUp used.
    address_.reset();
    bus_.reset();
  }

  void StartMock(const std::string& parameters) {
    std::string why;
    // A failed ASSERT in this helper only returns from the helper, so the calling test continues
    // past it.
    ASSERT_TRUE(bus_->StartMock(parameters, why)) << why;
  }

  std::unique_ptr<MockSystemdBus> bus_;
  std::unique_ptr<testsupport::ScopedVariable> address_;
  LogCapture log_;
  platform::SystemdServiceManager manager_;
  // Built on manager_, which is declared above it, and uses the real clock rather than a fake.
  ServiceController controller_{manager_, platform::SystemClock()};
};

TEST_F(SystemdAccess, ReportsARefusedStopAsAccessDenied) {
  StartMock(R"({"units": {"Velmora_RIZudeve.service": "active"}, "denied": "always"})");
  // The mock's refusal comes back as the controller's -1, logged with the same code 5 the
  // access-denied case uses.
  EXPECT_EQ(controller_.StopSvc(kName), -1);
  EXPECT_THAT(log_.Messages(), ElementsAre("ERROR, StopSvc, ControlService failed 5"));
}

TEST_F(SystemdAccess, ReportsARefusedStartAsAccessDenied) {
  StartMock(R"({"units": {"Velmora_RIZudeve.service": "inactive"}, "denied": "always"})");
  EXPECT_EQ(controller_.StartSvc(kName), -1);
  EXPECT_THAT(log_.Messages(), ElementsAre("ERROR, StartService failed 5"));
}

// The mock refuses every call that does not allow interactive
// authorisation, as polkit refuses an administrator it cannot ask.
TEST_F(SystemdAccess, LetsTheAdministratorBeAskedForAPassword) {
  // Only calls that allow interactive authorisation are let through, so both steps succeeding
  // proves the controller allows it.
  StartMock(R"({"units": {"Velmora_RIZudeve.service": "active"}, "denied": "interactive"})");
  EXPECT_EQ(controller_.StopSvc(kName), 0);
  EXPECT_EQ(controller_.StartSvc(kName), 0);
  EXPECT_THAT(log_.Messages(), ElementsAre("INFO, StopSvc, Service stopped successfully", "INFO, Service start pending...",
                                           "INFO, Service started successfully"));
}

TEST_F(SystemdAccess, ReportsABusWithoutSystemdAsNoServiceManager) {
  // No mock is started here, so nothing on the bus answers for systemd and both steps fail at
  // opening the manager.
  EXPECT_EQ(controller_.StopSvc(kName), -1);
  EXPECT_EQ(controller_.StartSvc(kName), -1);
  EXPECT_THAT(log_.Messages(),
              ElementsAre("ERROR, StopSvc, OpenSCManager failed 1065", "ERROR, OpenSCManager failed 1065"));
}

}  // namespace
