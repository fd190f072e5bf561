// Every input the fuzzer kept is replayed here, so a crash it once found
// stays fixed in the ordinary (and sanitizer) test runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/temp_dir.hpp"
#include "urlparse/urlparse.hpp"

namespace korvane::urlparse {
namespace {

TEST(FuzzCorpus, EveryInputGivesARecordOrAnError) {
  std::size_t inputs = 0;
  std::size_t records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++inputs;
    // A buffer of exactly the input's size: a std::string ends in a NUL, which
    // would hide a read one byte past the end from the sanitizers.
    const std::string text = testsupport::ReadFile(entry.path());
    const auto exact = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), exact.get());
    auto link = ParseLink(std::string_view(exact.get(), text.size()));
    if (link) {
      ++records;
      EXPECT_FALSE(LinkHost(*link).empty()) << entry.path();
      EXPECT_GE(LinkPort(*link), 1) << entry.path();
      EXPECT_LE(LinkPort(*link), 65535) << entry.path();
    } else {
      EXPECT_FALSE(link.error().Message().empty()) << entry.path();
    }
  }
  EXPECT_GT(inputs, 0u) << "empty corpus at " << FUZZ_CORPUS_DIR;
  EXPECT_GT(records, 0u);
}

}  // namespace
}  // namespace korvane::urlparse
