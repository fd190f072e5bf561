// korvane-bench-inproc GROUP [--samples N] [--cycles N]: prints the group's
// row lines. See inproc.hpp and README.md.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include <QApplication>

#include "desktop_session.hpp"
#include "gui/custom/theme.hpp"
#include "inproc.hpp"

namespace {

// Checks the arguments, brings up a private desktop with the helpers the chosen group needs, runs
// that group's function and prints its rows to standard output, while messages go to standard
// error. The order matters: the desktop's variables enter this process's environment before
// QApplication is built, because Qt finds its display and session bus there. The exit status is 2
// for bad arguments, 1 when the desktop, a helper or the group failed, and 0 otherwise.
constexpr const char* kUsage =
    "usage: korvane-bench-inproc ui|connect|program [--samples N] [--cycles N]\n"
    "                            [--program PATH] [--idle-s N] [--clicks N]\n";

// Accepts a whole decimal number from 1 to 100000 and otherwise leaves *out untouched. "30"
// passes; "", "30x" and "0" do not. A number too large for long comes back from strtol as LONG_MAX
// and fails the range check.
bool parseCount(const char* text, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!text[0] || *end || value < 1 || value > 100000) return false;
  *out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string group = argv[1];
  korvane::bench::InprocOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // A missing or refused value makes the branch false, so it ends in the usage message just as
    // an unknown option does.
    if (arg == "--samples" && value && parseCount(value, &options.samples)) {
      ++i;
    } else if (arg == "--cycles" && value && parseCount(value, &options.cycles)) {
      ++i;
    } else if (arg == "--idle-s" && value && parseCount(value, &options.idleSeconds)) {
      ++i;
    } else if (arg == "--clicks" && value && parseCount(value, &options.clicks)) {
      ++i;
    } else if (arg == "--program" && value) {
      options.program = value;
      ++i;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (group != "ui" && group != "connect" && (group != "program" || options.program.empty())) {
    std::cerr << kUsage;
    return 2;
  }

  // A desktop of this process's own: the tray host draws on its display and
  // the notifications and desktop settings go to its bus.
  korvane::testsupport::DesktopSession desktop;
  if (!desktop.Ok()) {
    std::cerr << "korvane-bench-inproc: desktop: " << desktop.Error() << "\n";
    return 1;
  }
  for (const auto& [name, value] : desktop.Env()) ::setenv(name.c_str(), value.c_str(), 1);
  if (group != "connect" && !desktop.StartTrayHost()) {
    std::cerr << "korvane-bench-inproc: no tray host came up (xfce4-panel)\n";
    return 1;
  }
  // A connect notifies: a notification daemon answers on the desktop's bus,
  // as on a user's desktop (without one the tool waits for its timeout).
  std::unique_ptr<korvane::testsupport::ChildProcess> notifications;
  if (group != "ui") {
    notifications = korvane::testsupport::ChildProcess::Start({"dunst"}, desktop.Env());
    const bool up =
        notifications &&
        korvane::testsupport::WaitUntil(
            [&] {
              std::string out;
              desktop.Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                           "string:org.freedesktop.Notifications"},
                          &out);
              // A started process does not yet answer on the bus; the daemon is ready once it owns
              // the notifications name.
              return out.find("boolean true") != std::string::npos;
            },
            std::chrono::seconds(30));
    if (!up) {
      std::cerr << "korvane-bench-inproc: no notification daemon came up (dunst)\n";
      return 1;
    }
  }

  int rc = 0;
  {
    // The inner scope destroys the application before the daemon is stopped and before the
    // desktop, declared earlier, goes away at return.
    QApplication app(argc, argv);
    korvane::custom::ApplyTheme(&app, korvane::custom::NewDarkThemeWithScale(1));
    auto rows = group == "ui"        ? korvane::bench::UIRows(options)
                : group == "connect" ? korvane::bench::ConnectRows(options)
                                     : korvane::bench::ProgramRows(options);
    if (!rows) {
      std::cerr << "korvane-bench-inproc: " << group << ": " << rows.error().Message() << "\n";
      rc = 1;
    } else {
      for (const auto& row : *rows) std::cout << korvane::bench::FormatRowLine(row) << "\n";
    }
  }
  // Null for the ui group, which starts no daemon.
  if (notifications) {
    notifications->Signal(SIGTERM);
    notifications->Wait(std::chrono::seconds(5));
  }
  return rc;
}
