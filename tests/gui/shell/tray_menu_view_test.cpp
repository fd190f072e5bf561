#include "gui/shell/tray_menu_view.hpp"

#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

// What the menu shows: one line per action, "-" for a separator, a
// submenu's lines indented under its title; "[x]" for a check, "(off)" for a
// disabled entry.
void describe(const QMenu& menu, const std::string& indent, std::vector<std::string>& out) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      out.push_back(indent + "-");
      continue;
    }
    std::string line = indent + action->text().toStdString();
    if (action->isCheckable()) line += action->isChecked() ? " [x]" : " [ ]";
    if (!action->isEnabled()) line += " (off)";
    out.push_back(line);
    if (action->menu()) describe(*action->menu(), indent + "  ", out);
  }
}

std::vector<std::string> describe(const QMenu& menu) {
  std::vector<std::string> out;
  describe(menu, "", out);
  return out;
}

TrayMenuModel withServers(std::vector<TrayEntry> servers, bool connectEnabled = true) {
  return TrayMenuModel{
      "Korvane",
      {TrayEntry::Action("show", "Show"), TrayEntry::Submenu("select", "Servers", std::move(servers)),
       TrayEntry::Separator(), TrayEntry::Action("connect", "Connect", connectEnabled)}};
}

struct TrayMenuViewTest : ::testing::Test {
  QMenu menu;
  std::vector<std::string> chosen;
  TrayMenuView view{&menu, [this](const std::string& id) { chosen.push_back(id); }};

  QMenu* servers() { return menu.actions()[1]->menu(); }
};

TEST_F(TrayMenuViewTest, ANewModelUpdatesTheSameActionsInPlace) {
  view.Show(withServers({TrayEntry::Action("a", "Amsterdam", true, true), TrayEntry::Action("b", "Berlin")}));
  const QList<QAction*> before = servers()->actions();
  QAction* connect = menu.actions()[3];

  view.Show(
      withServers({TrayEntry::Action("c", "Cairo"), TrayEntry::Action("d", "Dublin", false, true)}, false));
  EXPECT_EQ(describe(menu), (std::vector<std::string>{"Show", "Servers", "  Cairo", "  Dublin [x] (off)", "-",
                                                      "Connect (off)"}));
  EXPECT_EQ(servers()->actions(), before);
  EXPECT_EQ(menu.actions()[3], connect);

  // A choice reports the id the entry has now; a disabled one is not taken.
  servers()->actions()[0]->trigger();
  connect->trigger();
  menu.actions()[0]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"c", "show"}));
}

TEST_F(TrayMenuViewTest, OnlyTheDifferenceIsAddedOrRemoved) {
  view.Show(withServers({TrayEntry::Action("a", "Amsterdam"), TrayEntry::Action("b", "Berlin")}));
  QAction* first = servers()->actions()[0];

  view.Show(withServers({TrayEntry::Action("a", "Amsterdam"), TrayEntry::Action("b", "Berlin"),
                         TrayEntry::Action("c", "Cairo")}));
  EXPECT_EQ(describe(*servers()), (std::vector<std::string>{"Amsterdam", "Berlin", "Cairo"}));
  EXPECT_EQ(servers()->actions()[0], first);
  servers()->actions()[2]->trigger();

  view.Show(withServers({TrayEntry::Action("b", "Berlin")}));
  EXPECT_EQ(describe(*servers()), (std::vector<std::string>{"Berlin"}));
  EXPECT_EQ(servers()->actions()[0], first);
  first->trigger();

  view.Show(withServers({}));
  EXPECT_TRUE(servers()->actions().empty());
  EXPECT_EQ(chosen, (std::vector<std::string>{"c", "b"}));
}

TEST_F(TrayMenuViewTest, AnEntryOfAnotherKindReplacesTheRestOfItsMenu) {
  view.Show(withServers({TrayEntry::Action("a", "Amsterdam")}));
  QAction* show = menu.actions()[0];
  // A separator where the submenu was: the submenu and what follows go.
  view.Show(TrayMenuModel{"Korvane",
                          {TrayEntry::Action("show", "Show"), TrayEntry::Separator(),
                           TrayEntry::Submenu("more", "More", {TrayEntry::Action("x", "Extra", true, true)}),
                           TrayEntry::Action("quit", "Quit")}});
  EXPECT_EQ(describe(menu), (std::vector<std::string>{"Show", "-", "More", "  Extra [x]", "Quit"}));
  EXPECT_EQ(menu.actions()[0], show);
  menu.actions()[2]->menu()->actions()[0]->trigger();
  menu.actions()[3]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"x", "quit"}));

  // Back to unchecked: no longer checkable, as a new entry would be.
  view.Show(TrayMenuModel{"Korvane",
                          {TrayEntry::Action("show", "Show"), TrayEntry::Separator(),
                           TrayEntry::Submenu("more", "More", {TrayEntry::Action("x", "Extra")}, false),
                           TrayEntry::Action("quit", "Quit")}});
  EXPECT_EQ(describe(menu), (std::vector<std::string>{"Show", "-", "More (off)", "  Extra", "Quit"}));
}

TEST_F(TrayMenuViewTest, AWholeNewListKeepsTheSubmenuInItsPlace) {
  // Enough changes that the submenu is updated out of its menu and put back.
  auto list = [](const std::string& prefix, std::size_t checked) {
    std::vector<TrayEntry> servers;
    for (std::size_t i = 0; i < 40; ++i) {
      const std::string name = prefix + std::to_string(i);
      servers.push_back(TrayEntry::Action(name, QString::fromStdString(name), true, i == checked));
    }
    return servers;
  };
  view.Show(withServers(list("a", 0)));
  QAction* select = menu.actions()[1];
  const QList<QAction*> before = servers()->actions();

  view.Show(withServers(list("b", 39)));
  EXPECT_EQ(menu.actions()[1], select);
  EXPECT_EQ(servers()->actions(), before);
  const std::vector<std::string> shown = describe(menu);
  ASSERT_EQ(shown.size(), 44u);
  EXPECT_EQ(shown[1], "Servers");
  EXPECT_EQ(shown[2], "  b0");
  EXPECT_EQ(shown[41], "  b39 [x]");
  EXPECT_EQ(shown[42], "-");
  servers()->actions()[5]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"b5"}));
}

}  // namespace
}  // namespace korvane::shell
