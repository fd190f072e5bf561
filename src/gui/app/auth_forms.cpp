/*
 * Checks sign-in and sign-up input with length and ASCII tests, and turns a failed request's HTTP
 * status into a translation key. A rule returns at its first failing check, so the order of its
 * ifs decides which text is shown. signupFormCheck runs its three rules independently, so each
 * entry gets its own result.
 */
#include "gui/app/auth_forms.hpp"

#include <algorithm>

#include "api/http_error.hpp"

namespace korvane::app {
namespace {

// An empty string passes, so the rules test the length first. Each byte of a multi-byte UTF-8
// character fails.
bool alnumASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Gives 0 when the error holds no HTTPError; no case matches 0, so both callers fall back to their
// general text.
int httpStatus(const base::Error& error) {
  const api::HTTPError* http = error.As<api::HTTPError>();
  return http != nullptr ? http->StatusCode : 0;
}

}  // namespace

FormFailure passwordRule(std::string_view password) {
  if (password.size() < 8) return "ui.login.validation.password.short";
  if (password.size() > 32) return "ui.login.validation.password.long";
  if (!alnumASCII(password)) return "ui.login.validation.password.alnum";
  return std::nullopt;
}

FormFailure loginFormCheck(std::string_view username, std::string_view password) {
  if (username.empty() || password.empty()) return "ui.login.validation.empty";
  if (username.size() < 3) return "ui.login.validation.username";
  if (!alnumASCII(username)) return "ui.login.validation.username.alnum";
  // Other characters are not refused here, unlike in passwordRule: "pass-word" passes at sign-in
  // and fails at sign-up.
  if (password.size() < 8) return "ui.login.validation.password.short";
  return std::nullopt;
}

FormFailure signupUsernameRule(std::string_view username) {
  if (username.size() < 4) return "ui.signup.validation.username.short";
  if (!alnumASCII(username)) return "ui.signup.validation.username.alnum";
  // Tested last, so a 20-byte name containing a dash gets the alnum text, not this one.
  if (username.size() > 16) return "ui.signup.validation.username.long";
  return std::nullopt;
}

FormFailure repeatPasswordRule(std::string_view password, std::string_view repeat) {
  if (password != repeat) return "ui.signup.validation.password.mismatch";
  return std::nullopt;
}

SignupCheck signupFormCheck(std::string_view username, std::string_view password, std::string_view repeat) {
  return SignupCheck{signupUsernameRule(username), passwordRule(password),
                     repeatPasswordRule(password, repeat)};
}

std::string_view loginFailureKey(const base::Error& error) {
  return httpStatus(error) == 400 ? "ui.login.status.unauthorized" : "ui.login.status.error";
}

std::string_view signupFailureKey(const base::Error& error) {
  switch (httpStatus(error)) {
    case 406:
      return "ui.signup.status.exists";
    case 400:
      return "ui.signup.status.unauthorized";
    default:
      return "ui.signup.status.error";
  }
}

Rgba statusColor(StatusTone tone) {
  switch (tone) {
    case StatusTone::Initial:
      return {255, 138, 138, 255};
    case StatusTone::Running:
      return {200, 200, 0, 255};
    case StatusTone::Failed:
      return {255, 100, 100, 255};
    case StatusTone::Succeeded:
      return {120, 230, 120, 255};
  }
  // The switch handles all enumerators; only a value cast from outside them gets here, and it
  // takes the Initial colour.
  return {255, 138, 138, 255};
}

}  // namespace korvane::app
