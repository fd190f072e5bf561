#include "buildinfo/settings.hpp"

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace korvane::buildinfo {
namespace {

struct FakeEnv {
  std::map<std::string, std::string> vars;
  mutable int reads = 0;
  EnvLookup Lookup() const {
    return [this](const char* name) -> const char* {
      ++reads;
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
  }
};

const FakeEnv kEverySet{{
    {"KORVANE_DEV_BACKEND_URL", "https://127.0.0.1:4001/"},
    {"KORVANE_DEV_METRICS_URL", "https://127.0.0.1:4002"},
    {"KORVANE_DEV_RELEASE_API_BASE", "https://127.0.0.1:4003"},
    {"KORVANE_DEV_CA_FILE", "/tmp/dev/ca.pem"},
    {"KORVANE_DEV_SINGLE_INSTANCE_ID", "test.instance.7"},
}};

TEST(DevelopmentOverrides, NotAllowedReadsNoVariable) {
  const auto out = WithDevelopmentOverrides(Compiled(), false, kEverySet.Lookup());
  EXPECT_EQ(kEverySet.reads, 0);
  EXPECT_EQ(out.Values.BackendURL, Compiled().BackendURL);
  EXPECT_EQ(out.Values.SingleInstanceID, Compiled().SingleInstanceID);
  EXPECT_TRUE(out.Values.CAFile.empty());
  EXPECT_TRUE(out.Notes.empty());
}

TEST(DevelopmentOverrides, AllowedReplacesEachSetting) {
  const auto out = WithDevelopmentOverrides(Compiled(), true, kEverySet.Lookup());
  EXPECT_EQ(out.Values.BackendURL, "https://127.0.0.1:4001");
  EXPECT_EQ(out.Values.StatusMetricsURL, "https://127.0.0.1:4002");
  EXPECT_EQ(out.Values.ReleaseAPIBase, "https://127.0.0.1:4003");
  EXPECT_EQ(out.Values.CAFile, "/tmp/dev/ca.pem");
  EXPECT_EQ(out.Values.SingleInstanceID, "test.instance.7");
  // What is not overridable stays compiled.
  EXPECT_EQ(out.Values.AppID, Compiled().AppID);
  EXPECT_EQ(out.Values.StatusKeyMasked, Compiled().StatusKeyMasked);
  EXPECT_EQ(out.Notes.size(), 5u);
}

TEST(DevelopmentOverrides, PlainHTTPAndEmptyValuesKeepTheCompiledOrigin) {
  const FakeEnv env{{{"KORVANE_DEV_BACKEND_URL", "http://127.0.0.1:4001"}, {"KORVANE_DEV_METRICS_URL", ""}}};
  const auto out = WithDevelopmentOverrides(Compiled(), true, env.Lookup());
  EXPECT_EQ(out.Values.BackendURL, Compiled().BackendURL);
  EXPECT_EQ(out.Values.StatusMetricsURL, Compiled().StatusMetricsURL);
  ASSERT_EQ(out.Notes.size(), 1u);
  EXPECT_EQ(out.Notes[0], "KORVANE_DEV_BACKEND_URL refused: not an https:// origin");
}

// Default() reads the process environment once, and only in a build that
// allows it; this test runs before anything else in its executable calls it.
TEST(DevelopmentOverrides, DefaultFollowsTheBuildOption) {
  ::setenv("KORVANE_DEV_SINGLE_INSTANCE_ID", "from.the.environment", 1);
  const std::string id = Default().SingleInstanceID;
  ::unsetenv("KORVANE_DEV_SINGLE_INSTANCE_ID");
  EXPECT_EQ(id, DevelopmentOverridesAllowed() ? "from.the.environment" : Compiled().SingleInstanceID);
}

}  // namespace
}  // namespace korvane::buildinfo
