// The development service on loopback for one test, with this folder's seed
// (account "alice", token "token-alice", two servers).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "api/client.hpp"
#include "devservice/server.hpp"
#include "support/temp_dir.hpp"

namespace korvane::app::testing {

inline constexpr const char* kAliceToken = "token-alice";

class DevService {
 public:
  DevService() {
    devservice::Options options;
    options.CertDir = dir_.Path();
    options.SeedFile = KORVANE_TEST_DATA_DIR "/seed.json";
    auto started = devservice::Server::Start(options);
    if (!started) {
      ADD_FAILURE() << started.error().Message();
      return;
    }
    server_ = std::move(*started);
  }
  bool Up() const { return server_ != nullptr; }
  devservice::Server* operator->() { return server_.get(); }

  // A client that trusts only this service's CA.
  api::Client NewClient() const {
    api::Client c{server_->BaseURL()};
    c.HTTPClient.CAFile = server_->CAFile().string();
    return c;
  }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<devservice::Server> server_;
};

inline devservice::Fault status(int code, std::string body = "{}") {
  devservice::Fault f;
  f.Status = code;
  f.Body = std::move(body);
  return f;
}

}  // namespace korvane::app::testing
