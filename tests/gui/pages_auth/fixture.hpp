// The account pages against the development service on loopback.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/tasks.hpp"
#include "devservice/server.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/pages_auth/auth_service.hpp"
#include "support/qt_pump.hpp"
#include "support/temp_dir.hpp"

namespace korvane::pages::testing {

using testsupport::pumpFor;
using testsupport::pumpUntil;

// Makes the service answer with this status and body; the other fields keep their defaults.
inline devservice::Fault answer(int status, std::string body) {
  devservice::Fault fault;
  fault.Status = status;
  fault.Body = std::move(body);
  return fault;
}

// Sets only the delay, which tests use to keep a request open while they act on the page.
inline devservice::Fault delayed(std::chrono::milliseconds delay) {
  devservice::Fault fault;
  fault.Delay = delay;
  return fault;
}

// Gives each test its own service and task group. SetUp fixes the language to English so that
// texts can be compared, and the tests pump the Qt event loop to receive answers.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(i18n::setCurrentLanguage("en"));
    devservice::Options options;
    options.CertDir = dir_ / "certs";
    std::filesystem::create_directories(options.CertDir);
    options.SeedFile = KORVANE_TEST_DATA_DIR "/seed.json";
    auto started = devservice::Server::Start(options);
    ASSERT_TRUE(started) << started.error().Message();
    service_ = std::move(*started);
    tasks_ = std::make_shared<base::TaskGroup>();
  }
  void TearDown() override {
    tasks_->Close();
    (void)i18n::setCurrentLanguage("fa");
  }

  AuthService auth(std::chrono::milliseconds httpLimit = std::chrono::seconds(10)) {
    // The URL, certificate path and time limit are captured by value, so building a client later
    // does not reach back into the fixture.
    return AuthService{tasks_, [url = service_->BaseURL(), ca = service_->CAFile().string(), httpLimit] {
                         api::Client client{url};
                         client.HTTPClient.CAFile = ca;
                         client.HTTPClient.Timeout = httpLimit;
                         return client;
                       }};
  }

  // Counts the requests the service has recorded for exactly this path, so a test can prove that
  // nothing was sent or that it was sent once.
  std::size_t requests(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : service_->Requests()) n += r.Path == path ? 1 : 0;
    return n;
  }

  // Members are destroyed in reverse order, so the directory with the certificates outlives the
  // server started on it.
  testsupport::TempDir dir_;
  std::unique_ptr<devservice::Server> service_;
  std::shared_ptr<base::TaskGroup> tasks_;
};

}  // namespace korvane::pages::testing
