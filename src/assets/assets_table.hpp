// The generated tables of built-in files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::assets::detail {

struct Blob {
  const char* name;
  const std::uint8_t* begin;
  const std::uint8_t* end;
};

extern const Blob kImages[];
extern const Blob kFonts[];
extern const std::size_t kImageCount;
extern const std::size_t kFontCount;

}  // namespace korvane::assets::detail
