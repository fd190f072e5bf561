// A non-success HTTP answer, findable with Error::As<HTTPError>() anywhere in
// a returned error's chain.
#pragma once

#include <string>

#include "base/error.hpp"

namespace korvane::api {

struct HTTPError {
  int StatusCode = 0;
  std::string Body;

  // "http <status>: <body>", the body cut after 512 bytes ("...")
  std::string Message() const;
};

base::Error MakeHTTPError(int statusCode, std::string body);

}  // namespace korvane::api
