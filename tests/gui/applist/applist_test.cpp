#include "gui/applist/applist.hpp"

#include <gtest/gtest.h>

namespace korvane::applist {
namespace {

using Strings = std::vector<std::string>;

TEST(ParseAppList, SplitsTrimsAndDropsCaseTwins) {
  const std::pair<std::string_view, Strings> cases[] = {
      {"chrome\n\nTelegram,telegram;/opt/My App/bin/app\r\n", {"chrome", "Telegram", "/opt/My App/bin/app"}},
      {"", {}},
      {" ;,\r\n\t", {}},
      {"  firefox  ", {"firefox"}},
      {"a;A;b\rB\na", {"a", "b"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseAppList(text), want) << text;
}

TEST(AppendAppPath, NormalisesTheListAndAddsOnlyNewNames) {
  EXPECT_EQ(appendAppPath("telegram,\n\nfirefox", "TELEGRAM"), "telegram\nfirefox");
  EXPECT_EQ(appendAppPath("", "  steam "), "steam");
  EXPECT_EQ(appendAppPath("a;b", "/usr/bin/c"), "a\nb\n/usr/bin/c");
  // A blank pick changes nothing, not even the separators.
  EXPECT_EQ(appendAppPath("a;b", "  "), "a;b");
}

TEST(OwnProcess, MatchesThisProgramInAnyCaseWithOrWithoutExe) {
  const std::pair<std::string_view, bool> cases[] = {
      {"korvane", true},
      {"  KorVane-Helper ", true},
      {"IMAGE-VIEWER-PRO", true},
      {"image-viewer-pro.EXE", true},
      {"image-viewer-pr", true},  // ps cuts the name to 15 bytes
      {"image-viewer-p", false},
      {"image-viewer-prox", false},
      {"", false},
      {"firefox", false},
  };
  for (const auto& [name, own] : cases)
    EXPECT_EQ(isOwnProcessName(name, "/opt/x/image-viewer-pro"), own) << name;
  EXPECT_TRUE(isOwnProcessName("tool", "/opt/x/Tool.exe"));
  EXPECT_FALSE(isOwnProcessName("tool", ""));
}

TEST(RunningApps, KeepsFirstSpellingSortedAndSkipsThisProgram) {
  const std::string ps = "systemd\n  Xorg \n\nfirefox\nFirefox\nkorvane\nbash\nbash\nViewer\n";
  EXPECT_EQ(runningAppNames(ps, "/usr/bin/viewer"), (Strings{"Xorg", "bash", "firefox", "systemd"}));
}

TEST(RunningApps, WrapsTheRunnersError) {
  auto got = listRunningAppsLinuxWith(
      [](const std::string&, const std::vector<std::string>&) -> base::Result<std::string> {
        return base::Fail("exec: \"ps\": executable file not found in $PATH");
      });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "list running apps: exec: \"ps\": executable file not found in $PATH");
}

}  // namespace
}  // namespace korvane::applist
