/*
 * Checks the tray menu model: order and text of the servers, its signature, the enabled items and
 * the translated texts. Most tests fill a ServerSelection, take a snapshot and pass it to
 * buildTrayMenu. After a change they take a new snapshot, since the model is built from that and
 * not from the live selection.
 */
#include "gui/app/tray_menu.hpp"

#include <gtest/gtest.h>

#include "support/i18n_language.hpp"

namespace korvane::app {
namespace {

using api::ConfigItem;

// The id is one character repeated 64 times, so the order of two ids can be read off that
// character.
ConfigItem item(std::string name, char idChar) {
  std::string id(64, idChar);
  return ConfigItem{name, "vless://" + id, id};
}

SelectionSnapshot snapshotOf(ServerSelection& sel) { return sel.Snapshot(); }

TEST(TrayMenuTest, ServersAreSortedByLabelBytesWithTheCheckMarkOnTheSelectedOne) {
  ServerSelection sel;
  // "Zurich" < "amsterdam" in bytes; "Ärhus" (UTF-8) sorts after both.
  sel.Apply({item("amsterdam", 'a'), item("Ärhus", 'b'), item("Zurich", 'c'), item("Zurich", 'd')},
            std::string(64, 'a'));
  TrayMenuModel model = buildTrayMenu(snapshotOf(sel));
  std::vector<std::string> texts;
  for (const auto& s : model.servers) texts.push_back(s.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Zurich (cccccccc)", "Zurich (dddddddd)", "amsterdam ✓", "Ärhus"}));
  // The check mark belongs to the text only; the entry is still identified by its plain id.
  EXPECT_EQ(model.servers[2].id, std::string(64, 'a'));
}

TEST(TrayMenuTest, EqualLabelsAreOrderedByIdAndServersWithoutALabelUseTheirName) {
  SelectionSnapshot snap;
  snap.configs = {item("Same", 'z'), item("Same", 'b'), item("Other", 'c')};
  // Only the server 'c' has a label. "Labelled" sorts before "Same", so it moves from last to
  // first and its name "Other" is not shown. The two equal texts are then ordered by id, 'b'
  // before 'z'.
  snap.optionByID = {{std::string(64, 'c'), "Labelled"}};
  auto choices = trayChoices(snap);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0], (TrayChoice{std::string(64, 'c'), "Labelled"}));
  EXPECT_EQ(choices[1], (TrayChoice{std::string(64, 'b'), "Same"}));
  EXPECT_EQ(choices[2], (TrayChoice{std::string(64, 'z'), "Same"}));
}

TEST(TrayMenuTest, TheSignatureChangesOnlyWithWhatTheMenuShows) {
  ServerSelection sel;
  sel.Apply({item("B", 'b'), item("A", 'a')}, std::string(64, 'a'));
  std::string first = buildTrayMenu(sel.Snapshot()).signature;
  // The parts are 0 for the idle state, the selected id, and the id=label pairs in menu order, so
  // A comes first although B was applied first.
  EXPECT_EQ(first,
            "0::" + std::string(64, 'a') + "::" + std::string(64, 'a') + "=A|" + std::string(64, 'b') + "=B");

  ASSERT_TRUE(sel.SelectByID(std::string(64, 'a')));  // already selected
  EXPECT_EQ(buildTrayMenu(sel.Snapshot()).signature, first);
  ASSERT_TRUE(sel.SelectByID(std::string(64, 'b')));
  TrayMenuModel moved = buildTrayMenu(sel.Snapshot());
  EXPECT_NE(moved.signature, first);
  EXPECT_EQ(moved.servers[0].text, "A");
  EXPECT_EQ(moved.servers[1].text, "B ✓");
  sel.SetState(ConnState::Connecting);
  EXPECT_NE(buildTrayMenu(sel.Snapshot()).signature, moved.signature);
}

TEST(TrayMenuTest, ItemsAreEnabledByConnectionState) {
  struct Case {
    ConnState state;
    bool selected;
    TrayEnabled want;
  };
  // The selection affects only the third value, connect, and only while idle. Connected leaves
  // just the fourth on, and the two states in between switch everything off.
  const std::vector<Case> cases = {
      {ConnState::Idle, true, {true, true, true, false}},
      {ConnState::Idle, false, {true, true, false, false}},
      {ConnState::Connecting, true, {false, false, false, false}},
      {ConnState::Connected, true, {false, false, false, true}},
      {ConnState::Disconnecting, true, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trayEnabledStates(c.state, c.selected), c.want) << static_cast<int>(c.state) << c.selected;
  }

  // No server selected in the model means no connect, even while idle.
  ServerSelection sel;
  // Apply with an empty id leaves nothing selected; it does not pick the first server.
  sel.Apply({item("A", 'a')}, "");
  EXPECT_FALSE(buildTrayMenu(sel.Snapshot()).enabled.connect);
  ASSERT_TRUE(sel.SelectByID(std::string(64, 'a')));
  EXPECT_TRUE(buildTrayMenu(sel.Snapshot()).enabled.connect);
}

TEST(TrayMenuTest, TextsFollowTheCurrentLanguage) {
  testsupport::LanguageScope en("en");
  TrayTexts t = trayTexts();
  EXPECT_EQ(t.show, "Show");
  EXPECT_EQ(t.select, "Select Config");
  EXPECT_EQ(t.connect, "Connect");
  EXPECT_EQ(t.disconnect, "Disconnect");
  EXPECT_EQ(t.quit, "Quit");
  en.set("de");
  // The texts are fetched again after the switch. Only a difference from English is checked, so
  // the translation itself may change.
  EXPECT_NE(trayTexts().quit, "Quit");
}

}  // namespace
}  // namespace korvane::app
