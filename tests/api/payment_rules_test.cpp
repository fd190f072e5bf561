/*
 * Covers the payment rules that need no server: cleaning backend messages for display, validating
 * payment links, deciding when renewal is offered, and unmasking the uptime key. Most are tables
 * of input and expected result, with cases placed on both sides of a limit. A new rule is best
 * added as a row, whose name or input is printed when it fails.
 */
#include <gtest/gtest.h>

#include "api/payment.hpp"
#include "api/uptime_key.hpp"
#include "base/base64.hpp"

namespace korvane::api {
namespace {

TEST(SanitizeBackendMessage, Table) {
  // 32 word characters in a row, enough to be taken for a token; the table also has a run of 23,
  // which is not.
  const std::string token32 = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";
  struct Case {
    const char* name;
    // The name in user is redacted in any letter case and as literal text: "a.b+c" must not match
    // "aXb+c".
    std::string body, user, want;
  } cases[] = {
      {"empty", "  ", "bob", ""},
      {"html page", " <html><body>502</body></html>", "bob", ""},
      {"message member", R"({"message":"plan not found","error":"x"})", "", "plan not found"},
      {"blank message, error used", R"({"message":"  ","error":"bad plan"})", "", "bad plan"},
      {"data error", R"({"message":" ","data":{"error":"quota reached"}})", "", "quota reached"},
      {"non-text members skipped", R"({"message":5,"detail":"d"})", "", "d"},
      {"no message anywhere", R"({"status":"x"})", "", ""},
      {"JSON that is not an object", "[1,2]", "", ""},
      {"plain text kept", "gateway\n\t timed   out", "", "gateway timed out"},
      {"four replacements",
       "User BoB paid via https://pay.example/x?id=1\n mail ops@mail.example token " + token32 + " ok", "bob",
       "User [redacted] paid via [redacted-url] mail [redacted-email] token [redacted-token] ok"},
      {"url stops at quote", R"(see HTTP://a.example/p"q)", "", R"(see [redacted-url]"q)"},
      {"email", "write to Ops@Example.COM now", "", "write to [redacted-email] now"},
      {"23 characters are no token", "abcdefghijklmnopqrstuvw", "", "abcdefghijklmnopqrstuvw"},
      {"user name with pattern characters", "a.b+c and aXb+c", "a.b+c", "[redacted] and aXb+c"},
      {"control characters",
       "a\x01"
       "b\x7f"
       "c",
       "", "a b c"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeBackendMessage(c.body, c.user), c.want) << c.name;
}

TEST(SanitizeBackendMessage, CutsAfter300CodePoints) {
  // Grows by two to 302 characters and is then cut to 301, one more than the limit.
  std::string words;  // no run of word characters long enough to look like a token
  while (words.size() < 301) words += "a.";
  words.resize(301);
  std::string got = sanitizeBackendMessage(words, "");
  EXPECT_EQ(got, words.substr(0, 300) + "...");
  // Exactly 300 characters pass unchanged, without the dots.
  EXPECT_EQ(sanitizeBackendMessage(words.substr(0, 300), ""), words.substr(0, 300));
  // Code points, not bytes: 301 two-byte letters keep 300 of them.
  std::string wide;
  // Each letter takes two bytes, 602 in all. Keeping 300 code points means keeping 600 bytes, and
  // a cut by bytes would give 300.
  for (int i = 0; i < 301; ++i) wide += "\xd8\xb3";
  EXPECT_EQ(sanitizeBackendMessage(wide, ""), wide.substr(0, 600) + "...");
}

TEST(ValidatePaymentURL, Table) {
  struct Case {
    std::string url;
    std::string error;  // empty: valid
  } cases[] = {
      {"HTTPS://pay.example/checkout?o=1", ""},
      {"  https://pay.example/x  ", ""},
      {"", "invalid payment URL: empty URL"},
      {"https://pay.example/\x01", "invalid payment URL: control characters"},
      {"https://pay.example/\x7f", "invalid payment URL: control characters"},
      {"http://pay.example/", "invalid payment URL: unsupported scheme"},
      {"javascript:alert(1)", "invalid payment URL: unsupported scheme"},
      {"https:///path", "invalid payment URL: missing host"},
      {"https://user@pay.example/", "invalid payment URL: embedded credentials"},
      {"https://user:pw@pay.example/", "invalid payment URL: embedded credentials"},
  };
  for (const Case& c : cases) {
    auto r = ValidatePaymentURL(c.url);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.url << ": " << r.error().Message();
      // The valid rows all name this host, so blanks around the link or a scheme in capitals must
      // not disturb the parsed result.
      EXPECT_EQ(r->Hostname(), "pay.example");
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error().Message(), c.error);
      EXPECT_TRUE(r.error().Is(ErrInvalidPaymentURL()));
    }
  }
  // The port is not a number. Only the sentinel is checked, as no fixed text is expected for this
  // failure.
  auto bad = ValidatePaymentURL("https://pay.example:port/");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Is(ErrInvalidPaymentURL()));
}

TEST(RenewalEligible, Table) {
  const auto now = std::chrono::system_clock::now();
  // Taken from the same instant that is passed to RenewalEligible, so a row such as "exactly 3
  // days" sits on the limit however long the test runs.
  const std::int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::int64_t GiB = 1LL << 30, day = 86400000;
  struct Case {
    const char* name;
    // Traffic is in bytes and expiry in milliseconds since the epoch. A total of 0 means unlimited
    // and an expiry of 0 means none, so neither makes renewal due.
    std::int64_t total, used, expiry;
    bool want;
  } cases[] = {
      {"unlimited, no expiry", 0, 0, 0, false},
      {"6 of 10 GiB used, 2 days left", 10 * GiB, 6 * GiB, nowMs + 2 * day, true},
      {"4 GiB left, 10 days left", 10 * GiB, 6 * GiB, nowMs + 10 * day, true},
      {"8 GiB left, 10 days left", 10 * GiB, 2 * GiB, nowMs + 10 * day, false},
      {"exactly 5 GiB left", 10 * GiB, 5 * GiB, nowMs + 10 * day, true},
      {"expired", 10 * GiB, 0, nowMs - day, true},
      {"exactly 3 days", 100 * GiB, 0, nowMs + 3 * day, true},
      {"4 days, plenty of traffic", 100 * GiB, 0, nowMs + 4 * day, false},
      {"negative expiry", 100 * GiB, 0, -1, true},
      {"no expiry, low traffic", 10 * GiB, 9 * GiB, 0, true},
      {"no expiry, plenty", 100 * GiB, 0, 0, false},
      {"unlimited traffic, far expiry", 0, 50 * GiB, nowMs + 30 * day, false},
      // Backend values at the ends of the range: the differences do not wrap.
      {"negative usage beyond the range", 10 * GiB, INT64_MIN, nowMs + 30 * day, false},
      {"largest total, largest usage", INT64_MAX, INT64_MAX, nowMs + 30 * day, true},
      {"largest total, most negative usage", INT64_MAX, INT64_MIN, 0, false},
      {"largest expiry", 100 * GiB, 0, INT64_MAX, false},
  };
  for (const Case& c : cases) {
    ProfileData p;
    p.TotalGB = c.total;
    p.Traffic.Total = c.used;
    p.ExpiryTime = c.expiry;
    // Renewal is due with 5 GiB or less left, or 3 days or less. With 6 of 10 GiB used, 4 are
    // left, so the row with 10 days to go is true; with 2 used, 8 are left and it is false.
    EXPECT_EQ(RenewalEligible(&p, now), c.want) << c.name;
  }
  // Without a profile there is nothing to judge by, and renewal is allowed.
  EXPECT_TRUE(RenewalEligible(nullptr, now));
}

TEST(DecryptUptimeKey, UnmasksWithTheRepeatingMask) {
  buildinfo::Settings s;
  s.StatusKeyMask = {1, 2, 3, 4, 5, 6, 7};
  // Ten characters against a mask of seven, so the mask has to start over: index 7 uses its first
  // byte again.
  std::string key = "0123456789";
  std::string masked = key;
  // XOR with the same byte twice gives back the value, so masking here is also the way to unmask.
  // For example '0' (0x30) with 1 becomes '1' (0x31), and with 1 again '0'.
  for (std::size_t i = 0; i < masked.size(); ++i)
    masked[i] = static_cast<char>(masked[i] ^ s.StatusKeyMask[i % 7]);
  s.StatusKeyMasked = base::Base64Encode(masked, {});
  auto got = decryptUptimeKey(s);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, key);

  // The blanks and the exclamation mark are not in the Base64 alphabet, so decoding fails and the
  // error is passed on.
  s.StatusKeyMasked = "not base64!";
  EXPECT_FALSE(decryptUptimeKey(s));

  auto built = decryptUptimeKey();
  ASSERT_TRUE(built) << built.error().Message();
  // Only the length is compared, so a failure prints two numbers and not the key.
  EXPECT_EQ(built->size(), 44u);
}

}  // namespace
}  // namespace korvane::api
