/*
 * Checks how configuration links become list items: the display name taken from the fragment, the
 * numbering of unnamed entries, and an ID derived from the connection parameters.
 * ConfigItemsFromLinks brings the two together, while the other tests call the name and ID
 * functions alone. An ID is either 64 characters or empty, and empty means that the link did not
 * parse.
 */
#include "api/config_items.hpp"

#include <gtest/gtest.h>

namespace korvane::api {
namespace {

// Ends in the at sign, so each test appends only host, port, query and fragment.
const std::string kUser = "vless://0b1c3a3e-0000-4000-8000-000000000001@";

TEST(ExtractConfigName, FragmentOrDefault) {
  struct Case {
    std::string link;
    // Counted from zero, while default names count from one: position 2 gives "Config 3".
    std::size_t pos;
    std::string want;
  } cases[] = {
      {kUser + "h:1?type=tcp#Two+Words", 0, "Two Words"},
      {kUser + "h:1#%D8%B3%D8%B1%D9%88%D8%B1%20%DB%B1", 4, "\xd8\xb3\xd8\xb1\xd9\x88\xd8\xb1 \xdb\xb1"},
      {kUser + "h:1#", 0, "Config 1"},
      {kUser + "h:1", 2, "Config 3"},
      {kUser + "h:1#+%20", 1, "Config 2"},    // blank after decoding
      {kUser + "h:1#%C2%A0", 0, "Config 1"},  // U+00A0 alone is blank too
      {kUser + "h:1#%E3%80%80%09", 0, "Config 1"},
      {kUser + "h:1#%C2%A0x", 0, "\xc2\xa0x"},
      {kUser + "h:1#bad%zz", 0, "Config 1"},    // broken escape
      {"x#first#last", 0, "last"},              // the last hash sign counts
      {kUser + "h:1# padded ", 0, " padded "},  // not trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractConfigName(c.link, c.pos), c.want) << c.link;
}

TEST(ConfigItemsFromLinks, PositionsCountSkippedEntries) {
  // The empty entry at position 0 yields no item but still uses up its number, so the two that
  // remain are called 2 and 3, not 1 and 2.
  auto [items, names] = ConfigItemsFromLinks({"", kUser + "h:1?type=tcp", "garbage"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"Config 2", "Config 3"}));
  EXPECT_EQ(items[0].Name, "Config 2");
  EXPECT_EQ(items[0].Link, kUser + "h:1?type=tcp");
  EXPECT_EQ(items[1].ID, "");  // listed although it does not parse
}

// Digests computed by an independent encoder of the same rendering.
TEST(StableConfigID, MatchesIndependentDigests) {
  struct Case {
    const char* name;
    // A change in how any of these links is rendered alters its digest, and IDs kept from before
    // would no longer match.
    std::string link;
    std::string id;
  } cases[] = {
      {"ws", kUser + "Edge.Example.test:443?type=ws&path=%2Fws&security=tls&sni=edge.example.test#Frankfurt",
       "2d773f9e3b1d67ba893ebf5acfdd3805dcb86c976d1e3a4865fb854c7d57984a"},
      {"escapes", kUser + "10.0.0.2:8443?path=%3Ca%26b%3E%E2%80%A8%E2%80%A9%01%22%5C%09%08%0C",
       "86e75d67e5b6f404a7ee40c61cafe4ba4095a0077ab13da6f832b6209a355ef7"},
      {"all vless members",
       kUser +
           "r.example:443?type=grpc&security=reality&sni=sni.example&alpn=h2&host=hh.example&pbk=PBK&sid=ab12"
           "&fp=chrome&flow=xtls-rprx-vision#R",
       "bc1987e9539afbfc5ecf46c18e04de7ed80eb70fe66e85efc698c280fd453e26"},
      {"vmess",
       "vmess://"
       "eyJ2IjogIjIiLCAicHMiOiAibmFtZSIsICJhZGQiOiAiSG9zdC5FeGFtcGxlIiwgInBvcnQiOiAiODA4MCIsICJpZCI6ICIxMTExM"
       "TExMS0yMj"
       "IyLTMzMzMtNDQ0NC01NTU1NTU1NTU1NTUiLCAiYWlkIjogIjAiLCAibmV0IjogIndzIiwgInR5cGUiOiAibm9uZSIsICJ0bHMiOiA"
       "idGxzIiwg"
       "InBhdGgiOiAiL3AiLCAiaG9zdCI6ICJoLmV4YW1wbGUiLCAic25pIjogInMuZXhhbXBsZSJ9",
       "eaf0bf01d07e90db7d18ff21c375ebcdf84f46b23de3883fdde23ff000a3aacb"},
      {"invalid UTF-8", kUser + "10.0.0.3:80?path=a%FF%E2%82z",
       "60425dad188a94e972f85603c119093f2a68bdc114cce6a16c41803729cb45c6"},
  };
  for (const Case& c : cases) {
    // On failure the rendered record is printed, since a digest alone does not show which member
    // differs.
    EXPECT_EQ(StableConfigID(c.link), c.id) << c.name << ": " << stableConfigRecord(c.link);
  }
}

TEST(StableConfigID, OnlyConnectionParametersCount) {
  const std::string base = StableConfigID(kUser + "edge.example:443?type=ws&path=%2Fa#One");
  // Must come first: if parsing failed, base would be empty, and the equalities below could hold
  // merely because other links failed too.
  ASSERT_EQ(base.size(), 64u);
  // Another user ID gives the same configuration ID. So do another fragment, another letter case
  // in the host and blanks around the link, checked next.
  EXPECT_EQ(
      StableConfigID("vless://ffffffff-0000-4000-8000-000000000009@edge.example:443?type=ws&path=%2Fa#One"),
      base);
  EXPECT_EQ(StableConfigID(kUser + "edge.example:443?type=ws&path=%2Fa#Other"), base);
  EXPECT_EQ(StableConfigID(kUser + "EDGE.Example:443?type=ws&path=%2Fa"), base);
  EXPECT_EQ(StableConfigID("  " + kUser + "edge.example:443?type=ws&path=%2Fa \n"), base);
  // The path and the port do count: changing either one gives a different ID.
  EXPECT_NE(StableConfigID(kUser + "edge.example:443?type=ws&path=%2Fb"), base);
  EXPECT_NE(StableConfigID(kUser + "edge.example:444?type=ws&path=%2Fa"), base);
  EXPECT_EQ(StableConfigID("http://example.com/"), "");
}

}  // namespace
}  // namespace korvane::api
