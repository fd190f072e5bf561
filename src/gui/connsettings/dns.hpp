// The tunnel modes' DNS choice: parsing the user's list of IPv4 servers, the
// stored values and what the locked or unlocked controls show. Qt-free; the
// side panel's widgets apply what these functions decide.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace korvane::connsettings {

inline constexpr std::string_view kDNSAutoKey = "dns.auto";
inline constexpr std::string_view kDNSCustomKey = "dns.custom.address";
inline constexpr std::string_view kDNSFallbackKey = "tun.dns.iran_fallback";

// The list shown (not stored) while automatic DNS is on.
inline constexpr std::string_view kAutoDNSText = "8.8.8.8, 1.1.1.1, 1.0.0.1";
// The custom list before the user stores one, and in place of one that no
// longer parses.
inline constexpr std::string_view kDefaultCustomDNS = "1.1.1.1, 8.8.8.8";

// Fixed errors, compared with Error::Is.
const base::Error& ErrDNSListEmpty();  // "dns list is empty"
const base::Error& ErrDuplicateDNS();  // "duplicate dns address"
const base::Error& ErrInvalidDNS();    // "invalid dns address"

// The canonical IPv4 addresses of a comma-separated list, in input order.
// Every part must be a dotted-decimal IPv4 address: an empty part (two
// commas in a row, a trailing comma) or an IPv6 address is invalid.
base::Result<std::vector<std::string>> parseDNSList(std::string_view text);

// Addresses joined by ", ", the stored form.
std::string joinDNSList(const std::vector<std::string>& addresses);

// The translation key of a parse error's message ("ui.dns.empty", ...).
std::string_view dnsErrorKey(const base::Error& err);

// None for a valid list; otherwise an error whose text is the translated
// message of the parse error. Any thread.
base::Status dnsEntryValidator(std::string_view text);

// The message under the entry: empty in automatic mode and for a valid list.
std::string dnsValidationMessage(bool automatic, std::string_view entryText);

// The stored list when it parses, else kDefaultCustomDNS.
std::string customDNSListOrDefault(const std::optional<std::string>& stored);

// What "dns.custom.address" should become for the entry's text: the
// canonical list, or none when the text does not parse (nothing is stored).
std::optional<std::string> storedCustomDNS(std::string_view entryText);

// The list for the engine's SetTunCustomDNS: empty for automatic DNS, the
// parsed entry for custom DNS, none when the entry does not parse (the engine
// keeps its last valid list).
std::optional<std::vector<std::string>> engineCustomDNS(bool automatic, std::string_view entryText);

// "ui.dns.autoTitle" or "ui.dns.customTitle", translated.
std::string dnsModeTitle(bool automatic);

// The entry's text for a mode: kAutoDNSText, or the stored custom list.
std::string dnsEntryText(bool automatic, const std::optional<std::string>& storedCustom);

// What the DNS controls show after a change of the connection state, a
// switch action or a re-translation.
struct DNSControlsInput {
  bool idle = true;        // the connection state is idle
  bool storedAuto = true;  // "dns.auto"
  bool switchAuto = true;  // the switch as it stands
  bool wasLocked = false;  // the controls were locked at the last refresh
};
struct DNSControls {
  bool locked = false;     // remember for the next refresh
  bool switchAuto = true;  // set the switch to this without firing its action
  bool switchEnabled = true;
  bool reapplyVisuals = false;  // set title and entry text for visualsAuto again
  bool visualsAuto = true;
  bool entryEnabled = false;
};
DNSControls dnsControlsFor(const DNSControlsInput& in);

}  // namespace korvane::connsettings
