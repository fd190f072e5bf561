// The status metrics endpoint: Prometheus text lines behind HTTP basic
// authentication with an empty user name and the built access key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devservice/seed.hpp"

namespace httplib {
class Server;
}

namespace korvane::devservice {

// The metric lines for these monitors.
std::string RenderMetrics(const std::vector<Monitor>& monitors);

// Serves GET /metrics with the text body() returns; requests without the
// right credentials get 401.
void RegisterMetrics(httplib::Server& server, std::string key, std::function<std::string()> body);

}  // namespace korvane::devservice
