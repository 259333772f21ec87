#include "platform/SystemdServiceManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/SdBusLibrary.h"

namespace platform {
namespace {

// Only reached through a handle, and a handle exists only once OpenManager
// has loaded the library.
const SdBusLibrary& Api() { return *SdBus(); }

constexpr char kDestination[] = "org.freedesktop.systemd1";
constexpr char kManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
constexpr char kUnitInterface[] = "org.freedesktop.systemd1.Unit";
constexpr char kServiceInterface[] = "org.freedesktop.systemd1.Service";
constexpr char kJobInterface[] = "org.freedesktop.systemd1.Job";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// Reads answer at once; a bus that does not answer must not hold the panel.
constexpr uint64_t kCallTimeoutUsec = 25'000'000;
// Start and stop may wait for the administrator to type a password.
constexpr uint64_t kJobCallTimeoutUsec = 120'000'000;
// A job can end between the unit's snapshot and the read of its type.
constexpr int kSnapshotTries = 3;

struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { Api().ErrorFree(&error); }
  bool Is(const char* name) const { return error.name != nullptr && std::strcmp(error.name, name) == 0; }
};

struct MessageUnref {
  void operator()(sd_bus_message* message) const { Api().MessageUnref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct FreeString {
  void operator()(char* text) const { std::free(text); }
};
using OwnedString = std::unique_ptr<char, FreeString>;

uint64_t NowUsec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000u + uint64_t(ts.tv_nsec) / 1000u;
}

// Reads a variant of the given signature; one of any other type is skipped.
template <typename... Out>
int ReadVariant(sd_bus_message* message, const char* signature, Out*... out) {
  int r = Api().MessageEnterContainer(message, 'v', signature);
  if (r == -ENXIO) return Api().MessageSkip(message, "v");
  if (r < 0) return r;
  r = Api().MessageRead(message, signature, out...);
  if (r < 0) return r;
  return Api().MessageExitContainer(message);
}

int ReadString(sd_bus_message* message, std::string& value) {
  const char* text = nullptr;
  const int r = ReadVariant(message, "s", &text);
  if (r >= 0 && text != nullptr) value = text;
  return r;
}

// One GetAll reply of the Unit interface: one consistent state.
int ParseUnitProperties(sd_bus_message* reply, UnitSnapshot& unit, uint32_t& jobId, std::string& jobPath) {
  int r = Api().MessageEnterContainer(reply, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = Api().MessageEnterContainer(reply, 'e', "sv")) > 0) {
    const char* name = nullptr;
    r = Api().MessageRead(reply, "s", &name);
    if (r < 0) return r;
    if (std::strcmp(name, "ActiveState") == 0) {
      r = ReadString(reply, unit.ActiveState);
    } else if (std::strcmp(name, "SubState") == 0) {
      r = ReadString(reply, unit.SubState);
    } else if (std::strcmp(name, "Description") == 0) {
      r = ReadString(reply, unit.Description);
    } else if (std::strcmp(name, "StateChangeTimestampMonotonic") == 0) {
      r = ReadVariant(reply, "t", &unit.StateChangeTimestampMonotonic);
    } else if (std::strcmp(name, "Job") == 0) {
      const char* path = nullptr;
      r = ReadVariant(reply, "(uo)", &jobId, &path);
      if (r >= 0 && path != nullptr) jobPath = path;
    } else {
      r = Api().MessageSkip(reply, "v");
    }
    if (r < 0) return r;
    r = Api().MessageExitContainer(reply);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return Api().MessageExitContainer(reply);
}

bool IsService(const std::string& unit) {
  constexpr char kSuffix[] = ".service";
  constexpr size_t kLength = sizeof kSuffix - 1;
  return unit.size() > kLength && unit.compare(unit.size() - kLength, kLength, kSuffix) == 0;
}

std::vector<std::string> ReadStrings(sd_bus* bus, const std::string& path, const char* property, BusError& error,
                                     int& result) {
  char** values = nullptr;
  result = Api().GetPropertyStrv(bus, kDestination, path.c_str(), kUnitInterface, property, &error.error, &values);
  std::vector<std::string> strings;
  if (result < 0 || values == nullptr) return strings;
  for (char** value = values; *value != nullptr; ++value) {
    strings.emplace_back(*value);
    std::free(*value);
  }
  std::free(values);
  return strings;
}

}  // namespace

SystemdServiceManager::~SystemdServiceManager() {
  for (auto& [handle, entry] : handles_) Api().Unref(entry.Bus);
}

SystemdServiceManager::Handle* SystemdServiceManager::Find(ScHandle handle, bool service) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || found->second.IsService != service) return nullptr;
  return &found->second;
}

bool SystemdServiceManager::Fail(uint32_t error) {
  lastError_ = error;
  return false;
}

ScHandle SystemdServiceManager::FailOpen(uint32_t error) {
  lastError_ = error;
  return 0;
}

ScHandle SystemdServiceManager::OpenManager(uint32_t /*access: systemd checks each call itself*/) {
  // Without libsystemd there is no way to the service manager: the same
  // failure as a machine without a system bus.
  if (SdBus() == nullptr) return FailOpen(kErrorDatabaseDoesNotExist);
  sd_bus* bus = nullptr;
  int r = Api().OpenSystem(&bus);
  if (r < 0) return FailOpen(r == -EACCES || r == -EPERM ? kErrorAccessDenied : kErrorDatabaseDoesNotExist);
  Api().SetMethodCallTimeout(bus, kCallTimeoutUsec);

  // A bus alone is not a service manager: systemd must answer on it.
  BusError error;
  char* version = nullptr;
  r = Api().GetPropertyString(bus, kDestination, kManagerPath, kManagerInterface, "Version", &error.error, &version);
  OwnedString ownedVersion(version);
  if (r < 0) {
    const uint32_t code = WindowsErrorFromBus(&error.error, r);
    Api().Unref(bus);
    return FailOpen(code == kErrorAccessDenied ? code : kErrorDatabaseDoesNotExist);
  }

  const ScHandle handle = nextHandle_++;
  handles_[handle] = Handle{bus, false, {}, {}, 0};
  return handle;
}

bool SystemdServiceManager::LoadUnit(sd_bus* bus, const std::string& unit, std::string& path) {
  // LoadUnit, not GetUnit: systemd unloads an inactive unit nobody refers to,
  // and GetUnit then calls an installed service unknown.
  BusError error;
  sd_bus_message* rawReply = nullptr;
  int r = Api().CallMethod(bus, kDestination, kManagerPath, kManagerInterface, "LoadUnit", &error.error, &rawReply,
                             "s", unit.c_str());
  Message reply(rawReply);
  if (r < 0) {
    if (error.Is("org.freedesktop.DBus.Error.InvalidArgs")) return Fail(kErrorInvalidName);
    return Fail(WindowsErrorFromBus(&error.error, r));
  }
  const char* objectPath = nullptr;
  r = Api().MessageRead(reply.get(), "o", &objectPath);
  if (r < 0 || objectPath == nullptr) return Fail(WindowsErrorFromBus(nullptr, r));
  path = objectPath;
  return true;
}

ScHandle SystemdServiceManager::OpenService(ScHandle manager, const std::string& name, uint32_t /*access*/) {
  Handle* owner = Find(manager, false);
  if (owner == nullptr) return FailOpen(kErrorInvalidHandle);
  if (name.empty()) return FailOpen(kErrorInvalidName);

  const std::string unit = UnitNameOf(name);
  std::string path;
  if (!LoadUnit(owner->Bus, unit, path)) return 0;  // LastError() set

  BusError error;
  char* loadState = nullptr;
  const int r =
      Api().GetPropertyString(owner->Bus, kDestination, path.c_str(), kUnitInterface, "LoadState", &error.error,
                                 &loadState);
  OwnedString ownedLoadState(loadState);
  if (r < 0) return FailOpen(WindowsErrorFromBus(&error.error, r));
  // Masked and broken units open; starting them fails with its own error.
  if (std::strcmp(loadState, "not-found") == 0) return FailOpen(kErrorServiceDoesNotExist);

  const ScHandle handle = nextHandle_++;
  handles_[handle] = Handle{Api().Ref(owner->Bus), true, unit, path, NowUsec()};
  return handle;
}

bool SystemdServiceManager::ReadSnapshot(sd_bus* bus, const std::string& path, bool isService, UnitSnapshot& unit) {
  for (int attempt = 1; attempt <= kSnapshotTries; ++attempt) {
    unit = UnitSnapshot{};
    unit.IsService = isService;
    // One reply for state and job together: separate reads were seen to
    // pair "inactive" with a start that had already begun.
    BusError error;
    sd_bus_message* rawReply = nullptr;
    int r = Api().CallMethod(bus, kDestination, path.c_str(), kPropertiesInterface, "GetAll", &error.error,
                               &rawReply, "s", kUnitInterface);
    Message reply(rawReply);
    if (r < 0) return Fail(WindowsErrorFromBus(&error.error, r));
    uint32_t jobId = 0;
    std::string jobPath;
    r = ParseUnitProperties(reply.get(), unit, jobId, jobPath);
    if (r < 0) return Fail(WindowsErrorFromBus(nullptr, r));
    if (jobId == 0 || jobPath.empty()) break;

    BusError jobError;
    char* jobType = nullptr;
    r = Api().GetPropertyString(bus, kDestination, jobPath.c_str(), kJobInterface, "JobType", &jobError.error,
                                   &jobType);
    OwnedString ownedJobType(jobType);
    if (r >= 0) {
      unit.JobType = jobType;
      break;
    }
    if (!jobError.Is("org.freedesktop.DBus.Error.UnknownObject"))
      return Fail(WindowsErrorFromBus(&jobError.error, r));
    // The job ended in between: read the unit again. After the last try the
    // job is gone for certain, so "no job" is the truth.
  }
  if (!isService) return true;

  BusError error;
  char* result = nullptr;
  int r = Api().GetPropertyString(bus, kDestination, path.c_str(), kServiceInterface, "Result", &error.error,
                                     &result);
  OwnedString ownedResult(result);
  if (r >= 0) unit.Result = result;
  if (r >= 0)
    r = Api().GetPropertyTrivial(bus, kDestination, path.c_str(), kServiceInterface, "ExecMainStatus", &error.error,
                                    'i', &unit.ExecMainStatus);
  if (r >= 0)
    r = Api().GetPropertyTrivial(bus, kDestination, path.c_str(), kServiceInterface, "TimeoutStartUSec",
                                    &error.error, 't', &unit.TimeoutStartUSec);
  if (r >= 0)
    r = Api().GetPropertyTrivial(bus, kDestination, path.c_str(), kServiceInterface, "TimeoutStopUSec",
                                    &error.error, 't', &unit.TimeoutStopUSec);
  if (r >= 0)
    r = Api().GetPropertyTrivial(bus, kDestination, path.c_str(), kServiceInterface, "MainPID", &error.error, 'u',
                                    &unit.MainPID);
  if (r < 0) return Fail(WindowsErrorFromBus(&error.error, r));
  return true;
}

bool SystemdServiceManager::ReadStatus(sd_bus* bus, const std::string& unit, const std::string& path,
                                       uint64_t openedUsec, ServiceStatusRecord& status) {
  UnitSnapshot snapshot;
  if (!ReadSnapshot(bus, path, IsService(unit), snapshot)) return false;
  status = MapUnitStatus(snapshot, NowUsec(), openedUsec);
  return true;
}

bool SystemdServiceManager::QueryStatus(ScHandle service, ServiceStatusRecord& status) {
  const Handle* entry = Find(service, true);
  if (entry == nullptr) return Fail(kErrorInvalidHandle);
  return ReadStatus(entry->Bus, entry->Unit, entry->Path, entry->OpenedUsec, status);
}

bool SystemdServiceManager::CallUnitJob(const Handle& service, const char* method) {
  sd_bus_message* rawCall = nullptr;
  int r = Api().MessageNewMethodCall(service.Bus, &rawCall, kDestination, kManagerPath, kManagerInterface, method);
  Message call(rawCall);
  if (r >= 0) r = Api().MessageAppend(call.get(), "ss", service.Unit.c_str(), "replace");
  // A desktop administrator who is not root is asked for a password by the
  // session's agent instead of being refused outright.
  if (r >= 0) r = Api().MessageSetAllowInteractiveAuthorization(call.get(), 1);
  if (r < 0) return Fail(WindowsErrorFromBus(nullptr, r));

  BusError error;
  sd_bus_message* rawReply = nullptr;
  r = Api().Call(service.Bus, call.get(), kJobCallTimeoutUsec, &error.error, &rawReply);
  Message reply(rawReply);
  if (r < 0) return Fail(WindowsErrorFromBus(&error.error, r));
  return true;
}

bool SystemdServiceManager::Start(ScHandle service) {
  const Handle* entry = Find(service, true);
  if (entry == nullptr) return Fail(kErrorInvalidHandle);
  ServiceStatusRecord status;
  if (!QueryStatus(service, status)) return false;
  // systemd would accept a start of a running unit and do nothing; the
  // caller must learn that the service was not stopped.
  if (status.CurrentState == kServiceRunning || status.CurrentState == kServiceStartPending)
    return Fail(kErrorServiceAlreadyRunning);
  return CallUnitJob(*entry, "StartUnit");
}

bool SystemdServiceManager::ControlStop(ScHandle service, ServiceStatusRecord& status) {
  const Handle* entry = Find(service, true);
  if (entry == nullptr) return Fail(kErrorInvalidHandle);
  if (!QueryStatus(service, status)) return false;
  if (status.CurrentState == kServiceStopped) return Fail(kErrorServiceNotActive);
  if (!CallUnitJob(*entry, "StopUnit")) return false;
  return QueryStatus(service, status);
}

bool SystemdServiceManager::EnumDependents(ScHandle service, uint32_t stateFilter, void* buffer, uint32_t bufferSize,
                                           uint32_t& bytesNeeded, uint32_t& count) {
  bytesNeeded = 0;
  count = 0;
  const Handle* entry = Find(service, true);
  if (entry == nullptr) return Fail(kErrorInvalidHandle);
  if (stateFilter < kServiceActive || stateFilter > kServiceStateAll) return Fail(kErrorInvalidParameter);

  // Units with Requires= or BindsTo= on this one; systemd would stop them
  // with it anyway. Units that merely want it (targets) are not dependents.
  std::vector<std::string> names;
  for (const char* property : {"RequiredBy", "BoundBy"}) {
    BusError error;
    int r = 0;
    for (std::string& name : ReadStrings(entry->Bus, entry->Path, property, error, r)) {
      if (!IsService(name)) continue;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    if (r < 0) return Fail(WindowsErrorFromBus(&error.error, r));
  }

  std::vector<DependentService> dependents;
  for (const std::string& name : names) {
    std::string path;
    UnitSnapshot snapshot;
    // A dependent that vanished meanwhile is no longer one.
    if (!LoadUnit(entry->Bus, name, path)) continue;
    if (!ReadSnapshot(entry->Bus, path, true, snapshot)) continue;
    const uint64_t now = NowUsec();
    const ServiceStatusRecord status = MapUnitStatus(snapshot, now, now);
    const bool active = status.CurrentState != kServiceStopped;
    if ((active && !(stateFilter & kServiceActive)) || (!active && !(stateFilter & kServiceInactive))) continue;
    dependents.push_back({name, snapshot.Description.empty() ? name : snapshot.Description, status});
  }

  uint32_t error = 0;
  if (!PackDependentServices(dependents, buffer, bufferSize, bytesNeeded, count, error)) return Fail(error);
  return true;
}

void SystemdServiceManager::Close(ScHandle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) {
    lastError_ = kErrorInvalidHandle;
    return;
  }
  // The last handle on a connection closes it.
  Api().Unref(found->second.Bus);
  handles_.erase(found);
}

}  // namespace platform
