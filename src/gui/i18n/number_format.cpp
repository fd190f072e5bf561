#include <algorithm>
#include <charconv>
#include <vector>

#include "base/format.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::i18n {

std::string formatDecimal(int precision, double number) {
  precision = std::max(precision, 0);
  // to_chars ignores the C locale, so a German desktop still gets a point.
  std::vector<char> buf(320 + static_cast<std::size_t>(precision));
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), number, std::chars_format::fixed, precision);
  std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  if (text.find('.') != std::string_view::npos) {
    text = text.substr(0, text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.remove_suffix(1);
  }
  // -0.004 rounds to "-0"; a minus sign on zero only confuses.
  if (text == "-0") text.remove_prefix(1);
  return std::string(text);
}

std::string FormatGiB(double gib) { return FormatBidiArgs(Tr("ui.gib.format"), formatDecimal(2, gib)); }

std::string FormatDuration(std::chrono::nanoseconds span) {
  using namespace std::chrono;
  if (span <= nanoseconds::zero()) return FormatBidi(Tr("ui.expired"));
  const auto wholeHours = duration_cast<hours>(span).count();
  const auto counted = [](std::string_view key, std::int64_t n) {
    return FormatBidiArgs(TrPlural(key, n), n);
  };
  if (wholeHours >= 24) return counted("ui.days.format", wholeHours / 24);
  if (wholeHours >= 1) return counted("ui.hours.format", wholeHours);
  return counted("ui.minutes.format", std::max<std::int64_t>(duration_cast<minutes>(span).count(), 1));
}

}  // namespace korvane::i18n
