// Fetching the provider's monitors from its uptime metrics endpoint.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/error.hpp"
#include "buildinfo/settings.hpp"
#include "gui/uptime/metrics.hpp"

namespace korvane::uptime {

inline constexpr std::chrono::seconds kMetricsTimeout{10};

// GET <settings.StatusMetricsURL>/metrics with basic authentication (empty
// user name, the unmasked access key as password) within kMetricsTimeout, and
// its parsed monitors. A status outside 200-299 is "uptime status: <code>".
// caFile: extra trust anchors (a local authority in tests), empty for the
// system roots. Any thread.
base::Result<std::vector<UptimeEntry>> fetchUptimeEntries(
    const base::Context& ctx, const buildinfo::Settings& settings = buildinfo::Default(),
    const std::string& caFile = {});

}  // namespace korvane::uptime
