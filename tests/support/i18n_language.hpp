// Switches the process-wide language for one test and restores the previous
// one when it ends.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "gui/i18n/tr.hpp"

namespace korvane::testsupport {

class LanguageScope {
 public:
  explicit LanguageScope(std::string_view code) : previous_(i18n::currentLanguage()) { set(code); }
  ~LanguageScope() { (void)i18n::setCurrentLanguage(previous_); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

  void set(std::string_view code) { ASSERT_TRUE(i18n::setCurrentLanguage(code).has_value()) << code; }

 private:
  i18n::Language previous_;
};

}  // namespace korvane::testsupport
