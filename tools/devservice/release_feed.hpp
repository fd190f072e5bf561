// The release feed of the development service: the latest-release query and
// asset downloads, served from a folder of release descriptions and files.
#pragma once

#include <filesystem>
#include <string>

namespace httplib {
class Server;
}

namespace korvane::devservice {

// Registers GET /repos/<owner>/<name>/releases/latest and the asset download
// routes. feedDir holds the releases and their files; baseURL is the
// service's own origin, used to build the assets' download addresses.
void RegisterReleaseFeed(httplib::Server& server, const std::filesystem::path& feedDir,
                         const std::string& baseURL);

}  // namespace korvane::devservice
