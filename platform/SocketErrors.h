#pragma once
// Socket error codes in the numbers administrators know from the logs of the
// Windows build: errno values as Winsock codes (ECONNREFUSED is 10061), name
// look-up failures as 11000 + h_errno (host not found is 11001).

namespace platform {

// The Winsock code of an errno value; values without a Winsock twin pass through.
int SocketErrorCode(int errnoValue);

// SocketErrorCode of the calling thread's errno.
int LastSocketError();

// The Winsock code of a resolver failure (h_errno).
int LookupErrorCode(int hErrno);

}  // namespace platform
