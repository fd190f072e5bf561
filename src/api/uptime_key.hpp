// The status metrics access key, kept masked in the build settings and
// unmasked only when a request needs it.
#pragma once

#include <string>

#include "base/error.hpp"
#include "buildinfo/settings.hpp"

namespace korvane::api {

// Base64-decodes settings.StatusKeyMasked and XORs byte i with mask byte i % 7.
base::Result<std::string> decryptUptimeKey(const buildinfo::Settings& settings = buildinfo::Default());

}  // namespace korvane::api
