#pragma once
// gethostbyname for the ping and the DICOM connection: the first IPv4
// address of a host name, with the resolver's failure as a Winsock code.

#include <cstdint>
#include <string>

namespace platform {

enum class HostLookup { Found, NoIPv4Address, NotFound };

// address: the first address, network byte order, when Found. errorCode:
// 11000 + h_errno when NotFound (11003 when the resolver names no reason),
// 11004 when the host has no IPv4 address.
HostLookup LookUpIPv4Host(const std::string& host, uint32_t& address, int& errorCode);

}  // namespace platform
