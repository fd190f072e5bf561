#include "urlparse/url.hpp"

#include <gtest/gtest.h>

namespace korvane::urlparse {
namespace {

struct URLCase {
  const char* raw;
  const char* scheme;
  const char* user;  // nullptr: no user info
  const char* hostname;
  const char* port;
  const char* path;
  const char* rawQuery;
  const char* fragment;
};

TEST(ParseURL, SplitsAndDecodesRealWorldShapes) {
  const URLCase cases[] = {
      {"VLESS://id@h.example:443?type=ws#Name", "vless", "id", "h.example", "443", "", "type=ws", "Name"},
      {"vless://id@[2001:db8::1]:8443", "vless", "id", "2001:db8::1", "8443", "", "", ""},
      {"vless://a%40b:pw@host:1/p%20q", "vless", "a@b", "host", "1", "/p q", "", ""},
      // Spaces, "|", "#" and emoji after the first "#" belong to the fragment as they stand.
      {"vless://id@h:1?x=1#🇩🇪 DE | fast #2", "vless", "id", "h", "1", "", "x=1", "🇩🇪 DE | fast #2"},
      {"vless://id@h:1?a=b c|d&e=%zz#n%20m", "vless", "id", "h", "1", "", "a=b c|d&e=%zz", "n m"},
      {"vless://id@h:?q", "vless", "id", "h", "", "", "q", ""},
      {"vmess://eyJhIjoxfQ==", "vmess", nullptr, "eyJhIjoxfQ==", "", "", "", ""},
      {"vmess://ab/cd+==", "vmess", nullptr, "ab", "", "/cd+==", "", ""},
      {"ftp://x", "ftp", nullptr, "x", "", "", "", ""},
      {"no scheme here", "", nullptr, "", "", "no scheme here", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    auto url = parseURL(c.raw);
    ASSERT_TRUE(url.has_value()) << url.error().Message();
    EXPECT_EQ(url->Scheme, c.scheme);
    ASSERT_EQ(url->User.has_value(), c.user != nullptr);
    if (c.user) {
      EXPECT_EQ(url->User->Username, c.user);
    }
    EXPECT_EQ(url->Hostname(), c.hostname);
    EXPECT_EQ(url->Port(), c.port);
    EXPECT_EQ(url->Path, c.path);
    EXPECT_EQ(url->RawQuery, c.rawQuery);
    EXPECT_EQ(url->Fragment, c.fragment);
  }
}

TEST(ParseURL, RejectsWhatNoLenientParserAccepts) {
  const char* cases[] = {
      "vless://id@host:44a3",                                      // port not all digits
      "vless://id@[::1]x:443",                                     // junk after the IPv6 literal
      "vless://id@[::1:443",                                       // no closing bracket
      "vless://my id@host:443",                                    // space in the user info
      "vless://id%zz@host:443",                                    // broken escape in the user info
      "vless://id@ho st:443",                                      // space in the host
      "vless://id@ho|st:443",                                      // "|" in the host
      "vless://id@host%41:443",                                    // an ASCII escape in the host
      "vless://id@host:443/a%zzb",                                 // broken escape in the path
      "vless://id@host:443#bad%zz",                                // broken escape in the fragment
      "vless://id@host:443#100%",                                  // truncated escape in the fragment
      "vless://id@host:443\n",                                     // control character
      "vless://id@host:443?type=ws&path=/a\x7f#name",              // DEL deep inside
      "vless://id@host:443?type=ws&path=/a\tb&security=tls#name",  // a tab deep inside
      ":443",                                                      // a scheme must not be empty
  };
  for (const char* raw : cases) {
    EXPECT_FALSE(parseURL(raw).has_value()) << raw;
  }
}

TEST(ParseURL, StringWritesTheLinkBack) {
  for (const char* raw : {"vmess://eyJhIjoxfQ==", "vmess://ab/cd+==", "vmess://abc#frag", "vmess://abc?x",
                          "vmess://u@abc", "vmess:opaque"}) {
    auto url = parseURL(raw);
    ASSERT_TRUE(url.has_value()) << raw;
    EXPECT_EQ(url->String(), raw);
  }
  // An empty fragment is not written back; a bare "?" is.
  EXPECT_EQ(parseURL("vmess://abc#")->String(), "vmess://abc");
  EXPECT_EQ(parseURL("vmess://abc?")->String(), "vmess://abc?");
}

TEST(ParseQuery, DecodesFormPairsAndDropsBrokenOnes) {
  const QueryValues got = parseQuery("a=1&b=x+y%21&&c&bad=%zz&a=2&%zz=v&sp=a b|c&e=");
  const QueryValues want = {{"a", "1"}, {"b", "x y!"}, {"c", ""}, {"a", "2"}, {"sp", "a b|c"}, {"e", ""}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace korvane::urlparse
