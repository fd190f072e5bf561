// What the tray menu shows, computed from the selection: the server entries
// sorted by label with a check mark on the selected one, the signature that
// tells whether a rebuild changes anything, and the enabled states per
// connection state. The shell renders the model into its QMenu. Every
// function here is pure: any thread.
#pragma once

#include <string>
#include <vector>

#include "gui/app/conn_state.hpp"
#include "gui/app/server_selection.hpp"

namespace korvane::app {

struct TrayChoice {
  std::string id;
  std::string label;
  bool operator==(const TrayChoice&) const = default;
};

// One choice per listed server, labelled as in the drop-down (the name when
// the drop-down has no label for it), sorted by label bytes, then by id.
std::vector<TrayChoice> trayChoices(const SelectionSnapshot& selection);

// "<state>::<selected id>::<id>=<label>|<id>=<label>..."
std::string traySignature(ConnState state, const std::string& selectedID,
                          const std::vector<TrayChoice>& choices);

// The items that depend on the connection state: servers and the select
// item only while idle, connect while idle with a server selected,
// disconnect while connected.
struct TrayEnabled {
  bool select = false;
  bool servers = false;
  bool connect = false;
  bool disconnect = false;
  bool operator==(const TrayEnabled&) const = default;
};
TrayEnabled trayEnabledStates(ConnState state, bool serverSelected);

struct TrayServerItem {
  std::string id;    // selects this server when chosen
  std::string text;  // the label, with " ✓" on the selected server
  bool operator==(const TrayServerItem&) const = default;
};

struct TrayMenuModel {
  std::string signature;
  std::vector<TrayServerItem> servers;  // in menu order
  TrayEnabled enabled;
};
TrayMenuModel buildTrayMenu(const SelectionSnapshot& selection);

// The items' texts in the current language.
struct TrayTexts {
  std::string show, select, connect, disconnect, quit;
};
TrayTexts trayTexts();

}  // namespace korvane::app
