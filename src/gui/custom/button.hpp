// A rounded text button in the theme's button colours. A tap shows the press
// for 90 ms and then runs OnTapped once on a new background task, never on
// the UI thread: a handler that touches widgets posts that work back.
#pragma once

#include <QString>

#include "gui/custom/canvas.hpp"
#include "gui/custom/pressable.hpp"

namespace korvane::custom {

class Button : public pressable {
  Q_OBJECT
  Q_PROPERTY(QString text READ Text WRITE SetText)

 public:
  explicit Button(const QString& text = {}, std::function<void()> onTapped = {}, QWidget* parent = nullptr);

  // UI thread.
  void SetText(const QString& text);
  QString Text() const { return text; }
  void Tapped() override;
  void Refresh() override;
  QSize MinSize() const;
  QSize minimumSizeHint() const override { return MinSize(); }

  const RectObject& Background() const { return bg; }
  const RectObject& Overlay() const { return overlay; }
  const TextObject& Label() const { return label; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();

  QString text;
  RectObject bg;
  RectObject overlay;
  TextObject label;
};

}  // namespace korvane::custom
