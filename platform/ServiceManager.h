#pragma once
// The service control manager, as the service controller uses it: handles,
// one status record per query, Windows error codes from LastError(). The
// panel talks to systemd through SystemdServiceManager; tests script one.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0 means the open failed; LastError() says why.
using ScHandle = uintptr_t;

// The status of one service (SERVICE_STATUS_PROCESS). A stop control fills
// the first seven fields.
struct ServiceStatusRecord {
  uint32_t ServiceType = 0;
  uint32_t CurrentState = 0;
  uint32_t ControlsAccepted = 0;
  uint32_t Win32ExitCode = 0;
  uint32_t ServiceSpecificExitCode = 0;
  uint32_t CheckPoint = 0;
  uint32_t WaitHint = 0;
  uint32_t ProcessId = 0;
  uint32_t ServiceFlags = 0;
};

// One entry of the dependents' enumeration (ENUM_SERVICE_STATUS). The
// enumeration's buffer holds the entries first, then their name strings.
struct EnumServiceStatus {
  const char* ServiceName;
  const char* DisplayName;
  ServiceStatusRecord ServiceStatus;
};

// CurrentState
inline constexpr uint32_t kServiceStopped = 1;
inline constexpr uint32_t kServiceStartPending = 2;
inline constexpr uint32_t kServiceStopPending = 3;
inline constexpr uint32_t kServiceRunning = 4;
inline constexpr uint32_t kServiceContinuePending = 5;
inline constexpr uint32_t kServicePausePending = 6;
inline constexpr uint32_t kServicePaused = 7;

inline constexpr uint32_t kServiceWin32OwnProcess = 0x10;  // ServiceType
inline constexpr uint32_t kServiceAcceptStop = 0x1;        // ControlsAccepted

// Access rights, in the numbers administrators know.
inline constexpr uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr uint32_t kServiceAllAccess = 0xF01FF;
inline constexpr uint32_t kServiceQueryStatus = 0x4;
inline constexpr uint32_t kServiceEnumerateDependents = 0x8;
inline constexpr uint32_t kServiceStop = 0x20;

// Which dependents the enumeration returns.
inline constexpr uint32_t kServiceActive = 1;
inline constexpr uint32_t kServiceInactive = 2;
inline constexpr uint32_t kServiceStateAll = 3;

// Error codes reported by LastError() and written into log lines.
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorMoreData = 234;
inline constexpr uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr uint32_t kErrorServiceDisabled = 1058;
inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorServiceNotActive = 1062;
inline constexpr uint32_t kErrorDatabaseDoesNotExist = 1065;
inline constexpr uint32_t kErrorServiceSpecificError = 1066;
inline constexpr uint32_t kErrorProcessAborted = 1067;

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  virtual ScHandle OpenManager(uint32_t access) = 0;
  virtual ScHandle OpenService(ScHandle manager, const std::string& name, uint32_t access) = 0;
  virtual bool QueryStatus(ScHandle service, ServiceStatusRecord& status) = 0;
  virtual bool Start(ScHandle service) = 0;
  // Sends the stop control; status receives the service's state right after it.
  virtual bool ControlStop(ScHandle service, ServiceStatusRecord& status) = 0;
  // Two calls: the first, with no buffer, succeeds when there is nothing to
  // return and otherwise fails with kErrorMoreData and the bytes needed; the
  // second fills a buffer of that size with count entries.
  virtual bool EnumDependents(ScHandle service, uint32_t stateFilter, void* buffer, uint32_t bufferSize,
                              uint32_t& bytesNeeded, uint32_t& count) = 0;
  virtual void Close(ScHandle handle) = 0;
  // The error of the last call that failed.
  virtual uint32_t LastError() const = 0;
};

// A dependent as a manager knows it, before it is packed for EnumDependents.
struct DependentService {
  std::string Name;
  std::string DisplayName;
  ServiceStatusRecord Status;
};

// Packs dependents into an enumeration buffer: the entries, then the names
// they point to. Sets bytesNeeded always; on a buffer that is too small sets
// error to kErrorMoreData, count to 0 and returns false.
bool PackDependentServices(const std::vector<DependentService>& dependents, void* buffer, uint32_t bufferSize,
                           uint32_t& bytesNeeded, uint32_t& count, uint32_t& error);

}  // namespace platform
