#include "devservice/server.hpp"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "api/uptime_key.hpp"
#include "base/format.hpp"
#include "devservice/backend_routes.hpp"
#include "devservice/gzip.hpp"
#include "devservice/metrics_route.hpp"
#include "devservice/tls_cert.hpp"
#ifdef KORVANE_DEVSERVICE_RELEASE_FEED
#include "devservice/release_feed.hpp"
#endif

namespace korvane::devservice {

struct Server::Impl {
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;
  std::string baseURL;
  std::filesystem::path caFile;
  std::shared_ptr<Backend> backend;

  mutable std::mutex mu;
  std::condition_variable stopping;
  bool stopped = false;
  std::map<std::string, Fault> faults;
  std::string metrics;
  std::vector<RecordedRequest> requests;

  std::optional<Fault> faultFor(const std::string& path) const {
    std::lock_guard lock(mu);
    const Fault* best = nullptr;
    std::size_t bestLen = 0;
    for (const auto& [prefix, fault] : faults) {
      if (path.rfind(prefix, 0) == 0 && (best == nullptr || prefix.size() > bestLen)) {
        best = &fault;
        bestLen = prefix.size();
      }
    }
    return best ? std::optional<Fault>(*best) : std::nullopt;
  }

  void record(const httplib::Request& req) {
    RecordedRequest r{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.Headers[lower] = value;
    }
    std::lock_guard lock(mu);
    requests.push_back(std::move(r));
  }

  // Sleeps for the fault's delay unless the server stops first.
  void delay(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    stopping.wait_for(lock, d, [this] { return stopped; });
  }

  httplib::Server::HandlerResponse before(const httplib::Request& req, httplib::Response& res) {
    auto fault = faultFor(req.path);
    if (!fault) return httplib::Server::HandlerResponse::Unhandled;
    if (fault->Delay.count() > 0) delay(fault->Delay);
    if (fault->Status == 0) return httplib::Server::HandlerResponse::Unhandled;
    res.status = fault->Status;
    res.set_content(fault->Body, "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }

  static void replaceHeader(httplib::Response& res, const std::string& name, const std::string& value) {
    res.headers.erase(name);
    if (!value.empty()) res.headers.emplace(name, value);
  }

  // Runs after the server has compressed the body on its own (when the
  // client accepts gzip or brotli), so that compression is undone first and a fault's
  // body is encoded exactly as asked.
  void after(const httplib::Request& req, httplib::Response& res) {
    // Recorded here because the body has been read by now (unless a fault
    // answered before the route ran).
    record(req);
    auto fault = faultFor(req.path);
    if (!fault || (!fault->Malformed && fault->GzipBody == Fault::Gzip::None)) return;
    const std::string encoding = res.get_header_value("Content-Encoding");
    if (encoding == "gzip" || encoding == "br") {
      auto plain = encoding == "gzip" ? GzipDecompress(res.body) : BrotliDecompress(res.body);
      if (plain) res.body = std::move(*plain);
      replaceHeader(res, "Content-Encoding", "");
    }
    if (fault->Malformed) res.body = "{\"data\": {\"profile\": [1, 2,";
    if (fault->GzipBody != Fault::Gzip::None) {
      res.body = GzipCompress(res.body);
      replaceHeader(res, "Content-Type", "application/octet-stream");
      if (fault->GzipBody == Fault::Gzip::WithHeader) replaceHeader(res, "Content-Encoding", "gzip");
    }
    replaceHeader(res, "Content-Length", std::to_string(res.body.size()));
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { Stop(); }

base::Result<std::unique_ptr<Server>> Server::Start(const Options& options) {
  auto seed = options.SeedFile.empty() ? base::Result<Seed>(DefaultSeed()) : LoadSeed(options.SeedFile);
  if (!seed) return base::Fail(seed.error());
  auto key = api::decryptUptimeKey();
  if (!key) return base::Fail(key.error());

  auto impl = std::make_unique<Impl>();
  if (options.TLS) {
    if (options.CertDir.empty()) return base::Fail("a certificate folder is required for HTTPS");
    impl->caFile = options.CertDir / "ca.pem";
    auto identity = GenerateServerIdentity(impl->caFile);
    if (!identity) return base::Fail(identity.error());
    impl->http = std::make_unique<httplib::SSLServer>(identity->Cert.get(), identity->Key.get());
  } else {
    impl->http = std::make_unique<httplib::Server>();
  }
  if (!impl->http->is_valid()) return base::Fail("create HTTP server failed");

  Impl* raw = impl.get();
  impl->metrics = RenderMetrics(seed->Monitors);
  impl->http->set_pre_routing_handler(
      [raw](const httplib::Request& q, httplib::Response& r) { return raw->before(q, r); });
  impl->http->set_post_routing_handler(
      [raw](const httplib::Request& q, httplib::Response& r) { raw->after(q, r); });
  impl->backend = RegisterBackend(*impl->http, std::move(*seed), [raw] {
    // Payment links are https whatever the transport, as the real backend's are.
    return base::Fmt("https://127.0.0.1:%d", raw->port);
  });
  RegisterMetrics(*impl->http, std::move(*key), [raw] {
    std::lock_guard lock(raw->mu);
    return raw->metrics;
  });

  if (options.Port == 0) {
    impl->port = impl->http->bind_to_any_port("127.0.0.1");
  } else if (impl->http->bind_to_port("127.0.0.1", options.Port)) {
    impl->port = options.Port;
  }
  if (impl->port <= 0) return base::Fail(base::Fmt("listen on 127.0.0.1:%d failed", options.Port));
  impl->baseURL = base::Fmt("%s://127.0.0.1:%d", options.TLS ? "https" : "http", impl->port);

#ifdef KORVANE_DEVSERVICE_RELEASE_FEED
  if (!options.FeedDir.empty()) RegisterReleaseFeed(*impl->http, options.FeedDir, impl->baseURL);
#endif

  impl->thread = std::thread([raw] { raw->http->listen_after_bind(); });
  while (!impl->http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int Server::Port() const { return impl_->port; }
std::string Server::BaseURL() const { return impl_->baseURL; }
std::filesystem::path Server::CAFile() const { return impl_->caFile; }

void Server::SetFault(const std::string& prefix, const Fault& fault) {
  std::lock_guard lock(impl_->mu);
  impl_->faults[prefix] = fault;
}

void Server::ClearFault(const std::string& prefix) {
  std::lock_guard lock(impl_->mu);
  impl_->faults.erase(prefix);
}

void Server::ClearFaults() {
  std::lock_guard lock(impl_->mu);
  impl_->faults.clear();
}

void Server::SetMetrics(const std::string& text) {
  std::lock_guard lock(impl_->mu);
  impl_->metrics = text;
}

std::vector<RecordedRequest> Server::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

void Server::Stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopped = true;
  }
  impl_->stopping.notify_all();
  impl_->http->stop();
  impl_->thread.join();
}

}  // namespace korvane::devservice
