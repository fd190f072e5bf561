#include "base/replaceable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::base {
namespace {

TEST(Replaceable, NestedScopesRestoreInOrder) {
  Replaceable<std::string> slot("real");
  {
    Replaceable<std::string>::Scope outer(slot, "fake");
    EXPECT_EQ(slot.Get(), "fake");
    {
      Replaceable<std::string>::Scope inner(slot, "inner");
      EXPECT_EQ(slot.Get(), "inner");
    }
    EXPECT_EQ(slot.Get(), "fake");
  }
  EXPECT_EQ(slot.Get(), "real");
}

}  // namespace
}  // namespace korvane::base
