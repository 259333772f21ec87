#include "platform/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/SocketErrors.h"

namespace platform {
namespace {

// A resolver answer that needs more room than this is not worth the memory.
constexpr size_t kMaxLookupBuffer = 64 * 1024;

}  // namespace

HostLookup LookUpIPv4Host(const std::string& host, uint32_t& address, int& errorCode) {
  std::vector<char> work(2048);
  hostent entry{};
  hostent* found = nullptr;
  int lookupError = 0;
  while (gethostbyname_r(host.c_str(), &entry, work.data(), work.size(), &found, &lookupError) == ERANGE &&
         work.size() < kMaxLookupBuffer)
    work.resize(work.size() * 2);
  if (found == nullptr) {
    errorCode = LookupErrorCode(lookupError > 0 ? lookupError : NO_RECOVERY);
    return HostLookup::NotFound;
  }
  // Only a four-byte IPv4 address fits the destination.
  if (found->h_addrtype != AF_INET || found->h_length != 4 || found->h_addr_list == nullptr ||
      found->h_addr_list[0] == nullptr) {
    errorCode = LookupErrorCode(NO_DATA);
    return HostLookup::NoIPv4Address;
  }
  std::memcpy(&address, found->h_addr_list[0], 4);
  errorCode = 0;
  return HostLookup::Found;
}

}  // namespace platform
