#include "urlparse/port.hpp"

namespace korvane::urlparse {

base::Result<int> parsePortText(std::string_view text) {
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return base::Fail("invalid port");
    // Saturate so that a long run of digits cannot overflow.
    if (value <= 65535) value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return base::Fail("invalid port range");
  return static_cast<int>(value);
}

}  // namespace korvane::urlparse
