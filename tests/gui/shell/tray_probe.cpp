// Shows a tray icon with a fixed menu and prints what the user chooses, so a
// test can drive the renderer through the tray host: "ready" once the icon is
// installed, then "action <id>" per choice; "quit" ends it.
#include <cstdio>

#include <QApplication>

#include "gui/shell/tray.hpp"

using korvane::shell::TrayEntry;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  korvane::shell::Tray tray([](const std::string& id) {
    std::printf("action %s\n", id.c_str());
    std::fflush(stdout);
    if (id == korvane::shell::kTrayQuit) QCoreApplication::exit(0);
  });
  tray.SetMenu(korvane::shell::StandardTrayMenu(
      {TrayEntry::Action("server-a", "Amsterdam"), TrayEntry::Action("server-b", "Frankfurt", true, true),
       TrayEntry::Action("server-c", "Zurich", false)},
      true, true, false));
  tray.Start([&tray] {
    // A second model replaces the first, updating the menu in place: the
    // host must see the new label, the moved check and the added entry.
    auto menu = tray.Menu();
    auto& servers = menu.entries[1].entries;
    servers[0].checked = true;
    servers[1].checked = false;
    servers[2].label = "Geneva";
    servers.push_back(TrayEntry::Action("server-d", "Oslo"));
    tray.SetMenu(menu);
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return QApplication::exec();
}
