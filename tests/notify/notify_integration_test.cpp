// Notifications through recording fake tools on a private search path.
#include <gtest/gtest.h>

#include "notify/notify.hpp"
#include "support/engine_fakes.hpp"

namespace korvane::notify {
namespace {

using testsupport::EnvChanges;
using testsupport::FakeTools;
using Args = std::vector<std::string>;

class Notify : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("PATH", tools.BinDir().string());
    env.Set("DISPLAY", ":99");
    env.Unset("WAYLAND_DISPLAY");
    env.Unset("DBUS_SESSION_BUS_ADDRESS");
  }
  FakeTools tools;
  EnvChanges env;
};

TEST_F(Notify, EachToolAloneGetsItsArguments) {
  struct Case {
    std::string tool;
    Args args;
  } cases[] = {
      {"notify-send",
       {"-a", "Korvane", "-t", "3500", "Korvane Connected", "HTTP 127.0.0.1:1 | SOCKS 127.0.0.1:2"}},
      {"kdialog",
       {"--title", "Korvane Connected", "--passivepopup", "HTTP 127.0.0.1:1 | SOCKS 127.0.0.1:2", "4"}},
      {"zenity", {"--notification", "--text", "Korvane Connected: HTTP 127.0.0.1:1 | SOCKS 127.0.0.1:2"}},
      {"xmessage", {"-timeout", "4", "Korvane Connected\nHTTP 127.0.0.1:1 | SOCKS 127.0.0.1:2"}},
  };
  for (const auto& c : cases) {
    FakeTools only;
    only.Add(c.tool);
    env.Set("PATH", only.BinDir().string());
    ASSERT_TRUE(send("Korvane Connected", "HTTP 127.0.0.1:1 | SOCKS 127.0.0.1:2"));
    EXPECT_EQ(only.Calls(), (std::vector<Args>{[&] {
                Args a{c.tool};
                a.insert(a.end(), c.args.begin(), c.args.end());
                return a;
              }()}));
  }
}

TEST_F(Notify, XmessageTextIsTrimmed) {
  tools.Add("xmessage");
  ASSERT_TRUE(send("  Korvane Disconnected", "Stopped \n"));
  EXPECT_EQ(tools.CallsOf("xmessage"),
            (std::vector<Args>{{"-timeout", "4", "Korvane Disconnected\nStopped"}}));
}

TEST_F(Notify, FailingToolFallsThroughToNext) {
  tools.Add("notify-send");
  tools.FailOn("notify-send");
  tools.Add("zenity");
  tools.Add("xmessage");
  ASSERT_TRUE(send("Korvane Connected", "TUN mode active"));
  EXPECT_EQ(tools.CallsOf("zenity"),
            (std::vector<Args>{{"--notification", "--text", "Korvane Connected: TUN mode active"}}));
  EXPECT_EQ(tools.Calls().size(), 2u) << "xmessage must not run after zenity succeeded";
}

TEST_F(Notify, LastFailureIsReturned) {
  tools.Add("kdialog");
  tools.FailOn("kdialog");
  tools.Add("xmessage", "exit 3");
  auto st = send("t", "b");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "exit status 3");
  EXPECT_EQ(tools.Calls().size(), 2u);
}

TEST_F(Notify, NoToolSucceedsSilently) { EXPECT_TRUE(send("t", "b")); }

TEST_F(Notify, WithoutDesktopNothingRuns) {
  tools.Add("notify-send");
  env.Set("DISPLAY", " \t");
  EXPECT_FALSE(hasDesktopSession());
  ASSERT_TRUE(send("t", "b"));
  EXPECT_TRUE(tools.Calls().empty());
}

TEST_F(Notify, DesktopSessionFromAnyVariable) {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
    EnvChanges inner;
    for (const char* other : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) inner.Unset(other);
    EXPECT_FALSE(hasDesktopSession());
    inner.Set(var, " x ");
    EXPECT_TRUE(hasDesktopSession()) << var;
  }
}

}  // namespace
}  // namespace korvane::notify
