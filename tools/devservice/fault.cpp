#include <charconv>

#include "base/format.hpp"
#include "devservice/server.hpp"

namespace korvane::devservice {
namespace {

bool parseInt(std::string_view text, long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

base::Result<Fault> ParseFault(const std::string& text) {
  Fault fault;
  std::string_view rest = text;
  while (!rest.empty()) {
    // "body=" takes the rest of the text, so a body may hold commas.
    if (rest.starts_with("body=")) {
      fault.Body = std::string(rest.substr(5));
      break;
    }
    std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    long n = 0;
    if (item.starts_with("status=") && parseInt(item.substr(7), n) && n >= 100 && n <= 599) {
      fault.Status = static_cast<int>(n);
    } else if (item.starts_with("delay=") && parseInt(item.substr(6), n) && n >= 0) {
      fault.Delay = std::chrono::milliseconds(n);
    } else if (item == "gzip") {
      fault.GzipBody = Fault::Gzip::WithHeader;
    } else if (item == "gzip-noheader") {
      fault.GzipBody = Fault::Gzip::WithoutHeader;
    } else if (item == "malformed") {
      fault.Malformed = true;
    } else {
      return base::Fail(base::Fmt("invalid fault item %q", item));
    }
  }
  return fault;
}

}  // namespace korvane::devservice
