// Every golden document goes through the development engine's strict reader
// ("sing-box check"), which refuses any member the engine does not know.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "support/devengine_process.hpp"

namespace korvane::sbox {
namespace {

TEST(GoldenDocuments, EngineReaderAcceptsEveryMember) {
  const auto engine = testsupport::DevEngineDir() / "sing-box";
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANE_TEST_DATA_DIR)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++checked;
    auto child = testsupport::ChildProcess::Start({engine.string(), "check", "-c", entry.path().string()});
    ASSERT_NE(child, nullptr);
    const auto status = child->Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "sing-box check did not finish";
    const std::string output = child->Output();
    EXPECT_EQ(output.find("decode config"), std::string::npos) << output;
    // REALITY, uTLS and the HTTP transport are decoded but not carried by the
    // development engine; only that refusal may follow the decoding.
    if (!(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
      EXPECT_NE(output.find("not supported by the development engine"), std::string::npos) << output;
    }
  }
  EXPECT_EQ(checked, 5u);
}

}  // namespace
}  // namespace korvane::sbox
