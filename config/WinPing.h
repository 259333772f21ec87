#pragma once
// The ping test behind the Setup dialog's Ping button: does the remote PACS
// host answer one ICMP echo request within a second? What happened goes to
// the event log; the administrator sees only "Ping OK" or the failure.

#include <string>

#include "platform/IcmpEcho.h"

// 0 when the host answered; the resolver's error code (11000 + h_errno) when
// its name could not be looked up; 1 for every other failure, an empty host
// included (that one without a log line).
int WinPing(const std::string& host);
int WinPing(const std::string& host, const platform::IcmpOpener& openIcmp);

// The Ping button: WinPing on the host, then "Ping OK" or "ERROR, Ping
// Failed!" in a message box. Returns WinPing's result.
int PingTest(const std::string& host);
