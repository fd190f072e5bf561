#include "gui/connsettings/dns.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "base/text.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::connsettings {
namespace {

// inet_pton's AF_INET form is exactly four dotted decimal parts, without
// leading zeros, so IPv6 (also IPv4-mapped) and short forms fail.
std::optional<std::string> canonicalIPv4(std::string_view text) {
  const std::string copy(text);
  in_addr addr{};
  if (::inet_pton(AF_INET, copy.c_str(), &addr) != 1) return std::nullopt;
  char out[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &addr, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

bool onlySeparators(std::string_view text) {
  return text.find_first_not_of(" ,\t\r\n") == std::string_view::npos;
}

}  // namespace

const base::Error& ErrDNSListEmpty() {
  static const base::Error e("dns list is empty");
  return e;
}
const base::Error& ErrDuplicateDNS() {
  static const base::Error e("duplicate dns address");
  return e;
}
const base::Error& ErrInvalidDNS() {
  static const base::Error e("invalid dns address");
  return e;
}

base::Result<std::vector<std::string>> parseDNSList(std::string_view text) {
  text = base::TrimSpace(text);
  if (onlySeparators(text)) return base::Fail(ErrDNSListEmpty());
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = base::TrimSpace(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    auto canonical = canonicalIPv4(part);
    if (!canonical) return base::Fail(ErrInvalidDNS());
    if (std::find(out.begin(), out.end(), *canonical) != out.end()) return base::Fail(ErrDuplicateDNS());
    out.push_back(std::move(*canonical));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string joinDNSList(const std::vector<std::string>& addresses) {
  std::string out;
  for (const auto& a : addresses) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

std::string_view dnsErrorKey(const base::Error& err) {
  if (err.Is(ErrDNSListEmpty())) return "ui.dns.empty";
  if (err.Is(ErrDuplicateDNS())) return "ui.dns.duplicate";
  return "ui.dns.validation";
}

base::Status dnsEntryValidator(std::string_view text) {
  auto parsed = parseDNSList(text);
  if (!parsed) return base::Fail(i18n::Tr(dnsErrorKey(parsed.error())));
  return {};
}

std::string dnsValidationMessage(bool automatic, std::string_view entryText) {
  if (automatic) return {};
  auto valid = dnsEntryValidator(entryText);
  return valid ? std::string() : valid.error().Message();
}

std::string customDNSListOrDefault(const std::optional<std::string>& stored) {
  if (stored && parseDNSList(*stored)) return *stored;
  return std::string(kDefaultCustomDNS);
}

std::optional<std::string> storedCustomDNS(std::string_view entryText) {
  auto parsed = parseDNSList(entryText);
  if (!parsed) return std::nullopt;
  return joinDNSList(*parsed);
}

std::optional<std::vector<std::string>> engineCustomDNS(bool automatic, std::string_view entryText) {
  if (automatic) return std::vector<std::string>{};
  auto parsed = parseDNSList(entryText);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::string dnsModeTitle(bool automatic) {
  return i18n::Tr(automatic ? "ui.dns.autoTitle" : "ui.dns.customTitle");
}

std::string dnsEntryText(bool automatic, const std::optional<std::string>& storedCustom) {
  return automatic ? std::string(kAutoDNSText) : customDNSListOrDefault(storedCustom);
}

DNSControls dnsControlsFor(const DNSControlsInput& in) {
  DNSControls out;
  out.locked = !in.idle;
  if (in.idle) {
    // Idle: the stored choice is the truth; coming out of a lock also puts
    // back the title and entry the lock kept frozen.
    out.switchAuto = in.storedAuto;
    out.switchEnabled = true;
    out.reapplyVisuals = in.wasLocked;
    out.visualsAuto = in.storedAuto;
    out.entryEnabled = !in.storedAuto;
  } else {
    out.switchAuto = in.switchAuto;
    out.switchEnabled = false;
    out.reapplyVisuals = true;
    out.visualsAuto = in.switchAuto;
    out.entryEnabled = false;
  }
  return out;
}

}  // namespace korvane::connsettings
