#include "lifecycle/supervisor.hpp"

namespace korvane::lifecycle {

// Not built yet: every start takes the client role.
SupervisorResult Supervisor(std::span<const std::string>, int, int, int) { return {}; }

}  // namespace korvane::lifecycle
