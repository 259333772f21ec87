#pragma once
// A real systemd for the service tests: a user manager that the test starts
// in a private mount and PID namespace, with the test units of
// tests/service/units, reached through its own bus. Everything in the
// namespace dies with it, and it dies with the test.
//
// The units get names of their own per test program ("wls<pid>-quick"), and
// each systemd runs in a control group of its own: two user managers in one
// group share its app.slice, and one that stops removes it under the other
// (whose next service then fails with exit code 219).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

class PrivateSystemd {
 public:
  // Empty when this machine can run one; otherwise why it cannot.
  static std::string Unavailable();
  // One started for a test, prepare having run before the start (to install
  // units under names of the test's choosing); or nothing, with the reason
  // to skip the test in skipReason.
  static std::unique_ptr<PrivateSystemd> Launch(std::string& skipReason,
                                                const std::function<void(PrivateSystemd&)>& prepare = nullptr);

  PrivateSystemd();
  ~PrivateSystemd();
  PrivateSystemd(const PrivateSystemd&) = delete;
  PrivateSystemd& operator=(const PrivateSystemd&) = delete;

  // Before Start: a unit from a template of tests/service/units under a
  // name of the test's choosing, or a masked unit.
  void InstallUnitAs(const std::string& templateName, const std::string& unitName);
  void InstallMasked(const std::string& unitName);

  // Starts systemd and waits until it answers on its bus; false with the
  // reason and systemd's own words otherwise.
  bool Start(std::string& why);
  void Stop();

  // "unix:path=..." of the bus, for DBUS_SYSTEM_BUS_ADDRESS.
  std::string BusAddress() const { return "unix:path=" + runtime_ + "bus"; }
  // The service name of a test unit: "quick" gives "wls1234-quick".
  std::string Service(const std::string& templateName) const { return id_ + "-" + templateName; }
  std::string Log() const;

  // A look at a unit past the code under test: straight from the bus.
  std::string ActiveState(const std::string& service);
  uint32_t MainPid(const std::string& service);
  // Queues a start or stop job and returns without waiting for it.
  bool Enqueue(const char* method, const std::string& service);

 private:
  void InstallText(const std::string& unitName, std::string text);
  // Makes this systemd's own control groups, one per hierarchy that systemd
  // uses and we may write; RemoveControlGroups takes them away again.
  void MakeControlGroups();
  void RemoveControlGroups();

  TempFolder folder_;
  std::string runtime_;  // XDG_RUNTIME_DIR, with a trailing '/'
  std::string id_;
  BackgroundProgram systemd_;
  std::vector<std::string> controlGroups_;
};

}  // namespace testsupport
