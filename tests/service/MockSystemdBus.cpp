#include "tests/service/MockSystemdBus.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {
namespace {

// WLS_SOURCE_DIR is a string macro joined at compile time with the relative path, so the template
// path does not depend on the working directory.
constexpr char kTemplate[] = WLS_SOURCE_DIR "/tests/service/systemd_mock.py";
// Debian's interpreter: the first python3 on PATH may lack Debian's modules.
constexpr char kPython[] = "/usr/bin/python3";
// Passed to timeout as its duration argument, so it is kept as text; the readiness waits use
// kReadySeconds instead.
constexpr char kLifetimeSeconds[] = "120";
constexpr int kReadySeconds = 10;

// Wrapped so that each program ends after its lifetime, and with the test.
std::vector<std::string> Bounded(std::vector<std::string> argv) {
  // timeout sends its signal after 120 s and, with -k 3, a KILL 3 s later; setpriv --pdeathsig
  // KILL has the program killed when its parent ends. Example: {dbus-daemon, --session, ...}
  // becomes {timeout, -k, 3, 120, setpriv, --pdeathsig, KILL, dbus-daemon, --session, ...}.
  std::vector<std::string> words = {FindProgram("timeout"), "-k", "3", kLifetimeSeconds,
                                    FindProgram("setpriv"), "--pdeathsig", "KILL"};
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

// True only when something on the bus answers a read of the manager's Version property; any
// failure to connect, start or call gives false. A new connection is made on each call and
// released before returning.
bool ManagerAnswers(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return false;
  bool answered = false;
  // sd_bus_set_bus_client makes the connection register with the bus as a client, which a call to
  // a named service needs.
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0) {
    char* version = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    answered = sd_bus_get_property_string(bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                          "org.freedesktop.systemd1.Manager", "Version", &error, &version) >= 0;
    // Both frees run whether or not the read worked; version stays null when it failed.
    std::free(version);
    sd_bus_error_free(&error);
  }
  sd_bus_unref(bus);
  return answered;
}

}  // namespace

// The cheapest checks come first: the three programs on PATH, then the fixed interpreter, then
// whether that interpreter can import dbusmock. The import probe's output becomes the reason, and
// an empty result means everything is there.
std::string MockSystemdBus::Unavailable() {
  for (const char* program : {"dbus-daemon", "timeout", "setpriv"})
    if (FindProgram(program).empty()) return std::string("no '") + program + "' on this machine";
  if (access(kPython, X_OK) != 0) return "no /usr/bin/python3 on this machine";
  const ProgramResult probe = RunProgram({kPython, "-c", "import dbusmock"}, {}, 20);
  if (probe.exitCode != 0) return "python3-dbusmock is not installed: " + probe.output;
  return {};
}

// The mock is stopped before the bus it is connected to.
MockSystemdBus::~MockSystemdBus() {
  mock_.Stop(5);
  bus_.Stop(5);
}

// name is appended to the folder path as it is, so it must be a bare file name such as "bus.log".
std::string MockSystemdBus::Log(const char* name) const { return ReadFile(folder_.Path() + name); }

bool MockSystemdBus::StartBus(std::string& why) {
  // The session policy lets anyone own any name: the mock may take systemd's.
  const std::string socket = folder_.Path() + "bus.sock";
  if (!bus_.Start(Bounded({FindProgram("dbus-daemon"), "--session", "--address=unix:path=" + socket, "--nofork",
                           "--nopidfile"}),
                  {}, folder_.Path() + "bus.log")) {
    why = "could not start dbus-daemon";
    return false;
  }
  // Ready means the socket file exists, which dbus-daemon creates once it listens. The loop checks
  // every 20 ms for up to kReadySeconds and leaves early if the daemon has exited, so bus.log then
  // holds its reason.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadySeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (access(socket.c_str(), F_OK) == 0) return true;
    if (!bus_.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = "dbus-daemon did not listen: " + Log("bus.log");
  return false;
}

// Needs StartBus to have run first, since the mock's system bus is the private one from
// BusAddress.
bool MockSystemdBus::StartMock(const std::string& parametersJson, std::string& why) {
  // --system together with DBUS_SYSTEM_BUS_ADDRESS puts the mock on the private bus and not on the
  // machine's system bus; parametersJson is passed as a single argument, with no shell in between.
  if (!mock_.Start(Bounded({kPython, "-m", "dbusmock", "--system", "--template", kTemplate, "--parameters",
                            parametersJson}),
                   {"DBUS_SYSTEM_BUS_ADDRESS=" + BusAddress()}, folder_.Path() + "mock.log")) {
    why = "could not start the mock";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadySeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Ready means ManagerAnswers succeeds, which also shows the mock holds systemd's name; the
    // loop polls every 50 ms and leaves early if the mock has died.
    if (ManagerAnswers(BusAddress())) return true;
    if (!mock_.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "the mock did not answer: " + Log("mock.log");
  return false;
}

}  // namespace testsupport
