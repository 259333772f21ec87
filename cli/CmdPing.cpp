// wlsctl ping HOST: the Setup dialog's Ping button without the dialog.

#include <cstdio>

#include "cli/CliCommand.h"
#include "config/WinPing.h"

namespace {

int Run(const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  if (!TakeLogOptions(args)) return 2;
  if (args.size() != 1) {
    std::fprintf(stderr, "wlsctl: usage: wlsctl ping [--log FILE] [--log-level N] HOST\n");
    return 2;
  }
  // Prints "Ping OK" or "ERROR, Ping Failed!"; the reason goes to the log.
  return PingTest(args[0]) == 0 ? 0 : 1;
}

CliCommandRegistration reg({"ping", "ping [--log FILE] [--log-level N] HOST",
                            "send one ICMP echo request to HOST, as the Ping button does", &Run});

}  // namespace
