#include "gui/custom/colors.hpp"

#include <algorithm>
#include <cstdint>

namespace korvane::custom {
namespace {

int truncated(double v) { return std::clamp(static_cast<int>(v), 0, 255); }

}  // namespace

QColor dim(const QColor& c, double f) {
  const std::uint32_t a16 = static_cast<std::uint32_t>(c.alpha()) * 0x101;
  const auto high = [a16](int channel) {
    const std::uint32_t premultiplied = static_cast<std::uint32_t>(channel) * 0x101 * a16 / 0xffff;
    return static_cast<double>(premultiplied >> 8);
  };
  return QColor(truncated(high(c.red()) * (1 - f)), truncated(high(c.green()) * (1 - f)),
                truncated(high(c.blue()) * (1 - f)), c.alpha());
}

QColor scaleOpaque(const QColor& c, double f) {
  return QColor(truncated(c.red() * f), truncated(c.green() * f), truncated(c.blue() * f), 255);
}

QColor lerpColor(const QColor& from, const QColor& to, double t) {
  const auto mix = [t](int a, int b) { return truncated(a + (b - a) * t + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                mix(from.alpha(), to.alpha()));
}

}  // namespace korvane::custom
