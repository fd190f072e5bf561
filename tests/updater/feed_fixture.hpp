// The development service with its release feed in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devservice/server.hpp"
#include "support/temp_dir.hpp"
#include "updater/updater.hpp"

namespace korvane::updater::testing {

// Tests change what the server offers by writing files below the feed folder while it runs, at
// owner/name/release.json and owner/name/assets.
class FeedFixture {
 public:
  explicit FeedFixture(bool tls = true) {
    devservice::Options options;
    options.TLS = tls;
    options.CertDir = dir_ / "cert";
    options.FeedDir = dir_ / "feed";
    std::filesystem::create_directories(options.CertDir);
    std::filesystem::create_directories(options.FeedDir);
    auto server = devservice::Server::Start(options);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // start is thrown.
    if (!server) throw std::runtime_error("devservice: " + server.error().Message());
    server_ = std::move(*server);
  }

  // repo is "owner/name"; release is the JSON text served as the latest release.
  void SetRelease(const std::string& repo, const std::string& release) const {
    std::filesystem::create_directories(dir_ / "feed" / repo / "assets");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next request. Opening it truncates an earlier release.
    std::ofstream(dir_ / "feed" / repo / "release.json") << release;
  }
  void SetAsset(const std::string& repo, const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(dir_ / "feed" / repo / "assets");
    std::ofstream(dir_ / "feed" / repo / "assets" / name, std::ios::binary) << bytes;
  }
  std::filesystem::path AssetPath(const std::string& repo, const std::string& name) const {
    return dir_ / "feed" / repo / "assets" / name;
  }

  Feed Endpoint() const { return Feed{server_->BaseURL(), server_->CAFile().string()}; }
  devservice::Server& Server() const { return *server_; }

 private:
  testsupport::TempDir dir_;
  // Declared after dir_ and so destroyed before it: the server is gone by the time its folders are
  // removed.
  std::unique_ptr<devservice::Server> server_;
};

}  // namespace korvane::updater::testing
