#include "gui/custom/fonts.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <QByteArray>
#include <QFontDatabase>
#include <QRawFont>

#include "assets/assets.hpp"
#include "base/log.hpp"

namespace korvane::custom {
namespace {

std::shared_mutex cacheMu;
std::map<std::string, QFont, std::less<>> cache;

base::Result<QFont> registerFont(std::string_view name) {
  auto bytes = assets::GetFont(name);
  if (!bytes) return base::Fail(bytes.error());
  // The asset bytes live for the whole process, so Qt may read them in place.
  const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                  static_cast<qsizetype>(bytes->size()));
  const int id = QFontDatabase::addApplicationFontFromData(data);
  const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) return base::Fail("the font data was not accepted");
  const QRawFont raw(data, 16);
  QFont font;
  font.setFamilies({families.front()});
  if (raw.isValid()) {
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

}  // namespace korvane::custom
