#include <gmock/gmock.h>

#include "engine_test_env.hpp"
#include "support/engine_process.hpp"

namespace korvane::engine {
bool gPrivateNetwork = false;
}

int main(int argc, char** argv) {
  // Before any thread: the namespace is the whole process's, and every TUN
  // interface the engine makes goes away with it.
  korvane::engine::gPrivateNetwork = korvane::testsupport::EnterPrivateNetwork();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
