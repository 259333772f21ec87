/*
 * Starts a real systemd user manager for tests inside unshare's private mount and PID namespaces,
 * with its runtime, config and data folders in a temporary folder and unit files written from
 * templates into run/systemd/user. The constructor installs every template under a per-process
 * name, InstallUnitAs and InstallMasked can add more, and Start must come after them. Start makes
 * control groups of its own, launches a shell that joins them and execs systemd, and polls until
 * the manager answers on run/bus. ActiveState, MainPid and Enqueue each open a new connection to
 * that bus; Stop, which the destructor also runs, signals systemd and removes the control groups.
 */
#include "tests/service/PrivateSystemd.h"

#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

// The trailing slash lets a template name plus ".service" be appended directly.
constexpr char kUnitTemplates[] = WLS_SOURCE_DIR "/tests/service/units/";
// Longer than any test; the namespace's first process ends it all then.
constexpr int kLifetimeSeconds = 180;
// Seconds that Start waits for systemd to answer before giving up.
constexpr int kReadySeconds = 10;

// The first of the two usual locations that is executable; empty when neither is, which
// Unavailable reports.
std::string SystemdBinary() {
  for (const char* path : {"/lib/systemd/systemd", "/usr/lib/systemd/systemd"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

// A client connection to the given address, or null if any step fails. On failure the half-made
// bus is released here, so callers only unref what they receive.
sd_bus* OpenBus(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  // The timeout is in microseconds: each method call waits at most five seconds for a reply.
  sd_bus_set_method_call_timeout(bus, 5'000'000);
  return bus;
}

// LoadUnit loads the unit if needed and returns its object path. The result is empty on any error,
// which callers treat as an unknown unit; the reply and error are released on both paths.
std::string UnitPath(sd_bus* bus, const std::string& unit) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::string path;
  if (sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                         "org.freedesktop.systemd1.Manager", "LoadUnit", &error, &reply, "s", unit.c_str()) >= 0) {
    const char* text = nullptr;
    if (sd_bus_message_read(reply, "o", &text) >= 0 && text != nullptr) path = text;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return path;
}

}  // namespace

// Returns the first reason found. Root is checked first because the mounts in Start need it.
std::string PrivateSystemd::Unavailable() {
  if (geteuid() != 0) return "a private systemd needs root (to mount in its own namespace)";
  for (const char* program : {"unshare", "timeout", "dbus-daemon"})
    if (FindProgram(program).empty()) return std::string("no '") + program + "' on this machine";
  if (SystemdBinary().empty()) return "no systemd binary on this machine (package systemd)";
  // The user bus unit is only checked for here; Start waits for run/bus, the socket that unit
  // provides in XDG_RUNTIME_DIR.
  if (access("/usr/lib/systemd/user/dbus.socket", R_OK) != 0)
    return "no user bus unit on this machine (package dbus-user-session)";
  return {};
}

// Skip reasons start with "Skipped:" and tell a machine that lacks something apart from a start
// that failed. prepare runs after the constructor has installed the default units and before
// Start, so the units it installs are in place when systemd loads them.
std::unique_ptr<PrivateSystemd> PrivateSystemd::Launch(std::string& skipReason,
                                                       const std::function<void(PrivateSystemd&)>& prepare) {
  if (const std::string why = Unavailable(); !why.empty()) {
    skipReason = "Skipped: this machine cannot run a private systemd: " + why;
    return nullptr;
  }
  // Returning null below destroys this instance, and its destructor runs Stop.
  auto systemd = std::make_unique<PrivateSystemd>();
  if (prepare) prepare(*systemd);
  std::string why;
  if (!systemd->Start(why)) {
    skipReason = "Skipped: a private systemd could not be started here: " + why;
    return nullptr;
  }
  return systemd;
}

// folder_ is declared before runtime_ and id_, so its path exists when they are built. id_ comes
// from the process id, so the unit and control group names of test programs that run at the same
// time differ.
PrivateSystemd::PrivateSystemd()
    : runtime_(folder_.Path() + "run/"), id_("wls" + std::to_string(getpid())) {
  std::filesystem::create_directories(runtime_ + "systemd/user");
  std::filesystem::create_directories(folder_.Path() + "config");
  std::filesystem::create_directories(folder_.Path() + "data");
  // The XDG base directory rules require XDG_RUNTIME_DIR to have mode 0700.
  chmod(runtime_.c_str(), 0700);
  // Every .service template is installed under Service(stem): units/quick.service becomes
  // wls1234-quick.service. Other files in the folder are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(kUnitTemplates)) {
    if (entry.path().extension() != ".service") continue;
    InstallUnitAs(entry.path().stem().string(), Service(entry.path().stem().string()) + ".service");
  }
  // A masked unit named Service("masked") is always present for tests to use.
  InstallMasked(Service("masked") + ".service");
}

PrivateSystemd::~PrivateSystemd() { Stop(); }

// Every @ID@ becomes id_, so "ExecStart=@ID@-x" with id_ "wls42" becomes "ExecStart=wls42-x". The
// search resumes where the replacement starts; id_ is "wls" plus digits and holds no @ID@, so this
// cannot loop.
void PrivateSystemd::InstallText(const std::string& unitName, std::string text) {
  for (size_t at = text.find("@ID@"); at != std::string::npos; at = text.find("@ID@", at))
    text.replace(at, 4, id_);
  WriteFile(runtime_ + "systemd/user/" + unitName, text);
}

// templateName has no extension: "quick" reads units/quick.service.
void PrivateSystemd::InstallUnitAs(const std::string& templateName, const std::string& unitName) {
  InstallText(unitName, ReadFile(kUnitTemplates + templateName + ".service"));
}

// A symlink to /dev/null is how systemd marks a unit as masked. If the link already exists, the
// error is ignored and the existing file stays.
void PrivateSystemd::InstallMasked(const std::string& unitName) {
  std::error_code ignored;
  std::filesystem::create_symlink("/dev/null", runtime_ + "systemd/user/" + unitName, ignored);
}

bool PrivateSystemd::Start(std::string& why) {
  // The marker /run/systemd/system lets systemd run as a user manager; it is
  // made on a tmpfs that only the private mount namespace sees.
  // The shell moves itself into the control groups given as its arguments
  // ("echo 0" names the writer); systemd then manages below them.
  MakeControlGroups();
  // $0 and $@ are the words after the script: SystemdBinary() and then controlGroups_. Because of
  // the && chain, a failed mkdir or mount ends the shell before systemd starts, and the wait below
  // then finds the process gone.
  const std::string script =
      "for group in \"$@\"; do echo 0 > \"$group/cgroup.procs\"; done;"
      " mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system"
      " && exec \"$0\" --user --log-target=console";
  // unshare forks the command into new mount and PID namespaces: --kill-child kills it if unshare
  // dies, --mount-proc gives it its own /proc, and private propagation keeps its mounts off the
  // host. timeout limits the whole run to kLifetimeSeconds, with a KILL 5 s later.
  std::vector<std::string> argv = {FindProgram("unshare"),
                                   "--mount",
                                   "--pid",
                                   "--fork",
                                   "--kill-child",
                                   "--mount-proc",
                                   "--propagation",
                                   "private",
                                   FindProgram("timeout"),
                                   "-k",
                                   "5",
                                   std::to_string(kLifetimeSeconds),
                                   "/bin/sh",
                                   "-c",
                                   script,
                                   SystemdBinary()};
  // The control groups become $1 onward of the script.
  argv.insert(argv.end(), controlGroups_.begin(), controlGroups_.end());
  // runtime_ is used without its trailing '/': for "/tmp/x/run/" the variable is "/tmp/x/run".
  const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime_.substr(0, runtime_.size() - 1),
                                                "XDG_CONFIG_HOME=" + folder_.Path() + "config",
                                                "XDG_DATA_HOME=" + folder_.Path() + "data",
                                                // An address, even an empty one, breaks the user bus.
                                                "DBUS_SESSION_BUS_ADDRESS"};
  if (!systemd_.Start(argv, environment, folder_.Path() + "systemd.log")) {
    why = "could not start unshare";
    return false;
  }

  // Polls every 50 ms. A dead child ends the wait at once with its log. Otherwise, once run/bus
  // exists, a Version read over a new connection decides; the socket existing is not enough on its
  // own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadySeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!systemd_.Running()) {
      why = "systemd ended at once: " + Log();
      return false;
    }
    if (access((runtime_ + "bus").c_str(), F_OK) == 0) {
      if (sd_bus* bus = OpenBus(BusAddress())) {
        char* version = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_get_property_string(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                                 "org.freedesktop.systemd1.Manager", "Version", &error, &version);
        std::free(version);
        sd_bus_error_free(&error);
        sd_bus_unref(bus);
        if (r >= 0) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "systemd did not answer on its bus within " + std::to_string(kReadySeconds) + " s: " + Log();
  // On time-out the half-started systemd is stopped here. The early-exit path above returns
  // without this, and its control groups stay until the destructor's Stop.
  Stop();
  return false;
}

// Skipped when there is no process id, as before Start. The control groups are removed in either
// case, after the stop so that they are empty by then.
void PrivateSystemd::Stop() {
  // The namespace's first process forwards SIGTERM to systemd, which stops
  // its units and exits; if that hangs, killing unshare takes the namespace down.
  if (systemd_.Pid() > 0) systemd_.Stop(15, FirstChildOf(systemd_.Pid()));
  RemoveControlGroups();
}

void PrivateSystemd::MakeControlGroups() {
  // serial counts calls within the process, so a second Start or a second instance gets new group
  // names such as wls1234-2.
  static int serial = 0;
  const std::string name = id_ + "-" + std::to_string(++serial);
  // "N:name=systemd:/path" for the legacy hierarchy, "0::/path" for the
  // unified one, mounted beside it or at the top.
  std::istringstream lines(ReadFile("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    // Example: "0::/user.slice/x" gives empty controllers and the path /user.slice/x;
    // "1:name=systemd:/" gives name=systemd and the path "", so the group is made at the top of
    // the mount.
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (path == "/") path.clear();
    std::vector<std::string> mounts;
    if (controllers == "name=systemd") mounts = {"/sys/fs/cgroup/systemd"};
    // For the unified hierarchy, the hybrid mount under unified is tried before the top of
    // /sys/fs/cgroup.
    if (controllers.empty() && line.compare(0, first, "0") == 0) mounts = {"/sys/fs/cgroup/unified", "/sys/fs/cgroup"};
    for (const std::string& mount : mounts) {
      // Only a mount whose cgroup.procs is writable is used. The break means at most one group per
      // line, even when mkdir fails, and only groups that were made are recorded for removal.
      if (access((mount + "/cgroup.procs").c_str(), W_OK) != 0) continue;
      const std::string group = mount + path + "/" + name;
      if (mkdir(group.c_str(), 0755) == 0) controlGroups_.push_back(group);
      break;
    }
  }
}

void PrivateSystemd::RemoveControlGroups() {
  // A control group goes with rmdir once it holds neither processes nor
  // groups; the namespace's last processes may take a moment to be gone.
  std::function<bool(const std::filesystem::path&)> remove = [&](const std::filesystem::path& group) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(group, error))
      if (entry.is_directory(error) && !entry.is_symlink(error)) remove(entry.path());
    return rmdir(group.c_str()) == 0 || errno == ENOENT;
  };
  // Up to 50 tries 20 ms apart, about a second per group. A group still there after that is left
  // in place, and the clear below forgets it.
  for (const std::string& group : controlGroups_) {
    for (int attempt = 0; attempt < 50 && !remove(group); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  controlGroups_.clear();
}

std::string PrivateSystemd::Log() const {
  const std::string text = ReadFile(folder_.Path() + "systemd.log");
  // Only the last 2000 characters are kept, so that skip and failure reasons stay short.
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Results in parentheses mark failures, so a test can tell no bus from an unreadable unit;
// "(unknown)" covers both a failed LoadUnit and a failed property read.
std::string PrivateSystemd::ActiveState(const std::string& service) {
  sd_bus* bus = OpenBus(BusAddress());
  if (bus == nullptr) return "(no bus)";
  std::string state = "(unknown)";
  const std::string path = UnitPath(bus, service + ".service");
  char* text = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (!path.empty() && sd_bus_get_property_string(bus, "org.freedesktop.systemd1", path.c_str(),
                                                  "org.freedesktop.systemd1.Unit", "ActiveState", &error, &text) >= 0)
    state = text;
  std::free(text);
  sd_bus_error_free(&error);
  sd_bus_unref(bus);
  return state;
}

// 0 when the bus, the unit or the property cannot be read.
uint32_t PrivateSystemd::MainPid(const std::string& service) {
  sd_bus* bus = OpenBus(BusAddress());
  if (bus == nullptr) return 0;
  uint32_t pid = 0;
  const std::string path = UnitPath(bus, service + ".service");
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // The 'u' type reads MainPID straight into pid as an unsigned 32-bit value; on failure pid stays
  // 0.
  if (!path.empty())
    sd_bus_get_property_trivial(bus, "org.freedesktop.systemd1", path.c_str(), "org.freedesktop.systemd1.Service",
                                "MainPID", &error, 'u', &pid);
  sd_bus_error_free(&error);
  sd_bus_unref(bus);
  return pid;
}

// method is a Manager method that takes a unit name and a mode, such as StartUnit; "replace" lets
// the new job replace a conflicting queued one. True means the job was accepted, not that it has
// finished.
bool PrivateSystemd::Enqueue(const char* method, const std::string& service) {
  sd_bus* bus = OpenBus(BusAddress());
  if (bus == nullptr) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const std::string unit = service + ".service";
  const int r = sd_bus_call_method(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                   "org.freedesktop.systemd1.Manager", method, &error, &reply, "ss", unit.c_str(),
                                   "replace");
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_unref(bus);
  return r >= 0;
}

}  // namespace testsupport
