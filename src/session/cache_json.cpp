#include <cstdio>
#include <ctime>

#include "base/format.hpp"
#include "base/json.hpp"
#include "session/cache.hpp"

namespace korvane::session {
namespace {

using Clock = std::chrono::system_clock;

// RFC 3339 in local time, nanoseconds without trailing zeros, "Z" for UTC.
std::string formatTime(Clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
  long frac = static_cast<long>(ns % 1000000000);
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%09ld", frac);
    std::string f = digits;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) return out + "Z";
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                (std::labs(off) % 3600) / 60);
  return out + zone;
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// days_from_civil, for a calendar date without the time zone database.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

base::Result<Clock::time_point> parseTime(std::string_view s) {
  auto bad = [&] { return base::Fail(base::Fmt("parsing time %q as RFC 3339: invalid time", s)); };
  int Y, M, D, h, m, sec;
  if (!digits(s, 0, 4, Y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec)) {
    return bad();
  }
  if (M < 1 || M > 12 || D < 1 || D > 31 || h > 23 || m > 59 || sec > 59) return bad();
  std::size_t i = 19;
  std::int64_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t start = ++i;
    std::int64_t scale = 100000000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      nanos += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return bad();
  }
  long offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
    offset = 0;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || !digits(s, i + 4, 2, om) || oh > 23 || om > 59) return bad();
    offset = (oh * 3600L + om * 60L) * (s[i] == '-' ? -1 : 1);
  } else {
    return bad();
  }
  std::int64_t secs = daysFromCivil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D)) * 86400 +
                      h * 3600 + m * 60 + sec - offset;
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(secs) +
                                                                       std::chrono::nanoseconds(nanos)));
}

}  // namespace

std::string cacheJSON(const Cache& c) {
  std::string out = "{\"username\":";
  base::AppendJsonString(out, c.Username);
  if (!c.AccountUsername.empty()) {
    out += ",\"accountUsername\":";
    base::AppendJsonString(out, c.AccountUsername);
  }
  out += ",\"links\":[";
  for (std::size_t i = 0; i < c.Links.size(); ++i) {
    if (i > 0) out += ',';
    base::AppendJsonString(out, c.Links[i]);
  }
  out += ']';
  if (!c.SelectedName.empty()) {
    out += ",\"selectedName\":";
    base::AppendJsonString(out, c.SelectedName);
  }
  if (!c.SelectedID.empty()) {
    out += ",\"selectedId\":";
    base::AppendJsonString(out, c.SelectedID);
  }
  out += ",\"updatedAt\":\"" + formatTime(c.UpdatedAt) + "\"}";
  return out;
}

base::Result<Cache> parseCacheJSON(std::string_view json) {
  Cache c;
  std::string updated;
  auto st = base::DecodeJson(json, [&](base::JsonReader& r, const base::Json& root) {
    r.Object(root, "", [&](const base::Json& o) {
      r.Text(o, "username", c.Username);
      r.Text(o, "accountUsername", c.AccountUsername);
      r.Texts(o, "links", c.Links);
      r.Text(o, "selectedName", c.SelectedName);
      r.Text(o, "selectedId", c.SelectedID);
      r.Text(o, "updatedAt", updated);
    });
  });
  if (!st) return base::Fail(st.error());
  if (!updated.empty()) {
    auto t = parseTime(updated);
    if (!t) return base::Fail(t.error());
    c.UpdatedAt = *t;
  }
  return c;
}

}  // namespace korvane::session
