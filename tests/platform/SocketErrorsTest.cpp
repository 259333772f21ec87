/*
 * Checks that platform::SocketErrorCode turns errno values into the Winsock numbers, that
 * LastSocketError applies the same mapping to the current errno, and that LookupErrorCode maps
 * netdb lookup failures into the 11000 range.
 */
#include <netdb.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/SocketErrors.h"

// One row of the table: the errno given to SocketErrorCode and the number expected back.
struct SocketErrorCase {
  int errnoValue;
  int code;
};

class SocketErrorCodes : public ::testing::TestWithParam<SocketErrorCase> {};

TEST_P(SocketErrorCodes, AreTheWinsockNumbersAdministratorsKnow) {
  EXPECT_EQ(platform::SocketErrorCode(GetParam().errnoValue), GetParam().code);
}

// Each Values entry becomes its own numbered case of the suite, so a wrong mapping names its row.
INSTANTIATE_TEST_SUITE_P(Table, SocketErrorCodes,
                         ::testing::Values(SocketErrorCase{ECONNREFUSED, 10061}, SocketErrorCase{ETIMEDOUT, 10060},
                                           SocketErrorCase{ECONNRESET, 10054},
                                           // a send after the peer's reset: Winsock has no broken pipe
                                           SocketErrorCase{EPIPE, 10054}, SocketErrorCase{ENETUNREACH, 10051},
                                           SocketErrorCase{EHOSTUNREACH, 10065}, SocketErrorCase{EWOULDBLOCK, 10035},
                                           SocketErrorCase{EINTR, 10004}, SocketErrorCase{EMFILE, 10024},
                                           // no Winsock twin: the number itself
                                           SocketErrorCase{ENOMEM, ENOMEM}));

// errno is set directly so the call has a known value to read; the expected 10061 is the number
// the table gives ECONNREFUSED.
TEST(SocketErrors, LastSocketErrorReadsErrno) {
  errno = ECONNREFUSED;
  EXPECT_EQ(platform::LastSocketError(), 10061);
}

// Three netdb codes are checked: HOST_NOT_FOUND, TRY_AGAIN and NO_DATA give 11001, 11002 and
// 11004, skipping 11003.
TEST(SocketErrors, LookupFailuresCountFromElevenThousand) {
  EXPECT_EQ(platform::LookupErrorCode(HOST_NOT_FOUND), 11001);
  EXPECT_EQ(platform::LookupErrorCode(TRY_AGAIN), 11002);
  EXPECT_EQ(platform::LookupErrorCode(NO_DATA), 11004);
}
