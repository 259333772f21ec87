/*
 * Checks the IPv4 host lookup: a found name yields its address in network byte order with error
 * zero, and a failed lookup gives NotFound with a code in a Winsock range.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "platform/HostLookup.h"

TEST(HostLookup, FindsTheFirstIPv4AddressOfAName) {
  uint32_t address = 0;
  int error = -1;
  ASSERT_EQ(platform::LookUpIPv4Host("localhost", address, error), platform::HostLookup::Found);
  EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(error, 0);
}

TEST(HostLookup, GivesTheResolversFailureAsAWinsockCode) {
  uint32_t address = 0;
  int error = 0;
  ASSERT_EQ(platform::LookUpIPv4Host("wls-no-such-host.invalid", address, error), platform::HostLookup::NotFound);
  EXPECT_GE(error, 11001);
  EXPECT_LE(error, 11004);
}
