// A read-back of a written configuration, for diagnostics only.
#pragma once

#include <string>

#include "base/error.hpp"
#include "sbox/config.hpp"

namespace korvane::sbox {

struct DiagnosticSummary {
  bool AutoRoute = false;
  bool StrictRoute = false;
  bool AutoDetectInterface = false;
  std::string RouteFinal{};
  int ProcessNameRules = 0;
  int ProcessPathRules = 0;
  bool DNSHijackBeforeApps = false;
  std::string DNSFinal{};
  std::string DNSFinalDetour{};
  bool TUNIPv4 = false;
  bool TUNIPv6 = false;

  bool operator==(const DiagnosticSummary&) const = default;
};

// The summary of a decoded configuration.
DiagnosticSummary Summarize(const Config& config);

// Reads the file at cfgPath and summarises it; on failure nothing is returned
// ("read sing-box diagnostic config: %w", "parse sing-box diagnostic config: %w").
// Any thread.
base::Result<DiagnosticSummary> ReadDiagnosticSummary(const std::string& cfgPath);

}  // namespace korvane::sbox
