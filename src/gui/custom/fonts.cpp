#include "gui/custom/fonts.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QFontDatabase>
#include <QRawFont>

#include "assets/assets.hpp"
#include "base/log.hpp"

namespace korvane::custom {
namespace {

std::shared_mutex cacheMu;
std::map<std::string, QFont, std::less<>> cache;

struct faceStyle {
  int weight = QFont::Normal;
  bool italic = false;
};

// The weight and slant of an sfnt font: the OS/2 table's weight class and
// selection bits for an outline font, else the head table's style bits.
// The weight must be the face's own: the faces of one family share its name,
// and the font database picks among them by weight (bold and italic flags
// alone would make Thin and Black draw as Regular). Reading the tables here
// spares a raw font's engine and its fontconfig match.
std::optional<faceStyle> sfntStyle(std::span<const std::uint8_t> data) {
  const auto u16 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    if (at + 2 > data.size()) return std::nullopt;
    return std::uint32_t{data[at]} << 8 | data[at + 1];
  };
  const auto u32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    const auto high = u16(at), low = u16(at + 2);
    if (!high || !low) return std::nullopt;
    return *high << 16 | *low;
  };
  const auto version = u32(0);
  if (!version || (*version != 0x00010000 && *version != 0x4F54544F /* OTTO */)) return std::nullopt;
  const auto tables = u16(4);
  if (!tables) return std::nullopt;
  std::optional<std::uint32_t> os2, head;
  bool outlines = false;
  for (std::uint32_t i = 0; i < *tables; ++i) {
    const std::size_t record = 12 + 16 * std::size_t{i};
    const auto tag = u32(record), offset = u32(record + 8);
    if (!tag || !offset) return std::nullopt;
    if (*tag == 0x4F532F32 /* OS/2 */) os2 = offset;
    if (*tag == 0x68656164 /* head */) head = offset;
    if (*tag == 0x676C7966 /* glyf */ || *tag == 0x43464620 /* CFF */ || *tag == 0x43464632 /* CFF2 */) {
      outlines = true;
    }
  }
  if (os2 && outlines) {
    const auto weightClass = u16(*os2 + 4), selection = u16(*os2 + 62);
    if (!weightClass || !selection) return std::nullopt;
    const bool bold = (*selection & 32) != 0;
    const int weight = *weightClass >= 1 && *weightClass <= 1000 ? static_cast<int>(*weightClass)
                       : bold                                    ? QFont::Bold
                                                                 : QFont::Normal;
    return faceStyle{.weight = weight, .italic = (*selection & (512 | 1)) != 0};
  }
  if (!head) return std::nullopt;
  const auto macStyle = u16(*head + 44);
  if (!macStyle) return std::nullopt;
  return faceStyle{.weight = (*macStyle & 1) != 0 ? QFont::Bold : QFont::Normal, .italic = (*macStyle & 2) != 0};
}

base::Result<QFont> registerFont(std::string_view name) {
  auto bytes = assets::GetFont(name);
  if (!bytes) return base::Fail(bytes.error());
  // The asset bytes live for the whole process, so Qt may read them in place.
  const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                  static_cast<qsizetype>(bytes->size()));
  const int id = QFontDatabase::addApplicationFontFromData(data);
  const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return base::Fail("the font data was not accepted");
  QFont font;
  font.setFamilies({families.front()});
  if (const auto style = sfntStyle(*bytes)) {
    font.setWeight(static_cast<QFont::Weight>(style->weight));
    font.setStyle(style->italic ? QFont::StyleItalic : QFont::StyleNormal);
  } else if (const QRawFont raw(data, 16); raw.isValid()) {
    font.setWeight(static_cast<QFont::Weight>(raw.weight()));
    font.setStyle(raw.style());
  }
  return font;
}

}  // namespace

std::optional<QFont> FontResource(std::string_view name) {
  {
    std::shared_lock read(cacheMu);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
  }
  std::unique_lock write(cacheMu);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto font = registerFont(name);
  if (!font) {
    base::Log("failed to load font %s: %v", std::string(name), font.error());
    return std::nullopt;
  }
  cache.emplace(std::string(name), *font);
  return *font;
}

void PrepareFontConfiguration() { FcInit(); }

}  // namespace korvane::custom
