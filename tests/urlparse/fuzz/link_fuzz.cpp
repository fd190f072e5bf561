// Fuzz target for the share-link parser: any byte sequence must give a record
// or an error, never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "urlparse/urlparse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto link = korvane::urlparse::ParseLink(text);
  if (link) {
    // A record always names a server the builders can use.
    if (korvane::urlparse::LinkHost(*link).empty() || korvane::urlparse::LinkPort(*link) < 1 ||
        korvane::urlparse::LinkPort(*link) > 65535) {
      __builtin_trap();
    }
  } else if (link.error().Message().empty()) {
    __builtin_trap();
  }
  return 0;
}
