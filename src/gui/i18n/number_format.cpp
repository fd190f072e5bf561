#include <algorithm>
#include <charconv>

#include "base/format.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

std::string formatDecimal(int precision, double number) {
  precision = std::max(precision, 0);
  // to_chars ignores the C locale, so a German desktop still gets a point.
  std::string out(320 + static_cast<std::size_t>(precision), '\0');
  const auto res = std::to_chars(out.data(), out.data() + out.size(), number, std::chars_format::fixed, precision);
  out.resize(static_cast<std::size_t>(res.ptr - out.data()));
  if (out.find('.') != std::string::npos) {
    out.erase(out.find_last_not_of('0') + 1);
    if (out.ends_with('.')) out.pop_back();
  }
  // -0.004 rounds to "-0"; a minus sign on zero only confuses.
  if (out == "-0") out = "0";
  return out;
}

std::string FormatGiB(double gib) { return FormatBidi(base::Fmt(Tr("ui.gib.format"), formatDecimal(2, gib))); }

std::string FormatDuration(std::chrono::nanoseconds span) {
  using namespace std::chrono;
  if (span <= nanoseconds::zero()) return FormatBidi(Tr("ui.expired"));
  const auto wholeHours = duration_cast<hours>(span).count();
  if (wholeHours >= 24) return FormatBidi(base::Fmt(Tr("ui.days.format"), wholeHours / 24));
  if (wholeHours >= 1) return FormatBidi(base::Fmt(Tr("ui.hours.format"), wholeHours));
  const auto wholeMinutes = std::max<std::int64_t>(duration_cast<minutes>(span).count(), 1);
  return FormatBidi(base::Fmt(Tr("ui.minutes.format"), wholeMinutes));
}

}  // namespace korvane::i18n
