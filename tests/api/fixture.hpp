// A development service started for one test, and a client that trusts it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "api/client.hpp"
#include "devservice/server.hpp"
#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"

namespace korvane::api::testing {

using testsupport::ClosedPort;
using testsupport::RawServer;

// A fault that answers with this status and body.
inline devservice::Fault answer(int status, std::string body) {
  devservice::Fault f;
  f.Status = status;
  f.Body = std::move(body);
  return f;
}

class Service {
 public:
  explicit Service(bool tls = true) {
    devservice::Options options;
    options.TLS = tls;
    options.CertDir = dir_.Path();
    options.SeedFile = KORVANE_TEST_DATA_DIR "/seed.json";
    auto started = devservice::Server::Start(options);
    if (!started) ADD_FAILURE() << started.error().Message();
    server_ = std::move(*started);
  }

  devservice::Server& operator*() { return *server_; }
  devservice::Server* operator->() { return server_.get(); }

  // A client on the product's settings, trusting only this service's CA.
  Client NewClient() const {
    Client c{server_->BaseURL()};
    c.HTTPClient.CAFile = server_->CAFile().string();
    return c;
  }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<devservice::Server> server_;
};

inline constexpr const char* kAliceToken = "fixture-token-alice";

}  // namespace korvane::api::testing
