/*
 * Decides whether an update may be installed in place and which web page can be offered instead,
 * accepting https addresses only.
 */
#include <algorithm>

#include "http/redirect.hpp"
#include "updater/updater.hpp"

namespace korvane::updater {

namespace {

bool isHTTPS(const std::string& url) {
  // Spaces, control characters and DEL are refused. Taking unsigned char matters: bytes from 0x80
  // up would otherwise be negative and fail.
  const bool printable =
      std::all_of(url.begin(), url.end(), [](unsigned char c) { return c > 0x20 && c != 0x7f; });
  if (!printable) return false;
  const auto origin = http::originOf(url);
  return origin && origin->Scheme == "https";
}

}  // namespace

bool InPlaceUpdateAllowed(const buildinfo::Settings& settings) { return !settings.Packaged; }

std::string ReleasePageURL(const ReleaseInfo& release, const buildinfo::Settings& settings) {
  if (isHTTPS(release.HTMLURL)) return release.HTMLURL;
  return isHTTPS(settings.WebsiteURL) ? settings.WebsiteURL : "";
}

}  // namespace korvane::updater
