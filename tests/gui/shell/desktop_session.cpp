/*
 * Builds and tears down an isolated desktop from child processes. The constructor prepares a
 * folder tree, writes a bus configuration and starts the bus, whose printed address Env() then
 * passes on to later programs. StartTrayHost and Run start their programs with that environment,
 * and StartTrayHost uses Run to ask the bus whether a tray host has appeared. A failed start is
 * recorded in error_, so callers have to check Ok() first.
 */
#include "desktop_session.hpp"

#include <sys/wait.h>

#include <fstream>
#include <thread>

namespace korvane::testsupport {

namespace {

// Shared with the end-to-end script: the tray icon's place follows from it.
constexpr const char* kPanelConfig = KORVANE_SOURCE_DIR "/tests/support/xfce4-panel.xml";

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// process started later reads it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

}  // namespace

DesktopSession::DesktopSession() {
  if (xvfb_.Display().isEmpty()) {
    error_ = "Xvfb did not start";
    return;
  }
  const auto& d = dir_.Path();
  // This path lies below d/config, which Env() hands out as XDG_CONFIG_HOME. The copy has to be
  // there before the panel starts and asks for its settings.
  const auto panel = d / "config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml";
  std::filesystem::create_directories(panel.parent_path());
  std::filesystem::copy_file(kPanelConfig, panel, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_directories(d / "services");
  std::filesystem::create_directories(d / "runtime");
  std::filesystem::create_directories(d / "home");
  // The runtime folder must be accessible to its owner alone, mode 0700, as programs expect of
  // XDG_RUNTIME_DIR.
  std::filesystem::permissions(d / "runtime", std::filesystem::perms::owner_all);
  std::error_code ec;
  // With the error_code overload a missing service file does not throw; the bus then starts
  // without that service.
  std::filesystem::copy_file("/usr/share/dbus-1/services/org.xfce.Xfconf.service",
                             d / "services/org.xfce.Xfconf.service", ec);
  // With unix:dir= the daemon makes its socket inside the temporary folder, and the single
  // servicedir limits which services it can activate.
  writeFile(d / "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
                d.string() + "</listen><servicedir>" + (d / "services").string() +
                "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                "</busconfig>\n");
  // The bus hands its environment to the services it starts.
  bus_ = ChildProcess::Start(
      {"dbus-daemon", "--config-file=" + (d / "bus.conf").string(), "--nofork", "--print-address=1"}, Env());
  // The daemon prints its address on standard output followed by a newline. Waiting for the
  // newline ensures that the whole address has arrived before it is cut out below.
  if (!bus_ || !bus_->WaitForOutput("\n", std::chrono::seconds(10))) {
    error_ = "dbus-daemon did not start";
    return;
  }
  std::string out = bus_->Output();
  busAddress_ = out.substr(0, out.find('\n'));
}

// The panel goes first because it is a client of both the bus and the X server. The members xvfb_
// and dir_ are destroyed after this body, in reverse order of declaration, so the folder goes
// last.
DesktopSession::~DesktopSession() {
  if (panel_) {
    panel_->Signal(SIGTERM);
    panel_->Wait(std::chrono::seconds(5));
  }
  panel_.reset();
  if (bus_) {
    bus_->Signal(SIGTERM);
    bus_->Wait(std::chrono::seconds(5));
  }
  bus_.reset();
  // Services the bus started (xfconfd) leave when it goes; give them the
  // moment before the folder is removed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

std::map<std::string, std::string> DesktopSession::Env() const {
  const auto& d = dir_.Path();
  std::map<std::string, std::string> env{
      {"DISPLAY", Display()},
      {"XDG_CONFIG_HOME", (d / "config").string()},
      {"XDG_CACHE_HOME", (d / "cache").string()},
      {"XDG_DATA_HOME", (d / "data").string()},
      {"XDG_RUNTIME_DIR", (d / "runtime").string()},
      {"HOME", (d / "home").string()},
      {"NO_AT_BRIDGE", "1"},
      {"QT_QPA_PLATFORM", "xcb"},
      {"WAYLAND_DISPLAY", ""},
  };
  // While the bus itself is being started the address is still empty, so the variable is left out
  // of the map.
  if (!busAddress_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
  return env;
}

bool DesktopSession::StartTrayHost(std::chrono::milliseconds timeout) {
  if (!Ok()) return false;
  // No window manager runs on this display, and without the flag the panel would wait for one.
  panel_ = ChildProcess::Start({"xfce4-panel", "--disable-wm-check"}, Env());
  if (!panel_) return false;
  return WaitUntil(
      [&] {
        // A fresh string for each attempt keeps an earlier reply from counting. A failed dbus-send
        // has no "boolean true" in its output, so it just means asking again. One attempt may take
        // up to 5 s, so the wait can run somewhat past timeout.
        std::string out;
        Run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
             "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
             "string:org.kde.StatusNotifierWatcher", "string:IsStatusNotifierHostRegistered"},
            &out, std::chrono::seconds(5));
        return out.find("boolean true") != std::string::npos;
      },
      timeout);
}

int DesktopSession::Run(const std::vector<std::string>& argv, std::string* output,
                        std::chrono::milliseconds timeout) const {
  auto child = ChildProcess::Start(argv, Env());
  if (!child) return -1;
  const auto status = child->Wait(timeout);
  // The output is copied before the status is judged, so a caller also gets what a failed or
  // overdue program printed.
  if (output) *output = child->Output();
  // A program that exits with 3 yields 3; one that ran out of time or was ended by a signal yields
  // -1.
  if (!status || !WIFEXITED(*status)) return -1;
  return WEXITSTATUS(*status);
}

}  // namespace korvane::testsupport
