/*
 * Checks the DNS settings logic without any widget: parsing a typed list, wording its faults,
 * choosing what is stored or shown, and working out which controls are usable. The parser tests
 * fix which lists count as valid and which fault is named. The store and engine tests then show
 * how an invalid list is answered on each path, with nullopt or with the default list. The last
 * test passes plain state flags in and reads the resulting control states back, so it needs no
 * window or event loop.
 */
#include "gui/connsettings/dns.hpp"

#include <gtest/gtest.h>

#include "support/i18n_language.hpp"

namespace korvane::connsettings {
namespace {

using testsupport::LanguageScope;
using Strings = std::vector<std::string>;

TEST(ParseDNSList, AcceptsIPv4ListsInOrderAndRejectsTheRest) {
  // A null err marks a list that must parse; otherwise err points at the error the parse must
  // report.
  struct Case {
    std::string_view text;
    Strings want;                      // when valid
    const base::Error* err = nullptr;  // when not
  };
  const Case cases[] = {
      {"1.1.1.1, 8.8.8.8", {"1.1.1.1", "8.8.8.8"}},
      {"  9.9.9.9,149.112.112.112\n", {"9.9.9.9", "149.112.112.112"}},
      {"8.8.8.8", {"8.8.8.8"}},
      {"", {}, &ErrDNSListEmpty()},
      {" , \t,\r\n", {}, &ErrDNSListEmpty()},
      {"2001:4860:4860::8888", {}, &ErrInvalidDNS()},
      {"::ffff:1.1.1.1", {}, &ErrInvalidDNS()},
      {"1.1.1", {}, &ErrInvalidDNS()},
      {"1.1.1.1,", {}, &ErrInvalidDNS()},
      {"1.1.1.1,,8.8.8.8", {}, &ErrInvalidDNS()},
      {"1.1.1.256", {}, &ErrInvalidDNS()},
      {"dns.google", {}, &ErrInvalidDNS()},
      {"1.1.1.1, 8.8.8.8, 1.1.1.1", {}, &ErrDuplicateDNS()},
      // The first fault in input order decides.
      {"1.1.1.1, 1.1.1.1, bad", {}, &ErrDuplicateDNS()},
  };
  for (const auto& c : cases) {
    auto got = parseDNSList(c.text);
    if (c.err) {
      ASSERT_FALSE(got) << c.text;
      // Is() compares the kind of error, so rewording or translating a message does not break this
      // table.
      EXPECT_TRUE(got.error().Is(*c.err)) << c.text << " -> " << got.error().Message();
    } else {
      ASSERT_TRUE(got) << c.text << " -> " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
}

TEST(DNSEntry, ShowsTheTranslatedMessageOnlyInCustomMode) {
  LanguageScope en("en");
  EXPECT_EQ(dnsValidationMessage(false, ""), "Enter at least one DNS address");
  EXPECT_EQ(dnsValidationMessage(false, "1.1.1.1, 1.1.1.1"), "Duplicate DNS address");
  EXPECT_EQ(dnsValidationMessage(false, "::1"), "Enter a valid IPv4 DNS address");
  EXPECT_EQ(dnsValidationMessage(false, "1.1.1.1"), "");
  // In auto mode even a bad address gives no message, because the typed text is not in use.
  EXPECT_EQ(dnsValidationMessage(true, "::1"), "");
  EXPECT_TRUE(dnsEntryValidator("1.0.0.1"));
  EXPECT_EQ(dnsEntryValidator("x").error().Message(), "Enter a valid IPv4 DNS address");
}

TEST(DNSStore, StoresTheCanonicalListAndFallsBackToTheDefault) {
  // The stored form joins the addresses with a comma and one space, however they were typed. A
  // trailing comma makes the list invalid, which gives nullopt and not a shortened list.
  EXPECT_EQ(storedCustomDNS("9.9.9.9,1.0.0.1"), "9.9.9.9, 1.0.0.1");
  EXPECT_EQ(storedCustomDNS("9.9.9.9,"), std::nullopt);

  EXPECT_EQ(customDNSListOrDefault(std::nullopt), "1.1.1.1, 8.8.8.8");
  EXPECT_EQ(customDNSListOrDefault("9.9.9.9, 1.0.0.1"), "9.9.9.9, 1.0.0.1");
  EXPECT_EQ(customDNSListOrDefault("9.9.9.9, ::1"), "1.1.1.1, 8.8.8.8");

  // Auto shows its own fixed list and ignores the custom one passed in.
  EXPECT_EQ(dnsEntryText(true, "9.9.9.9"), "8.8.8.8, 1.1.1.1, 1.0.0.1");
  EXPECT_EQ(dnsEntryText(false, std::nullopt), "1.1.1.1, 8.8.8.8");
}

TEST(DNSStore, HandsTheEngineAnEmptyListForAutoAndNothingForAnInvalidEntry) {
  // An empty list and nullopt mean different things here: empty is the valid answer for auto,
  // nullopt says the custom entry cannot be used.
  EXPECT_EQ(engineCustomDNS(true, "garbage"), Strings{});
  EXPECT_EQ(engineCustomDNS(false, "9.9.9.9,1.0.0.1"), (Strings{"9.9.9.9", "1.0.0.1"}));
  EXPECT_EQ(engineCustomDNS(false, "9.9.9.9,"), std::nullopt);
}

TEST(DNSControls, LockWhileConnectedAndShowTheStoredChoiceAfter) {
  // Connected with custom DNS stored while the switch was left on auto.
  const auto locked = dnsControlsFor({.idle = false, .storedAuto = false, .switchAuto = true});
  EXPECT_TRUE(locked.locked);
  EXPECT_FALSE(locked.switchEnabled);
  EXPECT_FALSE(locked.entryEnabled);
  EXPECT_TRUE(locked.reapplyVisuals);
  EXPECT_TRUE(locked.visualsAuto);

  // wasLocked makes this the first idle update after a connection, so the switch goes back from
  // the auto it shows to the stored custom choice.
  const auto after =
      dnsControlsFor({.idle = true, .storedAuto = false, .switchAuto = true, .wasLocked = true});
  EXPECT_FALSE(after.locked);
  EXPECT_TRUE(after.switchEnabled);
  EXPECT_FALSE(after.switchAuto);
  EXPECT_TRUE(after.reapplyVisuals);
  EXPECT_FALSE(after.visualsAuto);
  EXPECT_TRUE(after.entryEnabled);

  // Idle without a preceding lock leaves the entry's text as typed.
  const auto idle = dnsControlsFor({.idle = true, .storedAuto = true, .switchAuto = true});
  EXPECT_FALSE(idle.reapplyVisuals);
  EXPECT_FALSE(idle.entryEnabled);
}

}  // namespace
}  // namespace korvane::connsettings
