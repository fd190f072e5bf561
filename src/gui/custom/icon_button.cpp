/*
 * Draws a button from a background, a press overlay, a label and an icon, and turns image bytes
 * into icons. Setters change plain members and call Refresh, which copies them into the drawable
 * objects, lays them out and schedules a repaint. Pointer events go to both the pressable base and
 * the tooltip, which exists only after the first SetTooltip.
 */
#include "gui/custom/icon_button.hpp"

#include <cmath>
#include <memory>

#include <QBuffer>
#include <QEnterEvent>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>

#include "gui/custom/accessibility.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::custom {
namespace {

constexpr double kDisabledDim = 0.45;
constexpr int kPressedAlpha = 55;
constexpr int kDefaultIconSize = 18;
// Used both for the gap between the icon and its edge and for the extra width in MinSize.
constexpr int kIconInset = 10;

// Renders the SVG at whatever size the icon is painted. The document is
// parsed once and shared by the icon's copies: layouts and every repaint ask
// for it. UI thread, as every icon.
class svgIconEngine : public QIconEngine {
 public:
  explicit svgIconEngine(std::shared_ptr<QSvgRenderer> renderer) : renderer_(std::move(renderer)) {}
  // Mode and state are ignored, so a disabled or selected icon looks the same as a normal one.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    renderer_->render(painter, rect);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    // A new pixmap starts with undefined pixels, which would show wherever the drawing leaves
    // gaps.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new svgIconEngine(renderer_); }
  bool isNull() override { return !renderer_->isValid(); }

 private:
  std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace

CustomIconButton::CustomIconButton(const QString& text, const QIcon& i, std::function<void()> onTapped,
                                   QWidget* parent)
    : pressable(parent, "customIconButton"), Text(text), Icon(i) {
  OnTapped = std::move(onTapped);
  label.style.bold = true;
  label.alignment = i18n::TextAlign::Center;
  Refresh();
}

void CustomIconButton::SetText(const QString& text) {
  Text = text;
  Refresh();
  updateGeometry();
  announceNameChange(this);
}

void CustomIconButton::SetIcon(const QIcon& i) {
  Icon = i;
  Refresh();
  updateGeometry();
}

void CustomIconButton::SetIconSize(int size) {
  IconSize = size;
  Refresh();
  updateGeometry();
}

// The minimum size is the same with the icon on either side, so the parent layout is not told.
void CustomIconButton::SetIconOnRight(bool onRight) {
  IconOnRight = onRight;
  Refresh();
}

void CustomIconButton::SetCornerRadius(qreal radius) {
  CornerRadius = radius;
  Refresh();
}

void CustomIconButton::SetBorder(const QColor& color, qreal width) {
  BorderColor = color;
  BorderWidth = width;
  Refresh();
}

void CustomIconButton::SetTooltip(std::function<QString()> getter) {
  tooltipGetter = std::move(getter);
  announceNameChange(this);  // an icon-only button is named by its tooltip
  // The tooltip is built once. Its callbacks read tooltipGetter when they run, so a later call
  // only swaps the function. After a null getter the text is empty, but the tooltip object stays
  // and HasTooltip is still true.
  if (!tooltip) {
    tooltip = new Tooltip(this);
    tooltip->SetTextGetter([this] {
      if (!tooltipGetter) return QString();
      return QString::fromStdString(i18n::FormatBidi(tooltipGetter().toStdString()));
    });
    tooltip->SetAlignment([] { return i18n::textAlignForLanguage(); });
    tooltip->SetDisabledCheck([this] { return Disabled(); });
    // Without tracking, Qt sends move events only while a mouse button is held, and the tooltip
    // would not hear of plain hovering.
    setMouseTracking(true);
  }
}

// Has an effect only after SetTooltip; a host given earlier is not remembered.
void CustomIconButton::SetTooltipHost(QWidget* host) {
  if (tooltip) tooltip->SetHost(host);
}

void CustomIconButton::HideTooltip() {
  if (tooltip) tooltip->Hide();
}

void CustomIconButton::RefreshTooltip() {
  if (tooltip) tooltip->Refresh();
  announceNameChange(this);
}

QString CustomIconButton::TooltipText() const { return tooltip ? tooltip->CurrentText() : QString(); }

void CustomIconButton::Tapped() {
  if (Disabled()) return;
  HideTooltip();
  // A slot or the handler may delete the button; nothing of it is used after.
  auto handler = OnTapped;
  // Turns null if a slot deletes the button during the signal; the handler is then skipped.
  QPointer<CustomIconButton> self(this);
  emit tapped();
  if (self && handler) handler();
}

int CustomIconButton::iconSide() const { return IconSize < 1 ? kDefaultIconSize : IconSize; }

void CustomIconButton::Refresh() {
  bg.fill = currentBackground(kDisabledDim);
  bg.radius = CornerRadius;
  bg.stroke = BorderColor;
  bg.strokeWidth = BorderWidth;
  overlay.fill = currentOverlay(kPressedAlpha);
  overlay.radius = CornerRadius;
  label.text = Text;
  label.size = ThemeSize("text");
  label.color = Disabled() ? QColor(220, 220, 220, 255) : textColor;
  icon.icon = Icon;
  icon.hidden = Icon.isNull();
  Layout();
  update();
}

// The label gets 32 extra in width and 16 in height. A label of 50 by 20 with a default icon needs
// 50 + 32 + 10 + 18 = 110 by 36.
QSize CustomIconButton::MinSize() const {
  const QSizeF text = minSizeOf(label);
  int w = static_cast<int>(std::ceil(text.width())) + 32;
  const int h = static_cast<int>(std::ceil(text.height())) + 16;
  if (!Icon.isNull()) w += kIconInset + iconSide();
  return {w, h};
}

// The label spans the whole button, so its text is centred on the button and not on the space
// beside the icon. For a width of 110 and an icon of 18, the icon starts at 10 on the left, at 82
// on the right, or at 46 when there is no text.
void CustomIconButton::Layout() {
  const QRectF full(QPointF(0, 0), QSizeF(size()));
  bg.geom = full;
  overlay.geom = full;
  label.geom = full;
  const qreal side = iconSide();
  qreal x = (full.width() - side) / 2;
  if (!Text.isEmpty()) x = IconOnRight ? full.width() - kIconInset - side : kIconInset;
  icon.geom = QRectF(x, (full.height() - side) / 2, side, side);
}

void CustomIconButton::paintEvent(QPaintEvent*) {
  Layout();
  QPainter p(this);
  draw(p, bg);
  draw(p, overlay);
  draw(p, label);
  draw(p, icon);
}

void CustomIconButton::resizeEvent(QResizeEvent*) { Layout(); }

void CustomIconButton::enterEvent(QEnterEvent* event) {
  pressable::enterEvent(event);
  if (tooltip) tooltip->Hover();
}

void CustomIconButton::leaveEvent(QEvent* event) {
  pressable::leaveEvent(event);
  if (tooltip) tooltip->Leave();
}

void CustomIconButton::mouseMoveEvent(QMouseEvent* event) {
  if (tooltip) tooltip->Moved();
  pressable::mouseMoveEvent(event);
}

CustomIconButton* NewCustomIconButton(const QString& text, const QIcon& icon,
                                      std::function<void()> onTapped) {
  return new CustomIconButton(text, icon, std::move(onTapped));
}

QIcon IconFromData(assets::Bytes data) {
  // This constructor copies the bytes, so nothing below depends on how long the caller's data
  // lives.
  const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  // Looks only near the start, where the root element may follow an XML declaration or comments,
  // and so does not scan a large bitmap to its end. Data that matches but is not valid SVG falls
  // through to the bitmap path.
  if (bytes.left(1024).contains("<svg")) {
    auto renderer = std::make_shared<QSvgRenderer>(bytes);
    if (renderer->isValid()) {
      // Without this a drawing twice as wide as high would be stretched to fill the square icon
      // box.
      renderer->setAspectRatioMode(Qt::KeepAspectRatio);
      return QIcon(new svgIconEngine(std::move(renderer)));
    }
  }
  QPixmap pixmap;
  if (LoadPixmapData(pixmap, bytes)) return QIcon(pixmap);
  return {};
}

// Data without the PNG signature is left to Qt's own format detection. A PNG that cannot be
// decoded returns false before the caller's pixmap is assigned.
bool LoadPixmapData(QPixmap& pixmap, const QByteArray& bytes) {
  static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
  if (!bytes.startsWith(pngSignature)) return pixmap.loadFromData(bytes);
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // Even with the format named, a reader that may guess asks every plugin.
  QImageReader reader(&buffer, "png");
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  if (image.isNull()) return false;
  pixmap = QPixmap::fromImage(std::move(image));
  return true;
}

}  // namespace korvane::custom
