/*
 * Turns share links into list entries whose ids survive renaming, because the id is a hash of a
 * text record built from the parsed link. stableConfigRecord picks the fields, render writes them,
 * StableConfigID hashes the result, and ConfigItemsFromLinks joins id and display name. A link
 * that does not parse still gets an entry.
 */
#include "api/config_items.hpp"

#include <openssl/sha.h>

#include "base/format.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "urlparse/url.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::api {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

bool blank(std::string_view s) { return trimmed(s).empty(); }

// Key order, the lack of spaces and the order of transport are part of the hashed bytes, so
// changing one changes the ids. Host is lower-cased, making "EU1" and "eu1" the same server;
// transport values are written as they come.
std::string render(std::string_view scheme, const std::string& host, int port,
                   const std::vector<const std::string*>& transport) {
  std::string out = "{\"Scheme\":";
  base::AppendJsonString(out, scheme);
  out += ",\"Host\":";
  base::AppendJsonString(out, base::ToLowerASCII(host));
  out += ",\"Port\":" + std::to_string(port) + ",\"Transport\":[";
  for (std::size_t i = 0; i < transport.size(); ++i) {
    if (i > 0) out += ',';
    base::AppendJsonString(out, *transport[i]);
  }
  out += "]}";
  return out;
}

}  // namespace

std::string ExtractConfigName(std::string_view link, std::size_t position) {
  std::string fallback = base::Fmt("Config %d", position + 1);
  auto hash = link.rfind('#');
  if (hash == std::string_view::npos || hash + 1 == link.size()) return fallback;
  auto name = urlparse::queryUnescape(link.substr(hash + 1));
  // A blank decoded name is refused, but a usable one is returned untrimmed.
  if (!name || blank(*name)) return fallback;
  return *name;
}

std::string stableConfigRecord(std::string_view link) {
  auto parsed = urlparse::ParseLink(trimmed(link));
  if (!parsed) return "";
  if (const auto* v = std::get_if<urlparse::VMess>(&*parsed)) {
    return render("vmess", v->Host, v->Port, {&v->Net, &v->Type, &v->TLS, &v->Path, &v->HostHeader, &v->SNI});
  }
  const auto& v = std::get<urlparse::Vless>(*parsed);
  return render("vless", v.Host, v.Port,
                {&v.Type, &v.Path, &v.Security, &v.SNI, &v.ALPN, &v.HostHeader, &v.PublicKey, &v.ShortID,
                 &v.Fingerprint, &v.Flow});
}

std::string StableConfigID(std::string_view link) {
  std::string record = stableConfigRecord(link);
  if (record.empty()) return "";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(record.data()), record.size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  // Each byte gives its high half first: 0xaf becomes "af".
  for (unsigned char c : digest) {
    id += hex[c >> 4];
    id += hex[c & 15];
  }
  return id;
}

std::pair<std::vector<ConfigItem>, std::vector<std::string>> ConfigItemsFromLinks(
    const std::vector<std::string>& links) {
  std::pair<std::vector<ConfigItem>, std::vector<std::string>> out;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i].empty()) continue;
    // i counts skipped entries too, so in {"", link} a link without a fragment is named "Config
    // 2".
    ConfigItem item{ExtractConfigName(links[i], i), links[i], StableConfigID(links[i])};
    // Name is copied before item is moved from; the other way round the name list would receive
    // moved-from strings.
    out.second.push_back(item.Name);
    out.first.push_back(std::move(item));
  }
  return out;
}

}  // namespace korvane::api
