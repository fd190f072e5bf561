/*
 * Turns a selection snapshot into the tray menu's sorted entries, enabled flags and a signature
 * string that reflects the state, the selected id and the entries. It works on the snapshot alone
 * and takes no lock.
 */
#include "gui/app/tray_menu.hpp"

#include <algorithm>

#include "gui/i18n/tr.hpp"

namespace korvane::app {

std::vector<TrayChoice> trayChoices(const SelectionSnapshot& selection) {
  std::vector<TrayChoice> choices;
  choices.reserve(selection.configs.size());
  for (const auto& c : selection.configs) {
    auto it = selection.optionByID.find(c.ID);
    choices.push_back({c.ID, it != selection.optionByID.end() ? it->second : c.Name});
  }
  // Equal labels are ordered by id, so the order of the subscription does not alter the signature.
  std::sort(choices.begin(), choices.end(), [](const TrayChoice& a, const TrayChoice& b) {
    return a.label != b.label ? a.label < b.label : a.id < b.id;
  });
  return choices;
}

std::string traySignature(ConnState state, const std::string& selectedID,
                          const std::vector<TrayChoice>& choices) {
  // Choices a and b with b selected while idle give "0::b::a=A|b=B".
  std::string sig = std::to_string(static_cast<int>(state)) + "::" + selectedID + "::";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) sig += '|';
    sig += choices[i].id + "=" + choices[i].label;
  }
  return sig;
}

TrayEnabled trayEnabledStates(ConnState state, bool serverSelected) {
  bool idle = state == ConnState::Idle;
  // Connecting, like any state other than Idle and Connected, turns all four off.
  return TrayEnabled{idle, idle, idle && serverSelected, state == ConnState::Connected};
}

TrayMenuModel buildTrayMenu(const SelectionSnapshot& selection) {
  std::vector<TrayChoice> choices = trayChoices(selection);
  TrayMenuModel model;
  model.signature = traySignature(selection.state, selection.selectedID, choices);
  for (const auto& c : choices) {
    // Without the emptiness check, a server with an empty id would be ticked when nothing is
    // selected.
    bool checked = !selection.selectedID.empty() && c.id == selection.selectedID;
    model.servers.push_back({c.id, checked ? c.label + " ✓" : c.label});
  }
  // selected is empty for a server without a link, so a ticked entry alone does not count as a
  // selected server here.
  model.enabled = trayEnabledStates(selection.state, selection.selected.has_value());
  return model;
}

TrayTexts trayTexts() {
  return TrayTexts{i18n::Tr("tray.show"), i18n::Tr("tray.select"), i18n::Tr("tray.connect"),
                   i18n::Tr("tray.disconnect"), i18n::Tr("tray.quit")};
}

}  // namespace korvane::app
