/*
 * Serialises dependent services into one caller buffer in the layout EnumDependents returns: an
 * array of entries followed by their NUL-terminated names, with each entry pointing into that
 * tail.
 */
#include "platform/ServiceManager.h"

#include <cstring>
#include <limits>

namespace platform {

bool PackDependentServices(const std::vector<DependentService>& dependents, void* buffer, uint32_t bufferSize,
                           uint32_t& bytesNeeded, uint32_t& count, uint32_t& error) {
  // For example, names "a"/"A" and "bc"/"BC" need 2 * sizeof(EnumServiceStatus) + 4 + 6 bytes.
  uint64_t needed = uint64_t(dependents.size()) * sizeof(EnumServiceStatus);
  for (const DependentService& dependent : dependents)
    needed += dependent.Name.size() + 1 + dependent.DisplayName.size() + 1;
  count = 0;
  // A size beyond 32 bits cannot be reported, so the call fails as an invalid parameter with
  // bytesNeeded set to 0.
  if (needed > std::numeric_limits<uint32_t>::max()) {
    bytesNeeded = 0;
    error = kErrorInvalidParameter;
    return false;
  }
  bytesNeeded = static_cast<uint32_t>(needed);
  // With no dependents the call succeeds for any buffer, even null.
  if (dependents.empty()) return true;
  if (buffer == nullptr || bufferSize < needed) {
    error = kErrorMoreData;
    return false;
  }

  auto* entries = static_cast<EnumServiceStatus*>(buffer);
  char* text = static_cast<char*>(buffer) + dependents.size() * sizeof(EnumServiceStatus);
  const auto copyString = [&text](const std::string& value) {
    const char* start = text;
    std::memcpy(text, value.c_str(), value.size() + 1);
    text += value.size() + 1;
    return start;
  };
  for (const DependentService& dependent : dependents) {
    EnumServiceStatus& entry = entries[count++];
    entry.ServiceName = copyString(dependent.Name);
    entry.DisplayName = copyString(dependent.DisplayName);
    entry.ServiceStatus = dependent.Status;
  }
  return true;
}

}  // namespace platform
