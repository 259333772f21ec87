#pragma once
// The service manager on Linux: systemd, reached through sd-bus on the
// system bus (DBUS_SYSTEM_BUS_ADDRESS when set); libsystemd is loaded when a
// manager is first opened (SdBusLibrary.h). A service is the unit of
// the same name with ".service" appended; its status is read from one
// snapshot of the unit and mapped as SystemdUnitStatus.h describes; its
// dependents are the active services that require it or are bound to it.

#include <systemd/sd-bus.h>

#include <map>
#include <string>

#include "platform/ServiceManager.h"
#include "platform/SystemdUnitStatus.h"

namespace platform {

class SystemdServiceManager final : public ServiceManager {
 public:
  SystemdServiceManager() = default;
  // Closes whatever its caller left open.
  ~SystemdServiceManager() override;
  SystemdServiceManager(const SystemdServiceManager&) = delete;
  SystemdServiceManager& operator=(const SystemdServiceManager&) = delete;

  ScHandle OpenManager(uint32_t access) override;
  ScHandle OpenService(ScHandle manager, const std::string& name, uint32_t access) override;
  bool QueryStatus(ScHandle service, ServiceStatusRecord& status) override;
  bool Start(ScHandle service) override;
  bool ControlStop(ScHandle service, ServiceStatusRecord& status) override;
  bool EnumDependents(ScHandle service, uint32_t stateFilter, void* buffer, uint32_t bufferSize,
                      uint32_t& bytesNeeded, uint32_t& count) override;
  void Close(ScHandle handle) override;
  uint32_t LastError() const override { return lastError_; }

 private:
  struct Handle {
    sd_bus* Bus = nullptr;  // one reference per handle
    bool IsService = false;
    std::string Unit;        // "Velmora_RIZudeve.service"
    std::string Path;        // the unit's object path
    uint64_t OpenedUsec = 0;  // CLOCK_MONOTONIC; origin of the check point
  };

  Handle* Find(ScHandle handle, bool service);
  bool Fail(uint32_t error);
  ScHandle FailOpen(uint32_t error);
  bool LoadUnit(sd_bus* bus, const std::string& unit, std::string& path);
  bool ReadSnapshot(sd_bus* bus, const std::string& path, bool isService, UnitSnapshot& unit);
  bool ReadStatus(sd_bus* bus, const std::string& unit, const std::string& path, uint64_t openedUsec,
                  ServiceStatusRecord& status);
  bool CallUnitJob(const Handle& service, const char* method);

  std::map<ScHandle, Handle> handles_;
  ScHandle nextHandle_ = 1;
  uint32_t lastError_ = 0;
};

}  // namespace platform
