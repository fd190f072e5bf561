#include "api/http_error.hpp"

#include "base/format.hpp"

namespace korvane::api {
namespace {

// An error page can be megabytes long; the message keeps its start, cut
// before a UTF-8 sequence rather than inside one.
constexpr std::size_t kMessageBody = 512;

std::string shortened(const std::string& body) {
  if (body.size() <= kMessageBody) return body;
  std::size_t cut = kMessageBody;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xc0) == 0x80) --cut;
  return body.substr(0, cut) + "...";
}

}  // namespace

std::string HTTPError::Message() const { return base::Fmt("http %d: %s", StatusCode, shortened(Body)); }

base::Error MakeHTTPError(int statusCode, std::string body) {
  HTTPError e{statusCode, std::move(body)};
  std::string message = e.Message();
  return base::Error::WithDetail(std::move(message), std::move(e));
}

}  // namespace korvane::api
