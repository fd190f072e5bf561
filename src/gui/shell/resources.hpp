// The built-in images as toolkit resources, images on widgets and links.
#pragma once

#include <string_view>

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include "base/error.hpp"

class QLabel;
class QWidget;

namespace korvane::shell {

struct Resource {
  QString Name;  // the path it was asked for (an alias stays the alias)
  QByteArray Content;
};

// The asset at path as a named resource; fails as GetAsset does.
base::Result<Resource> GetResource(std::string_view path);

// The asset at path decoded as an image; fails when it is missing or does
// not decode.
base::Result<QPixmap> LoadPixmap(std::string_view path);

// A label showing the asset at path, scaled to fit inside its box with its
// aspect ratio kept. A missing image is logged ("failed to load image %s:
// %v") and the label stays empty. UI thread.
QLabel* loadImage(std::string_view path, QWidget* parent = nullptr);

// Opens url in the desktop's browser. A text that does not parse as a URL is
// logged ("invalid url: ...") and not opened. UI thread.
void openURL(const QString& url);

}  // namespace korvane::shell
