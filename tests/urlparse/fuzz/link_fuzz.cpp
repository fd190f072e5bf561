// Fuzz target for the share-link parser: any byte sequence must give a record
// or an error, never a crash, a hang or undefined behaviour. The input is also
// fed to the vmess body decoder as JSON and checked against the JSON
// library's own verdict.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "urlparse/urlparse.hpp"
#include "urlparse/vmess_body.hpp"

namespace {

void checkLink(std::string_view text) {
  auto link = korvane::urlparse::ParseLink(text);
  if (link) {
    // A record always names a server the builders can use.
    const int port = korvane::urlparse::LinkPort(*link);
    if (korvane::urlparse::LinkHost(*link).empty() || port < 1 || port > 65535) __builtin_trap();
  } else if (link.error().Message().empty()) {
    __builtin_trap();
  }
}

void checkBody(std::string_view text) {
  auto body = korvane::urlparse::decodeVMessBody(text);
  // The library ends its input at a NUL byte; such texts have no verdict.
  if (text.find('\0') != std::string_view::npos) return;
  const bool valid = nlohmann::json::accept(text.begin(), text.end());
  // Accepting what is not JSON is a fault; refusing JSON is only right for a
  // body of the wrong shape.
  if (body && !valid) __builtin_trap();
  if (!body && valid && !body.error().Message().starts_with("cannot unmarshal") &&
      !body.error().Message().starts_with("number ")) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkLink(text);
  checkBody(text);
  return 0;
}
