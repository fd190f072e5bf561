// A rounded panel with a title line over a text line ("Remaining traffic"
// over "12.5 GiB"), each centred with its own font, colour and alignment.
// Every setter may be called from any thread: it posts its change to the UI
// thread. A background task that may outlive the label posts through a
// UIRef taken on the UI thread instead of calling it directly.
//
// The text line is drawn in a left-to-right paragraph: it shows the size and
// time forms, which Persian stores in left-to-right drawing order (" روز %d ",
// the number on the right), and Arabic as an isolated right-to-left run.
#pragma once

#include <string>

#include <QWidget>

#include "gui/custom/canvas.hpp"
#include "gui/custom/dispatch.hpp"

namespace korvane::custom {

class FancyLabel : public QWidget {
  Q_OBJECT

 public:
  FancyLabel(const QString& title, const QString& text, QWidget* parent = nullptr);

  // Any thread; applied on the UI thread.
  void SetTitle(const QString& title);
  void SetText(const QString& text);
  void SetTitleFont(const std::string& fontSource);  // empty: the theme font
  void SetTextFont(const std::string& fontSource);
  void SetTitleColor(const QColor& color);
  void SetTextColor(const QColor& color);
  void SetBGColor(const QColor& color);
  void SetAlignments(i18n::TextAlign title, i18n::TextAlign text);
  void Refresh();

  // UI thread.
  QSize MinSize() const;
  QSize minimumSizeHint() const override { return MinSize(); }
  QSize sizeHint() const override { return MinSize(); }
  const RectObject& Background() const { return bg; }
  const TextObject& TitleObj() const { return titleObj; }
  const TextObject& TextObj() const { return textObj; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void Layout();

  UIRef<FancyLabel> self;
  QString Title;
  QString Text;
  QColor TitleColor;
  QColor TextColor;
  QColor BgColor;
  qreal Corner = 10;
  RectObject bg;
  TextObject titleObj;
  TextObject textObj;
  std::string fontTitle;
  std::string fontText;
  i18n::TextAlign titleAlign = i18n::TextAlign::Center;
  i18n::TextAlign textAlign = i18n::TextAlign::Center;
};

}  // namespace korvane::custom
