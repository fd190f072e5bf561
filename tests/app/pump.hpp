// The event-loop pump of the Qt tests, under the app tests' names.
#pragma once

#include "support/qt_pump.hpp"

namespace korvane::app::testing {

using testsupport::pumpFor;
using testsupport::pumpUntil;

}  // namespace korvane::app::testing
