/*
 * Turns monitor values into what the panel draws: a status code into a translated label with its
 * colour, a response time into text, and a time point into an age phrase. The functions keep no
 * state of their own; wording comes from the translation keys.
 */
#include "gui/uptime/display.hpp"

#include <algorithm>

#include "base/format.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::uptime {

StatusBadge uptimeStatus(int code) {
  switch (code) {
    case 0:
      return {i18n::Tr("ui.uptime.status.down"), {170, 60, 55, 255}};
    case 1:
      return {i18n::Tr("ui.uptime.status.up"), {26, 120, 64, 255}};
    case 2:
      return {i18n::Tr("ui.uptime.status.pending"), {170, 130, 40, 255}};
    case 3:
      return {i18n::Tr("ui.uptime.status.maint"), {90, 92, 96, 255}};
    default:
      return {i18n::Tr("ui.uptime.status.unknown"), {90, 92, 96, 255}};
  }
}

std::string formatResponse(double ms) {
  // Written as a negated comparison so that NaN, which parseUptimeMetrics can pass on, also gives
  // the translated text.
  if (!(ms > 0)) return i18n::Tr("ui.uptime.response.na");
  return base::Fmt("%.1f ms", ms);
}

std::string formatAgo(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto d = std::max(now - t, system_clock::duration::zero());
  // n is used twice: to choose the plural form and to fill in the number.
  const auto counted = [](std::string_view key, std::int64_t n) {
    return i18n::FormatBidiArgs(i18n::TrPlural(key, n), n);
  };
  // duration_cast truncates, so 59.9 s shows 59 seconds and 119 minutes show 1 hour.
  if (d < minutes(1)) return counted("ui.uptime.updated.seconds", duration_cast<seconds>(d).count());
  if (d >= hours(1)) return counted("ui.uptime.updated.hours", duration_cast<hours>(d).count());
  return counted("ui.uptime.updated.minutes", duration_cast<minutes>(d).count());
}

}  // namespace korvane::uptime
