#pragma once
// A private D-Bus with, on request, a mock of systemd's manager on it
// (tests/service/systemd_mock.py under python3-dbusmock): for what a real
// user manager cannot show, an administrator refused by polkit.

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

class MockSystemdBus {
 public:
  // Empty when this machine has what it takes; otherwise what is missing.
  static std::string Unavailable();

  MockSystemdBus() = default;
  ~MockSystemdBus();
  MockSystemdBus(const MockSystemdBus&) = delete;
  MockSystemdBus& operator=(const MockSystemdBus&) = delete;

  // A bus with nobody on it.
  bool StartBus(std::string& why);
  // The mock on that bus; parameters as systemd_mock.py describes them.
  bool StartMock(const std::string& parametersJson, std::string& why);

  std::string BusAddress() const { return "unix:path=" + folder_.Path() + "bus.sock"; }

 private:
  std::string Log(const char* name) const;

  TempFolder folder_;
  BackgroundProgram bus_;
  BackgroundProgram mock_;
};

}  // namespace testsupport
