#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::devservice {

// The bytes as one gzip member.
std::string GzipCompress(std::string_view data);

// The decoded bytes of a gzip stream, or nothing when it is not one.
std::optional<std::string> GzipDecompress(std::string_view data);

// The decoded bytes of a brotli stream, or nothing when it is not one.
std::optional<std::string> BrotliDecompress(std::string_view data);

}  // namespace korvane::devservice
