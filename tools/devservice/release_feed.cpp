// Feed folder layout, one folder per repository:
//   <feedDir>/<owner>/<name>/release.json   the latest release as the API gives it;
//                                           assets need only "name": a missing
//                                           "browser_download_url" or "size" is
//                                           filled in from assets/
//   <feedDir>/<owner>/<name>/assets/<file>  the downloadable files
// A release.json that is not JSON is served as it is (a malformed answer).
#include "devservice/release_feed.hpp"

#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace korvane::devservice {

namespace {

namespace fs = std::filesystem;

// One path element of a repository or file name; nothing that could climb
// out of the feed folder.
bool plainName(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (unsigned char c : s) {
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
  }
  return true;
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void notFound(httplib::Response& res) {
  res.status = 404;
  res.set_content(R"({"message":"Not Found"})", "application/json");
}

std::string releaseBody(const std::string& raw, const fs::path& assetsDir, const std::string& downloadBase) {
  auto doc = nlohmann::json::parse(raw, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return raw;
  auto assets = doc.find("assets");
  if (assets == doc.end() || !assets->is_array()) return doc.dump();
  for (auto& asset : *assets) {
    if (!asset.is_object() || !asset.contains("name") || !asset["name"].is_string()) continue;
    const std::string name = asset["name"].get<std::string>();
    if (!asset.contains("browser_download_url")) asset["browser_download_url"] = downloadBase + "/" + name;
    std::error_code ec;
    const auto size = fs::file_size(assetsDir / name, ec);
    if (!asset.contains("size")) asset["size"] = ec ? 0 : static_cast<std::int64_t>(size);
  }
  return doc.dump();
}

}  // namespace

void RegisterReleaseFeed(httplib::Server& server, const fs::path& feedDir, const std::string& baseURL) {
  server.Get(R"(/repos/([^/]+)/([^/]+)/releases/latest)",
             [feedDir, baseURL](const httplib::Request& req, httplib::Response& res) {
               const std::string owner = req.matches[1].str();
               const std::string name = req.matches[2].str();
               if (!plainName(owner) || !plainName(name)) return notFound(res);
               const auto repoDir = feedDir / owner / name;
               const auto raw = readFile(repoDir / "release.json");
               if (!raw) return notFound(res);
               const std::string downloadBase = baseURL + "/download/" + owner + "/" + name;
               res.set_content(releaseBody(*raw, repoDir / "assets", downloadBase), "application/json");
             });
  server.Get(R"(/download/([^/]+)/([^/]+)/([^/]+))",
             [feedDir](const httplib::Request& req, httplib::Response& res) {
               const std::string owner = req.matches[1].str();
               const std::string name = req.matches[2].str();
               const std::string file = req.matches[3].str();
               if (!plainName(owner) || !plainName(name) || !plainName(file)) return notFound(res);
               const auto body = readFile(feedDir / owner / name / "assets" / file);
               if (!body) return notFound(res);
               res.set_content(*body, "application/octet-stream");
             });
}

}  // namespace korvane::devservice
