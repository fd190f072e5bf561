// A loopback HTTP(S) server with routes of the test's own, recording what it
// received.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devservice/tls_cert.hpp"
#include "support/temp_dir.hpp"

namespace korvane::http::testing {

struct Received {
  std::string Method;
  std::string Path;
  httplib::Headers Headers;  // names without regard to letter case
  std::string Body;
};

// Binds in the constructor and serves from Start on, with the accept loop on thread_. Copying is
// deleted because the handler and the thread hold this.
class LocalServer {
 public:
  explicit LocalServer(bool tls = false) {
    if (tls) {
      caFile_ = (dir_ / "ca.pem").string();
      auto identity = devservice::GenerateServerIdentity(caFile_);
      if (!identity) throw std::runtime_error(identity.error().Message());
      server_ = std::make_unique<httplib::SSLServer>(identity->Cert.get(), identity->Key.get());
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    // Runs on the library's worker threads, hence the lock. It comes after the route and before
    // the answer is written, so a client that has its answer finds its request recorded.
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mu_);
      received_.push_back({req.method, req.path, req.headers, req.body});
    });
    // The system picks a free port now, so URL() is valid before Start and can be used in another
    // server's routes.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind failed");
    url_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  // stop() makes the accept loop return. The join must follow before the members go: the thread
  // uses server_, and destroying a joinable std::thread ends the program. A server never started
  // has nothing to join.
  ~LocalServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Add routes first, then start.
  httplib::Server& Routes() { return *server_; }
  // Returns once the server is running, since stop() has an effect only on a running one.
  void Start() {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const std::string& URL() const { return url_; }
  // Empty without TLS.
  const std::string& CAFile() const { return caFile_; }
  std::vector<Received> Requests() const {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  testsupport::TempDir dir_;
  std::string caFile_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::string url_;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<Received> received_;
};

}  // namespace korvane::http::testing
