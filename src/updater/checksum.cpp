#include "updater/checksum.hpp"

#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/format.hpp"
#include "base/log.hpp"
#include "updater/fetch.hpp"
#include "updater/text.hpp"

namespace korvane::updater {

namespace {

bool isHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (unsigned char c : s) {
    if (!std::isxdigit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<ReleaseAsset> findChecksumAsset(const std::vector<ReleaseAsset>& assets,
                                              const std::string& name) {
  const std::string own = toLower(name + ".sha256");
  for (const auto& a : assets) {
    if (toLower(a.Name) == own) return a;
  }
  for (const auto& a : assets) {
    if (contains(toLower(a.Name), "checksum")) return a;
  }
  return std::nullopt;
}

base::Result<std::string> digestFor(const std::string& listing, const std::string& name) {
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "HEX  NAME" (text mode) or "HEX *NAME" (binary mode).
    const auto space = line.find(' ');
    if (space == std::string::npos || !isHexDigest(line.substr(0, space))) continue;
    std::string listed = line.substr(space + 1);
    if (!listed.empty() && (listed.front() == ' ' || listed.front() == '*')) listed.erase(0, 1);
    if (listed.rfind("./", 0) == 0) listed.erase(0, 2);
    if (listed == name) return toLower(line.substr(0, space));
  }
  return base::Fail(base::Fmt("no checksum listed for %s", name));
}

base::Result<std::string> fileSHA256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail(base::Fmt("open %s", path.string()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) return base::Fail("sha256 init failed");
  char buf[64 * 1024];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    EVP_DigestUpdate(md.get(), buf, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return base::Fail(base::Fmt("read %s", path.string()));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(md.get(), digest, &len) != 1) return base::Fail("sha256 final failed");
  std::string hex;
  static const char* digits = "0123456789abcdef";
  for (unsigned int i = 0; i < len; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

base::Status verifyChecksum(const base::Context& ctx, const ReleaseInfo& release,
                            const std::filesystem::path& file, const std::string& caFile) {
  const std::string& name = release.Asset.Name;
  const auto sums = findChecksumAsset(release.Assets, name);
  if (!sums || sums->URL.empty()) return base::Fail(base::Fmt("no checksum asset found for %s", name));
  base::Log("[update] fetching checksum asset=%s", sums->Name);

  constexpr std::size_t kMaxListing = 1 << 20;
  auto answer =
      getAnswer(ctx, updaterClient(std::chrono::seconds(300), caFile, kMaxListing, false), sums->URL);
  if (!answer) {
    if (requestFailure(answer.error()))
      return base::Fail(base::Errorf("create checksum request: %w", answer.error()));
    return base::Fail(base::Errorf("download checksum: %w", answer.error()));
  }
  if (answer->StatusCode != 200) {
    return base::Fail(
        base::Fmt("checksum download status %d: %s", answer->StatusCode, bodySnippet(answer->Body)));
  }
  auto want = digestFor(answer->Body, name);
  if (!want) return base::Fail(base::Errorf("verify checksum: %w", want.error()));
  auto got = fileSHA256(file);
  if (!got) return base::Fail(base::Errorf("verify checksum: %w", got.error()));
  if (*got != *want) {
    return base::Fail(base::Fmt("checksum mismatch for %s: expected %s, got %s", name, *want, *got));
  }
  base::Log("[update] checksum verified sha256=%s", *got);
  return {};
}

}  // namespace korvane::updater
