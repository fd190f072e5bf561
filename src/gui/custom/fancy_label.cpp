/*
 * Draws a title above a text line, both centred on a rounded background. Each setter queues its
 * change on the UI thread, where it is stored in a plain member; apply then copies the members
 * into the drawable objects, lays them out and schedules a repaint. Posted changes take effect in
 * order, so a getter may still show the old state until the queue has run.
 */
#include "gui/custom/fancy_label.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "gui/custom/accessibility.hpp"
#include "gui/custom/fonts.hpp"

namespace korvane::custom {
namespace {

// An empty name and one that fails to load both give no face, which leaves the line in the theme
// font. A failed name is tried again at the next apply.
std::optional<QFont> faceFor(const std::string& source) {
  if (source.empty()) return std::nullopt;
  return FontResource(source);
}

}  // namespace

// The weak reference to the label is taken here, so construction belongs on the UI thread. Changes
// still queued when the label dies are dropped through it.
FancyLabel::FancyLabel(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent),
      self(this),
      Title(title),
      Text(text),
      TitleColor(ThemeColor("placeholder")),
      TextColor(ThemeColor("foreground")),
      BgColor(ThemeColor("inputBackground")) {
  setObjectName(QStringLiteral("fancyLabel"));
  textObj.style.bold = true;
  textObj.leftToRight = true;
  apply();
}

void FancyLabel::SetTitle(const QString& title) {
  // Captured by value, as the caller's string may be gone by the time the queue runs.
  postToUI(self, [title](FancyLabel& l) {
    l.Title = title;
    l.apply();
    announceNameChange(&l);
  });
}

void FancyLabel::SetText(const QString& text) {
  postToUI(self, [text](FancyLabel& l) {
    l.Text = text;
    l.apply();
    announceNameChange(&l);
  });
}

void FancyLabel::SetTitleFont(const std::string& source) {
  postToUI(self, [source](FancyLabel& l) {
    l.fontTitle = source;
    l.apply();
  });
}

void FancyLabel::SetTextFont(const std::string& source) {
  postToUI(self, [source](FancyLabel& l) {
    l.fontText = source;
    l.apply();
  });
}

void FancyLabel::SetTitleColor(const QColor& color) {
  postToUI(self, [color](FancyLabel& l) {
    l.TitleColor = color;
    l.apply();
  });
}

void FancyLabel::SetTextColor(const QColor& color) {
  postToUI(self, [color](FancyLabel& l) {
    l.TextColor = color;
    l.apply();
  });
}

void FancyLabel::SetBGColor(const QColor& color) {
  postToUI(self, [color](FancyLabel& l) {
    l.BgColor = color;
    l.apply();
  });
}

void FancyLabel::SetAlignments(i18n::TextAlign title, i18n::TextAlign text) {
  postToUI(self, [title, text](FancyLabel& l) {
    l.titleAlign = title;
    l.textAlign = text;
    l.apply();
  });
}

void FancyLabel::Refresh() {
  postToUI(self, [](FancyLabel& l) { l.apply(); });
}

// Sizes are read from the theme on each call, so Refresh picks up a new text size. The colours
// come from the members, which keep what the constructor read until a setter replaces them.
void FancyLabel::apply() {
  bg.fill = BgColor;
  bg.radius = Corner;
  titleObj.text = Title;
  titleObj.color = TitleColor;
  titleObj.size = ThemeSize("text");
  titleObj.alignment = titleAlign;
  titleObj.face = faceFor(fontTitle);
  textObj.text = Text;
  textObj.color = TextColor;
  textObj.size = ThemeSize("text");
  textObj.alignment = textAlign;
  textObj.face = faceFor(fontText);
  updateGeometry();
  Layout();
  update();
}

QSize FancyLabel::MinSize() const {
  const qreal pad = ThemeSize("padding");
  const QSizeF title = minSizeOf(titleObj);
  const QSizeF text = minSizeOf(textObj);
  return {static_cast<int>(std::ceil(std::max(title.width(), text.width()) + 2 * pad)),
          static_cast<int>(std::ceil(title.height() + text.height() + 3.5 * pad))};
}

void FancyLabel::Layout() {
  const qreal pad = ThemeSize("padding");
  bg.geom = QRectF(QPointF(0, 0), QSizeF(size()));
  const QSizeF title = minSizeOf(titleObj);
  const QSizeF text = minSizeOf(textObj);
  titleObj.geom = QRectF(QPointF((width() - title.width()) / 2, pad), title);
  textObj.geom = QRectF(QPointF((width() - text.width()) / 2, pad + title.height() + 1.5 * pad), text);
}

void FancyLabel::paintEvent(QPaintEvent*) {
  Layout();
  QPainter p(this);
  draw(p, bg);
  draw(p, titleObj);
  draw(p, textObj);
}

void FancyLabel::resizeEvent(QResizeEvent*) { Layout(); }

}  // namespace korvane::custom
