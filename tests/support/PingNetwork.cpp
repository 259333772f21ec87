/*
 * Builds a private pair of named network namespaces by running the ip command through /bin/sh
 * under a time limit. It lets a test run code inside the first namespace on the calling thread.
 * The constructor stops at the first failing step and records the reason in why_, which leaves
 * Ready false. A name whose "netns add" succeeded stays set and is deleted by the destructor; a
 * failed add clears its name so nothing is deleted for it. InPinger moves only the calling thread,
 * and a scoped guard moves it back even when the work throws.
 */
#include "tests/support/PingNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "platform/IcmpEcho.h"
#include "tests/support/ChildProcess.h"

namespace testsupport {
namespace {

constexpr int kCommandLimitSeconds = 20;

// A command of the set-up, under a time limit like every program a test starts.
bool RunCommand(const std::string& command) {
  // Only an exit code of 0 counts as success.
  return RunProgram({"/bin/sh", "-c", command}, {}, kCommandLimitSeconds).exitCode == 0;
}

// If "ip -V" does not exit with 0, the constructor attempts no set-up at all.
bool HaveIpCommand() { return RunCommand("ip -V"); }

// Restores the thread's namespace however the work ends.
class NamespaceVisit {
 public:
  explicit NamespaceVisit(const std::string& name) {
    // setns acts on the calling thread only, so the thread's own namespace is opened first. The
    // destructor uses this descriptor to return.
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // ip netns add bind-mounts each named namespace under /run/netns, which is where it is opened
    // from.
    const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
    // Throwing from the constructor means the destructor never runs, so home_ is closed here
    // instead.
    if (!entered) {
      if (home_ >= 0) close(home_);
      throw std::runtime_error("cannot enter network namespace " + name);
    }
  }
  ~NamespaceVisit() {
    if (setns(home_, CLONE_NEWNET) != 0) std::abort();  // carrying on in the wrong namespace would mislead every test after
    close(home_);
  }
  NamespaceVisit(const NamespaceVisit&) = delete;
  NamespaceVisit& operator=(const NamespaceVisit&) = delete;

 private:
  int home_ = -1;
};

}  // namespace

std::string IcmpUnavailable() {
  uint32_t error = 0;
  if (platform::IcmpSocket::Open(error)) return {};
  return "no ICMP socket (error " + std::to_string(error) + "): needs root or a ping group";
}

PingNetwork::PingNetwork() {
  if (geteuid() != 0) {
    why_ = "network namespaces need root";
    return;
  }
  if (!HaveIpCommand()) {
    why_ = "the ip command (iproute2) is not installed";
    return;
  }
  static std::atomic<int> counter{0};
  // The process id plus a per-process counter keep names distinct across test processes and across
  // objects in one process, e.g. "wlsping-4242-0" then "wlsping-4242-1".
  const std::string stem = "wlsping-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  pinger_ = stem + "-a";
  router_ = stem + "-r";
  if (!Run("ip netns add " + pinger_)) {
    why_ = "this machine does not allow network namespaces (ip netns add failed)";
    pinger_.clear();
    return;
  }
  if (!Run("ip netns add " + router_)) {
    why_ = "ip netns add failed for the router";
    router_.clear();
    return;
  }
  const std::string a = "ip -n " + pinger_ + " ", r = "ip -n " + router_ + " ";
  // Order matters. The veth pair must exist before its ends get addresses. The default route needs
  // a0 addressed and up so that its gateway is on a connected network. Forwarding plus the
  // unreachable and blackhole routes then make the router answer each destination range
  // differently.
  const std::string steps[] = {
      "ip link add a0 netns " + pinger_ + " type veth peer name r0 netns " + router_,
      a + "addr add 10.200.0.1/24 dev a0",
      a + "link set a0 up",
      a + "link set lo up",
      r + "addr add 10.200.0.254/24 dev r0",
      r + "link set r0 up",
      r + "link set lo up",
      a + "route add default via 10.200.0.254",
      "ip netns exec " + router_ + " sysctl -qw net.ipv4.ip_forward=1",
      r + "route add unreachable 10.203.0.0/16",
      r + "route add blackhole 10.205.0.0/16",
  };
  for (const std::string& step : steps) {
    if (!Run(step)) {
      why_ = "setting up the test network failed at: " + step;
      return;
    }
  }
}

PingNetwork::~PingNetwork() {
  // Deleting a namespace removes the veth end inside it, and its peer goes with it.
  if (!pinger_.empty()) Run("ip netns del " + pinger_);
  if (!router_.empty()) Run("ip netns del " + router_);
}

bool PingNetwork::Run(const std::string& command) const { return RunCommand(command); }

void PingNetwork::InPinger(const std::function<void()>& work) const {
  // The guard's constructor throws when the namespace cannot be entered, so the work never runs in
  // the wrong namespace.
  NamespaceVisit visit(pinger_);
  work();
}

bool PingNetwork::AllowPingSockets() const {
  // The range 0 to 2147483647 covers every group id. The setting belongs to the pinger's namespace
  // only.
  return Run("ip netns exec " + pinger_ + " sysctl -qw net.ipv4.ping_group_range='0 2147483647'");
}

bool PingNetwork::ShortenArpRetransmit() const {
  // This is a per-interface neighbour setting, applied to a0 inside the pinger's namespace only.
  return Run("ip netns exec " + pinger_ + " sysctl -qw net.ipv4.neigh.a0.retrans_time_ms=100");
}

}  // namespace testsupport
