// The statistics endpoint: GET /traffic streams one {"up":N,"down":N} line
// per second and never ends; GET /connections answers the totals. With a
// secret, both want "Authorization: Bearer <secret>".
#pragma once

#include "base/error.hpp"
#include "devengine/config.hpp"

namespace korvane::devengine {

// Binds external_controller and serves on a background thread.
base::Result<int> StartClashApi(const ClashApiOptions& options);

}  // namespace korvane::devengine
