/*
 * Checks two decisions about offering an update: whether a build may replace itself, and which
 * address is given as the release page. Both depend on the build settings, so the tests change
 * fields in a copy of the defaults.
 */
#include <gtest/gtest.h>

#include "buildinfo/settings.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {
namespace {

TEST(UpdateOffer, OnlyAnUnpackagedBuildReplacesItself) {
  // The test tree is built without the packaging option.
  EXPECT_TRUE(InPlaceUpdateAllowed(buildinfo::Default()));
  auto packaged = buildinfo::Default();
  packaged.Packaged = true;
  EXPECT_FALSE(InPlaceUpdateAllowed(packaged));
}

TEST(UpdateOffer, ReleasePageIsAnHTTPSAddressOrTheWebSite) {
  struct Case {
    const char* page;
    const char* website;
    const char* want;
  };
  // A page is accepted with an https scheme in any case, a host, and no space or line break; it is
  // then returned unchanged. Otherwise the web site is used, which must be https too: in the last
  // row both fail and the result is empty.
  const Case cases[] = {
      {"https://github.com/Korvane/APP/releases/tag/v2.2.0", "https://korvane.net",
       "https://github.com/Korvane/APP/releases/tag/v2.2.0"},
      {"HTTPS://example.org/r", "https://korvane.net", "HTTPS://example.org/r"},
      {"http://example.org/r", "https://korvane.net", "https://korvane.net"},  // never drops to http
      {"javascript:alert(1)", "https://korvane.net", "https://korvane.net"},
      {"file:///etc/passwd", "https://korvane.net", "https://korvane.net"},
      {"https://example.org/a b", "https://korvane.net", "https://korvane.net"},
      {"https://example.org/\n", "https://korvane.net", "https://korvane.net"},
      {"https://", "https://korvane.net", "https://korvane.net"},
      {"", "https://korvane.net", "https://korvane.net"},
      {"", "", ""},
      {"ftp://example.org/r", "http://korvane.net", ""},
  };
  for (const auto& c : cases) {
    ReleaseInfo release;
    release.HTMLURL = c.page;
    auto settings = buildinfo::Default();
    settings.WebsiteURL = c.website;
    EXPECT_EQ(ReleasePageURL(release, settings), c.want) << "page " << c.page << ", site " << c.website;
  }
}

}  // namespace
}  // namespace korvane::updater
