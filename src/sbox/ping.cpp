#include "sbox/ping.hpp"

#include <algorithm>
#include <type_traits>

#include "base/format.hpp"
#include "sbox/ping_internal.hpp"

namespace korvane::sbox {
namespace internal {

namespace {
const std::string& firstNonEmpty(std::initializer_list<const std::string*> values) {
  for (const std::string* v : values) {
    if (!v->empty()) return *v;
  }
  return **(values.end() - 1);
}
}  // namespace

DialTarget pingTarget(const urlparse::Link& link) {
  DialTarget t;
  std::visit(
      [&](const auto& l) {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, urlparse::VMess>) {
          t.tls = l.TLS == "tls";
          t.serverName = firstNonEmpty({&l.SNI, &l.HostHeader, &l.Host});
          t.verify = true;
        } else {
          t.tls = l.Security == "tls" || l.Security == "reality";
          t.serverName = firstNonEmpty({&l.SNI, &l.Host});
          t.verify = l.Security == "tls";
        }
      },
      link);
  t.host = urlparse::LinkHost(link);
  t.port = urlparse::LinkPort(link);
  const bool v6 = t.host.find(':') != std::string::npos;
  t.address = base::Fmt(v6 ? "[%s]:%d" : "%s:%d", t.host, t.port);
  return t;
}

std::chrono::nanoseconds medianOf(std::vector<std::chrono::nanoseconds> times) {
  std::sort(times.begin(), times.end());
  const std::size_t mid = times.size() / 2;
  if (times.size() % 2 == 1) return times[mid];
  return (times[mid - 1] + times[mid]) / 2;
}

}  // namespace internal

base::Result<std::chrono::nanoseconds> PingRawURL(std::string_view link, std::chrono::nanoseconds timeout,
                                                  int attempts) {
  auto parsed = urlparse::ParseLink(link);
  if (!parsed) return base::Fail(base::Errorf("parse link: %w", parsed.error()));
  const internal::DialTarget target = internal::pingTarget(*parsed);
  attempts = std::max(attempts, 1);

  std::vector<std::chrono::nanoseconds> times;
  for (int i = 0; i < attempts; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    auto st = internal::dialOnce(target, timeout);
    const auto took = std::chrono::steady_clock::now() - begin;
    if (st) {
      times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(took));
    } else if (i == attempts - 1 && times.empty()) {
      return base::Fail(base::Errorf("dial %s: %w", target.address, st.error()));
    }
  }
  return internal::medianOf(std::move(times));
}

}  // namespace korvane::sbox
