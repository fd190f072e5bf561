// printf-style formatting of the system's texts (GCC 12 has no <format>).
// Verbs: %s %v (default text form), %d, %x, %q (double-quoted and escaped),
// %w (an Error's message; Errorf keeps it as the cause), %f/%g with an
// optional precision (%.2f), %% for a percent sign. Widths and the '0' flag
// apply to numbers (%02d). A missing argument prints "%!v(MISSING)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace korvane::base {

class FmtArg {
 public:
  template <class T>
  FmtArg(const T& v) : value_(convert(v)) {}  // NOLINT: implicit by design

  using Value = std::variant<std::string, std::int64_t, std::uint64_t, double, bool, Error>;
  const Value& value() const { return value_; }

 private:
  template <class T>
  static Value convert(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      return v;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return static_cast<std::int64_t>(v);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::uint64_t>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<double>(v);
    } else if constexpr (std::is_enum_v<T>) {
      return static_cast<std::int64_t>(v);
    } else if constexpr (std::is_same_v<T, Error>) {
      return v;
    } else {
      return std::string(std::string_view(v));
    }
  }
  Value value_;
};

std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args);

template <class... A>
std::string Fmt(std::string_view format, const A&... args) {
  return FormatArgs(format, std::vector<FmtArg>{FmtArg(args)...});
}

// Go-style %q: double quotes, with \" \\ \n \r \t and \xNN / \uNNNN escapes.
std::string Quote(std::string_view text);

// An error from a format; the first Error argument printed with %w becomes
// its wrapped cause.
Error ErrorfArgs(std::string_view format, const std::vector<FmtArg>& args);

template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  return ErrorfArgs(format, std::vector<FmtArg>{FmtArg(args)...});
}

}  // namespace korvane::base
