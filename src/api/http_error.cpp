#include "api/http_error.hpp"

#include "base/format.hpp"

namespace korvane::api {

std::string HTTPError::Message() const { return base::Fmt("http %d: %s", StatusCode, Body); }

base::Error MakeHTTPError(int statusCode, std::string body) {
  HTTPError e{statusCode, std::move(body)};
  std::string message = e.Message();
  return base::Error::WithDetail(std::move(message), std::move(e));
}

}  // namespace korvane::api
