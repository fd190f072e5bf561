// The built executable in a private desktop against the development service.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "buildinfo/settings.hpp"
#include "desktop_session.hpp"
#include "devservice/server.hpp"
#include "x11_window.hpp"

namespace korvane::testsupport {
namespace {

using namespace std::chrono_literals;

const std::string kKorvane = std::string(KORVANE_BINARY_DIR) + "/bin/korvane";

TEST(ClientE2E, TheWindowOpensOnTheSignInPageAndSigtermCleansUpWithStatusZero) {
  if (!buildinfo::DevelopmentOverridesAllowed()) GTEST_SKIP() << "needs -DKORVANE_DEV_OVERRIDES=ON";
  DesktopSession desktop;
  ASSERT_TRUE(desktop.Ok()) << desktop.Error();
  devservice::Options options;
  options.CertDir = desktop.Dir() / "certs";
  std::filesystem::create_directories(options.CertDir);
  auto service = devservice::Server::Start(options);
  ASSERT_TRUE(service) << service.error().Message();

  auto env = desktop.Env();
  env["KORVANE_DEV_BACKEND_URL"] = (*service)->BaseURL();
  env["KORVANE_DEV_CA_FILE"] = (*service)->CAFile().string();
  env["KORVANE_DEV_METRICS_URL"] = "https://127.0.0.1:9";
  env["KORVANE_DEV_RELEASE_API_BASE"] = "https://127.0.0.1:9";
  env["KORVANE_DEV_SINGLE_INSTANCE_ID"] = "net.korvane.test.client.e2e." + std::to_string(::getpid());

  // Several runs: a signal taken by a thread without the mask used to end
  // the process at once, which only some runs showed.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    auto korvane = ChildProcess::Start({kKorvane}, env);
    ASSERT_TRUE(korvane);
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const auto& w : WindowsNamed(desktop.Display(), "Korvane")) {
            if (w.viewable && w.width == 300 && w.height == 600) return true;
          }
          return false;
        },
        30s))
        << korvane->Output();
    // No stored session: the window opened on the sign-in page.
    EXPECT_NE(korvane->Output().find("[INFO] session cache unavailable"), std::string::npos);
    korvane->Signal(SIGTERM);
    const auto status = korvane->Wait(60s);
    ASSERT_TRUE(status) << korvane->Output();
    EXPECT_TRUE(WIFEXITED(*status)) << korvane->Output();
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
    EXPECT_NE(korvane->Output().find("[shutdown] cleanup done"), std::string::npos) << korvane->Output();
  }
}

}  // namespace
}  // namespace korvane::testsupport
