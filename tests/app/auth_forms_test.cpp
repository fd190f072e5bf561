/*
 * Exercises the sign-in and sign-up form checks, the choice of message key for a failed request,
 * and the gate that admits one submit at a time. The form tests are tables of entries and expected
 * keys, with keyOf turning each check's optional failure into a string to compare. The request
 * test feeds one error to both forms' mappings, and the gate test races threads on a shared
 * object.
 */
#include "gui/app/auth_forms.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/http_error.hpp"
#include "base/format.hpp"

namespace korvane::app {
namespace {

// An empty FormFailure means the entry passed; "ok" stands for that in the tables.
std::string keyOf(FormFailure f) { return f ? std::string(*f) : "ok"; }

TEST(AuthFormsTest, SignInCheckSendsNothingForTheInvalidCases) {
  struct Case {
    const char* user;
    std::string password;
    const char* want;
  };
  // Either field being empty gives the same key. "al" fails for its length under the general
  // username key, while "al-ce" is long enough and fails on its hyphen. "pass123", with seven
  // characters, is too short.
  const std::vector<Case> cases = {
      {"", "password1", "ui.login.validation.empty"},
      {"alice", "", "ui.login.validation.empty"},
      {"al", "password1", "ui.login.validation.username"},
      {"al-ce", "password1", "ui.login.validation.username.alnum"},
      {"alicé", "password1", "ui.login.validation.username.alnum"},
      {" alice", "password1", "ui.login.validation.username.alnum"},  // taken as typed
      {"alice", "pass123", "ui.login.validation.password.short"},
      {"alice", "password1", "ok"},
      {"ALICE", "pass-word", "ok"},                 // the form check has no password charset rule
      {"alice", std::string(40, 'x') + "1", "ok"},  // no upper limit: a long password is sent
  };
  for (const auto& c : cases) EXPECT_EQ(keyOf(loginFormCheck(c.user, c.password)), c.want) << c.user;
}

TEST(AuthFormsTest, ThePasswordRuleShownWhileTyping) {
  struct Case {
    std::string password;
    const char* want;
  };
  // The rows of 7 and 8 bytes pin the lower bound, those of 32 and 33 the upper. Length is judged
  // before characters: "ééé" is reported as short although its letters are not allowed either,
  // while "éééé" has eight bytes, passes the length rule and fails on its letters.
  const std::vector<Case> cases = {
      {"abc1234", "ui.login.validation.password.short"},
      {"abcd1234", "ok"},
      {std::string(32, 'a'), "ok"},
      {std::string(33, 'a'), "ui.login.validation.password.long"},
      {std::string(40, 'a'), "ui.login.validation.password.long"},
      {"abcd 1234", "ui.login.validation.password.alnum"},
      {"pässwort1", "ui.login.validation.password.alnum"},
      {"ééé", "ui.login.validation.password.short"},  // lengths count bytes: 6
      {"éééé", "ui.login.validation.password.alnum"},
  };
  for (const auto& c : cases) EXPECT_EQ(keyOf(passwordRule(c.password)), c.want) << c.password;
}

TEST(AuthFormsTest, SignUpEnablesItsButtonOnlyWhenAllThreeEntriesPass) {
  struct Case {
    std::string user, password, repeat;
    const char* username;
    const char* passwordKey;
    const char* repeatKey;
  };
  // Usernames run from 4 to 16 characters, and length again comes first: "ab-" is short, "bo-b"
  // reaches the character rule. The repeat is compared with the password alone, case included, so
  // a password that is too short but repeated exactly still has "ok" for its repeat.
  const std::vector<Case> cases = {
      {"bob", "abcd1234", "abcd1234", "ui.signup.validation.username.short", "ok", "ok"},
      {"bo-b", "abcd1234", "abcd1234", "ui.signup.validation.username.alnum", "ok", "ok"},
      {"ab-", "abcd1234", "abcd1234", "ui.signup.validation.username.short", "ok", "ok"},
      {std::string(16, 'u'), "abcd1234", "abcd1234", "ok", "ok", "ok"},
      {std::string(17, 'u'), "abcd1234", "abcd1234", "ui.signup.validation.username.long", "ok", "ok"},
      {"robert", "abcd123", "abcd123", "ok", "ui.login.validation.password.short", "ok"},
      {"robert", "abcd1234", "abcd1235", "ok", "ok", "ui.signup.validation.password.mismatch"},
      {"robert", "abcd1234", "ABCD1234", "ok", "ok", "ui.signup.validation.password.mismatch"},
  };
  for (const auto& c : cases) {
    SignupCheck check = signupFormCheck(c.user, c.password, c.repeat);
    EXPECT_EQ(keyOf(check.username), c.username) << c.user;
    EXPECT_EQ(keyOf(check.password), c.passwordKey) << c.user;
    EXPECT_EQ(keyOf(check.repeat), c.repeatKey) << c.user;
    // The expected value is derived from the three keys of the row, so a new row needs no fourth
    // answer.
    bool allPass = std::string(c.username) == "ok" && std::string(c.passwordKey) == "ok" &&
                   std::string(c.repeatKey) == "ok";
    EXPECT_EQ(check.Passes(), allPass) << c.user;
  }
  // Several entries fail at once here, which fixes the order of First: username, then password.
  // The mismatch of "y" and "z" is not what it reports in either call.
  EXPECT_EQ(keyOf(signupFormCheck("x", "y", "z").First()), "ui.signup.validation.username.short");
  EXPECT_EQ(keyOf(signupFormCheck("robert", "y", "z").First()), "ui.login.validation.password.short");
}

TEST(AuthFormsTest, FailedRequestsShowTheTextOfTheirStatus) {
  struct Case {
    base::Error error;
    const char* login;
    const char* signup;
  };
  // Status 400, not 401, selects the "unauthorized" texts, and 406 has a text of its own only at
  // sign-up. The wrapped 400 must give the same keys as the bare one, so the status has to be
  // found through the wrapping; an error without a status gets the general text.
  const std::vector<Case> cases = {
      {api::MakeHTTPError(400, "bad"), "ui.login.status.unauthorized", "ui.signup.status.unauthorized"},
      {api::MakeHTTPError(401, "no"), "ui.login.status.error", "ui.signup.status.error"},
      {api::MakeHTTPError(406, "exists"), "ui.login.status.error", "ui.signup.status.exists"},
      {api::MakeHTTPError(500, ""), "ui.login.status.error", "ui.signup.status.error"},
      {base::Error::Wrap("sign in: %w", api::MakeHTTPError(400, "")), "ui.login.status.unauthorized",
       "ui.signup.status.unauthorized"},
      {base::Error("connection refused"), "ui.login.status.error", "ui.signup.status.error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loginFailureKey(c.error), c.login) << c.error.Message();
    EXPECT_EQ(signupFailureKey(c.error), c.signup) << c.error.Message();
  }
}

TEST(AuthFormsTest, OnlyOneOfManySimultaneousSubmitsGetsThrough) {
  SingleRequest gate;
  std::atomic<int> admitted{0};
  // Threads spin on this flag until all eight exist, so that their TryBegin calls overlap; without
  // it the first could be done before the last starts.
  std::atomic<bool> go{false};
  std::vector<std::thread> submitters;
  for (int i = 0; i < 8; ++i) {
    submitters.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      if (gate.TryBegin()) ++admitted;
    });
  }
  go = true;
  for (auto& s : submitters) s.join();
  // No thread calls End, so the gate stays taken after the first success and the other seven
  // attempts are refused.
  EXPECT_EQ(admitted.load(), 1);
  EXPECT_TRUE(gate.Busy());
  gate.End();
  EXPECT_TRUE(gate.TryBegin());
}

}  // namespace
}  // namespace korvane::app
