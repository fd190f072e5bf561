// The development service: one loopback server that stands in for the
// service's side (account backend, status metrics, release feed) in tests and
// demos. Start it in-process with Server::Start; it listens on 127.0.0.1.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace korvane::devservice {

// How a faulty route answers instead of (or around) its normal answer.
struct Fault {
  enum class Gzip { None, WithHeader, WithoutHeader };

  int Status = 0;                      // 0 keeps the route's own status and body
  std::string Body;                    // the body sent with Status
  std::chrono::milliseconds Delay{0};  // wait before answering
  Gzip GzipBody = Gzip::None;          // gzip the body, with or without Content-Encoding
  bool Malformed = false;              // replace the body with bytes that are not JSON
};

struct Options {
  bool TLS = true;                 // HTTPS with a generated certificate, else plain HTTP
  std::filesystem::path CertDir;   // TLS: "ca.pem" is written here for clients to trust
  std::filesystem::path SeedFile;  // backend accounts, plans and monitors; empty: built-in seed
  std::filesystem::path FeedDir;   // release feed folder; empty: no release feed
  int Port = 0;                    // 0 picks a free port
};

// One request as the server received it.
struct RecordedRequest {
  std::string Method;
  std::string Path;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
};

class Server {
 public:
  // Starts listening and serving on a background thread.
  static base::Result<std::unique_ptr<Server>> Start(const Options& options);
  ~Server();  // stops the server
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // All methods: any thread.
  int Port() const;
  std::string BaseURL() const;           // "https://127.0.0.1:<port>" or "http://..."
  std::filesystem::path CAFile() const;  // empty for plain HTTP

  // Faults apply to every path that starts with prefix; the longest prefix wins.
  void SetFault(const std::string& prefix, const Fault& fault);
  void ClearFault(const std::string& prefix);
  void ClearFaults();

  // Replaces the metrics body served on GET /metrics (Prometheus text lines).
  void SetMetrics(const std::string& text);

  // Every request received so far, oldest first. A request answered by a
  // fault's status is recorded without its body (the server never reads it).
  std::vector<RecordedRequest> Requests() const;

  void Stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Parses a fault written as "status=500,body=oops,delay=200,gzip,gzip-noheader,malformed".
base::Result<Fault> ParseFault(const std::string& text);

}  // namespace korvane::devservice
