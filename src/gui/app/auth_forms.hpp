// The sign-in and sign-up forms' rules, the texts of a request's outcome and
// the status colours. A rule answers with the translation key of the first
// check that fails, or nothing when the input passes. The functions are pure:
// any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace korvane::app {

using FormFailure = std::optional<std::string_view>;  // a translation key

// Both pages: 8 to 32 bytes, ASCII letters and digits only.
FormFailure passwordRule(std::string_view password);

// The sign-in form: both filled, a name of at least 3 letters or digits, a
// password of at least 8 bytes. No upper limits: a long password is sent.
FormFailure loginFormCheck(std::string_view username, std::string_view password);

// Sign-up: a name of 4 to 16 letters or digits.
FormFailure signupUsernameRule(std::string_view username);
// Sign-up: the repeat equals the password byte for byte.
FormFailure repeatPasswordRule(std::string_view password, std::string_view repeat);

// The three sign-up entries' rules; the button is enabled only when all pass.
struct SignupCheck {
  FormFailure username, password, repeat;
  bool Passes() const { return !username && !password && !repeat; }
  FormFailure First() const { return username ? username : password ? password : repeat; }
};
SignupCheck signupFormCheck(std::string_view username, std::string_view password, std::string_view repeat);

// The status text key of a failed request: sign-in shows the credentials
// text for 400 and the general failure otherwise; sign-up adds 406 for an
// existing account.
std::string_view loginFailureKey(const base::Error& error);
std::string_view signupFailureKey(const base::Error& error);

inline constexpr std::string_view kLoginSigningKey = "ui.login.status.signing";
inline constexpr std::string_view kLoginSuccessKey = "ui.login.status.success";
inline constexpr std::string_view kSignupSigningKey = "ui.signup.status.signing";
inline constexpr std::string_view kSignupSuccessKey = "ui.signup.status.login.success";

inline constexpr std::chrono::seconds kLoginTimeout{12};
inline constexpr std::chrono::seconds kSignupTimeout{15};
inline constexpr std::chrono::seconds kProfileAfterSignInTimeout{10};

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

enum class StatusTone { Initial, Running, Failed, Succeeded };
Rgba statusColor(StatusTone tone);

// One request at a time per page: Enter and a quick double click both end
// here, and only the first gets through until the answer has been shown.
// Any thread.
class SingleRequest {
 public:
  bool TryBegin() { return !busy_.exchange(true); }
  void End() { busy_.store(false); }
  bool Busy() const { return busy_.load(); }

 private:
  std::atomic<bool> busy_{false};
};

}  // namespace korvane::app
