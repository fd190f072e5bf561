#include "gui/shell/resources.hpp"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>

#include "assets/assets.hpp"
#include "base/log.hpp"
#include "gui/custom/icon_button.hpp"
#include "utils/launch.hpp"

namespace korvane::shell {

namespace {

// Draws its pixmap as large as fits, centred, with the aspect ratio kept.
class FitImage : public QLabel {
 public:
  FitImage(QPixmap pixmap, QWidget* parent) : QLabel(parent), pixmap_(std::move(pixmap)) {
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (pixmap_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = pixmap_.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawPixmap(target, pixmap_);
  }

 private:
  QPixmap pixmap_;
};

}  // namespace

base::Result<Resource> GetResource(std::string_view path) {
  auto bytes = assets::GetAsset(path);
  if (!bytes) return base::Fail(bytes.error());
  // The asset bytes live for the whole process, so they are not copied.
  return Resource{QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())),
                  QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                          static_cast<qsizetype>(bytes->size()))};
}

base::Result<QPixmap> LoadPixmap(std::string_view path) {
  auto resource = GetResource(path);
  if (!resource) return base::Fail(resource.error());
  QPixmap pixmap;
  if (!custom::LoadPixmapData(pixmap, resource->Content))
    return base::Fail(base::Fmt("decode image %s failed", path));
  return pixmap;
}

QLabel* loadImage(std::string_view path, QWidget* parent) {
  auto pixmap = LoadPixmap(path);
  if (!pixmap) {
    base::Log("failed to load image %s: %v", std::string(path), pixmap.error());
    return new FitImage(QPixmap(), parent);
  }
  return new FitImage(*pixmap, parent);
}

bool openURL(const QString& url) {
  // A link may carry an order or account reference: the log names the fault,
  // never the text.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) {
    const QString reason =
        parsed.isValid() ? QString("missing scheme") : parsed.errorString().section(';', 0, 0);
    base::Log("invalid url: %s", reason.toStdString());
    return false;
  }
  // The desktop's handler through our own launcher, not Qt's: Qt's children
  // would inherit the SIGINT and SIGTERM the client blocks for its shutdown
  // task, and so would the browser they start.
  if (auto st = utils::StartDetached("xdg-open", {parsed.toString(QUrl::FullyEncoded).toStdString()}); !st) {
    base::Log("failed to open url: %v", st.error());
    return false;
  }
  return true;
}

}  // namespace korvane::shell
