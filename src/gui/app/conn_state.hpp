// The dashboard's connection state.
#pragma once

namespace korvane::app {

enum class ConnState : int { Idle = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };

}  // namespace korvane::app
