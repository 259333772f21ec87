#pragma once
// Two network namespaces of a test's own, joined by a veth pair: a pinger
// (10.200.0.1/24, default route via the router) and a router (10.200.0.254)
// whose routes answer the pinger in every way a network can:
//   10.200.0.254    echo reply
//   10.202.0.0/16   no route: net unreachable (ICMP 3/0)
//   10.203.0.0/16   "unreachable" route: host unreachable (ICMP 3/1)
//   10.205.0.0/16   "blackhole" route: nothing comes back
//   10.200.0.77     on the link, but nobody there (ARP fails)
// The names are unique per process, so tests may run side by side; the
// namespaces are deleted when the object goes.

#include <functional>
#include <string>

namespace testsupport {

// Empty when this process may open an ICMP socket; otherwise why not, for a
// test's skip message.
std::string IcmpUnavailable();

class PingNetwork {
 public:
  PingNetwork();
  ~PingNetwork();
  PingNetwork(const PingNetwork&) = delete;
  PingNetwork& operator=(const PingNetwork&) = delete;

  // False, with the reason, where the machine does not let us build it.
  bool Ready() const { return why_.empty(); }
  const std::string& WhyNot() const { return why_; }

  // Runs work with this thread inside the pinger's namespace.
  void InPinger(const std::function<void()>& work) const;

  // Lets every group open ping sockets in the pinger (the kernel's default lets none).
  bool AllowPingSockets() const;
  // Makes an unanswered ARP fail well within the ping's second (three probes of
  // 100 ms; Linux waits 3 s by default).
  bool ShortenArpRetransmit() const;

 private:
  bool Run(const std::string& command) const;

  std::string pinger_;
  std::string router_;
  std::string why_;
};

}  // namespace testsupport
