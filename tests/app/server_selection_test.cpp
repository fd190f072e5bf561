/*
 * Pins down how server labels are built and how the chosen server survives list refreshes, running
 * connections and a restored session. The label tests pass plain lists to free functions; the
 * others drive a ServerSelection through Apply or Merge, SetState and the select calls, then read
 * CurrentID, View and StaleConnectedID. A server is identified by its id, while its label comes
 * from the name plus parts of the id where names clash. The object carries its restore flag,
 * connection state and dropped server from call to call, so the order of steps inside a test
 * matters.
 */
#include "gui/app/server_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::app {
namespace {

using api::ConfigItem;

ConfigItem item(std::string name, std::string id) { return ConfigItem{name, "vless://" + id, id}; }

// Full ids are 64 characters and the short id in a label is the first 8, so kIdA shows up as
// "aaaaaaaa".
const std::string kIdA = std::string(64, 'a');
const std::string kIdB = std::string(64, 'b');
const std::string kIdC = std::string(64, 'c');
const std::string kIdA2 = std::string(8, 'a') + std::string(56, 'd');  // shares its first 8 with kIdA

// Labels go through steps until one is free: the plain name if no other server shares it, the name
// with the short id, the name with the whole id, and last the position. Three copies of kIdA take
// "A (aaaaaaaa)", then the whole id, then the whole id with " #3", counted from one. A unique name
// that equals an earlier label skips the short form. With an empty id the short and whole forms
// are both "X ()", so the second server goes straight to "X ( #2)".
TEST(ServerLabelsTest, LabelsAreUniqueInEveryCase) {
  struct Case {
    const char* what;
    std::vector<ConfigItem> configs;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"distinct names stay plain", {item("A", kIdA), item("B", kIdB)}, {"A", "B"}},
      {"a shared name gets the short id",
       {item("A", kIdA), item("A", kIdB), item("B", kIdC)},
       {"A (aaaaaaaa)", "A (bbbbbbbb)", "B"}},
      {"short ids that collide fall back to the whole id",
       {item("A", kIdA), item("A", kIdA2)},
       {"A (aaaaaaaa)", "A (" + kIdA2 + ")"}},
      {"a name equal to an earlier label gets the whole id",
       {item("A", kIdA), item("A", kIdB), item("A (aaaaaaaa)", kIdC)},
       {"A (aaaaaaaa)", "A (bbbbbbbb)", "A (aaaaaaaa) (" + kIdC + ")"}},
      {"the same server twice gets its position",
       {item("A", kIdA), item("A", kIdA), item("A", kIdA)},
       {"A (aaaaaaaa)", "A (" + kIdA + ")", "A (" + kIdA + " #3)"}},
      {"unparsable links share the empty id", {item("X", ""), item("X", "")}, {"X ()", "X ( #2)"}},
  };
  for (const auto& c : cases) {
    ServerOptions got = serverConfigOptions(c.configs);
    EXPECT_EQ(got.labels, c.labels) << c.what;
    for (std::size_t i = 0; i < got.labels.size(); ++i) {
      // Labels are the keys here. Two servers with different ids under one label could not both
      // lead back to their own id.
      EXPECT_EQ(got.idByOption.at(got.labels[i]), c.configs[i].ID) << c.what;
    }
    // An id maps to the label of its last server.
    if (!c.configs.empty()) {
      // With three copies of kIdA the map holds the label ending in "#3". The guard is there
      // because back() needs a non-empty list.
      EXPECT_EQ(got.optionByID.at(c.configs.back().ID), got.labels.back()) << c.what;
    }
  }
}

// The id wins over the text: kIdB is found although "Frankfurt" names the other server. The later
// calls pass the unlisted kIdC, so the label map and then the name have to decide.
TEST(ServerLabelsTest, ASelectionIsFoundByIdThenLabelThenTrimmedName) {
  std::vector<ConfigItem> list = {item(" Frankfurt ", kIdA), item("Paris", kIdB)};
  std::map<std::string, std::string> byLabel = {{"Old label", kIdB}};
  EXPECT_EQ(configIDForSelection(list, kIdB, "Frankfurt"), kIdB);
  EXPECT_EQ(configIDForSelection(list, kIdC, "Old label", &byLabel), kIdB);
  // Both sides are trimmed, so " Frankfurt " in the list and "Frankfurt\t" meet as "Frankfurt".
  // Case still counts, as the next call shows.
  EXPECT_EQ(configIDForSelection(list, kIdC, "Frankfurt\t"), kIdA);
  EXPECT_EQ(configIDForSelection(list, kIdC, "frankfurt"), "");
  EXPECT_EQ(configIDForSelection({}, kIdA, "Frankfurt"), "");
}

TEST(ServerSelectionTest, ARefreshedListKeepsTheSelectionByIdEvenWhenRenamedOrMoved) {
  ServerSelection sel;
  // The second argument is the last connected server. Empty means there is none to restore, so the
  // first entry is selected.
  sel.Merge({item("A", kIdA), item("B", kIdB)}, "");
  EXPECT_EQ(sel.CurrentID(), kIdA);
  ASSERT_TRUE(sel.SelectByID(kIdB));

  // The label "B" no longer exists after this merge. A match by label would miss and fall back to
  // the first server, C.
  sel.Merge({item("C", kIdC), item("B renamed", kIdB)}, "");
  EXPECT_EQ(sel.CurrentID(), kIdB);
  EXPECT_EQ(sel.View().selected, "B renamed");

  // Dropped while idle: the first server is selected.
  sel.Merge({item("C", kIdC), item("A", kIdA)}, "");
  EXPECT_EQ(sel.CurrentID(), kIdC);
  EXPECT_EQ(sel.StaleConnectedID(), "");
}

TEST(ServerSelectionTest, ShareLinksThatDifferOnlyInUserIdOrNameKeepTheSelection) {
  auto [before, n1] = api::ConfigItemsFromLinks(
      {"vless://0b1c3a3e-0000-4000-8000-000000000001@a.example.test:443?type=tcp&security=tls#One",
       "vless://0b1c3a3e-0000-4000-8000-000000000001@b.example.test:443?type=tcp&security=tls#Two"});
  auto [after, n2] = api::ConfigItemsFromLinks(
      {"vless://0b1c3a3e-0000-4000-8000-000000000001@a.example.test:443?type=tcp&security=tls#One",
       "vless://99999999-0000-4000-8000-000000000009@b.example.test:443?type=tcp&security=tls#Renamed"});
  ServerSelection sel;
  sel.Apply(before, before[1].ID);
  // If the new user id or name changed the server's id, the merge would not find the old selection
  // and the name read below would be "One".
  sel.Merge(after, "");
  ASSERT_TRUE(sel.Selected());
  EXPECT_EQ(sel.Selected()->Name, "Renamed");
}

TEST(ServerSelectionTest, TheSelectionIsLockedWhileAConnectionRuns) {
  ServerSelection sel;
  sel.Apply({item("A", kIdA), item("B", kIdB)}, kIdA);
  for (ConnState s : {ConnState::Connecting, ConnState::Connected, ConnState::Disconnecting}) {
    sel.SetState(s);
    EXPECT_FALSE(sel.SelectByID(kIdB));
    EXPECT_FALSE(sel.SelectOption("B"));
    // The drop-down is disabled and shown back on the connected server.
    EXPECT_EQ(sel.View(), (SelectorView{{"A", "B"}, "A", false}));
  }
  // Back in Idle the selection can move again. An unknown label, an unlisted id and an empty id
  // are still refused and leave kIdB in place.
  sel.SetState(ConnState::Idle);
  EXPECT_TRUE(sel.SelectOption("B"));
  EXPECT_EQ(sel.View(), (SelectorView{{"A", "B"}, "B", true}));
  EXPECT_FALSE(sel.SelectOption("nope"));
  EXPECT_FALSE(sel.SelectByID(kIdC));
  EXPECT_FALSE(sel.SelectByID(""));
  EXPECT_EQ(sel.CurrentID(), kIdB);
}

TEST(ServerSelectionTest, AConnectedServerDroppedByARefreshStaysUntilTheConnectionEnds) {
  ServerSelection sel;
  sel.Apply({item("A", kIdA), item("B", kIdB)}, kIdB);
  sel.SetState(ConnState::Connected);

  // B is missing from the new list but still connected, so it is kept as the last option, after A
  // and C, and reported as stale.
  sel.Merge({item("A", kIdA), item("C", kIdC)}, "");
  EXPECT_EQ(sel.CurrentID(), kIdB);
  EXPECT_EQ(sel.StaleConnectedID(), kIdB);
  EXPECT_EQ(sel.View().options, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_FALSE(sel.DiscardStaleConnected());  // still connected

  sel.SetState(ConnState::Disconnecting);
  // Disconnecting still counts as a running connection. The discard succeeds only in Idle, where B
  // leaves the options and the first server takes over; a second discard finds nothing to drop.
  EXPECT_FALSE(sel.DiscardStaleConnected());
  sel.SetState(ConnState::Idle);
  EXPECT_TRUE(sel.DiscardStaleConnected());
  EXPECT_EQ(sel.CurrentID(), kIdA);
  EXPECT_EQ(sel.View(), (SelectorView{{"A", "C"}, "A", true}));
  EXPECT_FALSE(sel.DiscardStaleConnected());
}

TEST(ServerSelectionTest, ARefreshWhileConnectedKeepsTheConnectedServerSelected) {
  ServerSelection sel;
  sel.Apply({item("A", kIdA), item("B", kIdB)}, kIdB);
  sel.SetState(ConnState::Connected);
  // Even with a last connected server waiting to be restored.
  sel.SetRestoreLastConnected();
  // The restore flag is set and kIdA is passed as last connected, yet the running connection takes
  // precedence. Nothing is stale because kIdB is in the new list.
  sel.Merge({item("A", kIdA), item("B", kIdB)}, kIdA);
  EXPECT_EQ(sel.CurrentID(), kIdB);
  EXPECT_EQ(sel.StaleConnectedID(), "");
}

TEST(ServerSelectionTest, TheFirstListAfterStartOrLogOutSelectsTheLastConnectedServer) {
  ServerSelection sel;
  ASSERT_TRUE(sel.RestoreLastConnectedPending());
  sel.Merge({item("A", kIdA), item("B", kIdB)}, kIdB);
  EXPECT_EQ(sel.CurrentID(), kIdB);
  EXPECT_FALSE(sel.RestoreLastConnectedPending());
  ASSERT_TRUE(sel.SelectByID(kIdA));
  sel.Merge({item("A", kIdA), item("B", kIdB)}, kIdB);  // used once only
  EXPECT_EQ(sel.CurrentID(), kIdA);

  sel.Clear();
  // The first merge used up the flag, so it has to be set again before the next list can restore a
  // server.
  sel.SetRestoreLastConnected();
  EXPECT_EQ(sel.View(), (SelectorView{{}, "", true}));
  EXPECT_FALSE(sel.Selected());
  sel.Merge({item("A", kIdA), item("B", kIdB)}, kIdC);  // not listed: the first
  EXPECT_EQ(sel.CurrentID(), kIdA);
  sel.Merge({}, "");
  EXPECT_EQ(sel.CurrentID(), "");
}

TEST(ServerSelectionTest, ACachedSessionRestoresTheBestKnownServer) {
  std::vector<ConfigItem> entries = {item("A", kIdA), item("B", kIdB), item("C", kIdC)};
  struct Case {
    const char* what;
    bool restoreFlag;
    std::string current, last, cachedID, cachedName, want;
  };
  // With the flag set, the order is last connected id, cached id, cached name, first entry; a
  // value that is not listed is passed over, like the id of 64 'f'. Without the flag the cached
  // values are ignored and the current server or the first one is taken.
  const std::vector<Case> cases = {
      {"last connected first", true, "", kIdC, kIdB, "B", kIdC},
      {"then the cached id", true, "", "", kIdB, "C", kIdB},
      {"then the cached name", true, "", std::string(64, 'f'), "", "C", kIdC},
      {"then the first", true, "", "", "", "Z", kIdA},
      {"without the flag the current one", false, kIdB, kIdC, kIdC, "C", kIdB},
      {"without the flag and no current one the first", false, "", kIdC, kIdC, "C", kIdA},
  };
  for (const auto& c : cases) {
    ServerSelection sel;
    if (!c.restoreFlag) sel.Merge(entries, "");  // uses up the start-up flag
    // Applied after the merge, which has just selected kIdA, so that the case's own current id is
    // the one in force.
    sel.Apply(entries, c.current);
    EXPECT_EQ(sel.RestoreFromCache(entries, c.last, c.cachedID, c.cachedName), c.want) << c.what;
    EXPECT_EQ(sel.CurrentID(), c.want) << c.what;
    EXPECT_FALSE(sel.RestoreLastConnectedPending()) << c.what;
  }
  ServerSelection empty;
  EXPECT_EQ(empty.RestoreFromCache({}, kIdA, kIdA, "A"), "");
}

}  // namespace
}  // namespace korvane::app
