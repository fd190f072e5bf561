// Delayed tooltips drawn inside the window (on a TooltipLayer or on the
// owner's window) instead of as separate pop-up windows. A tooltip shows
// after the pointer stays 100 ms on its owner and hides as soon as it leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "gui/custom/canvas.hpp"

namespace korvane::custom {

class TooltipLayer;

class Tooltip : public QObject {
  Q_OBJECT

 public:
  // Belongs to owner and goes away with it.
  explicit Tooltip(QWidget* owner);
  ~Tooltip() override;

  // UI thread, unless said otherwise.
  void SetTextGetter(std::function<QString()> getText);
  void SetAlignment(std::function<i18n::TextAlign()> alignment);
  void SetDisabledCheck(std::function<bool()> isDisabled);
  // The canvas the tooltip is drawn in: a TooltipLayer (which then holds it)
  // or any widget; none means the owner's window.
  void SetHost(QWidget* host);

  void Hover();  // the pointer entered the owner
  void Moved();  // the pointer moved over the owner
  void Leave();  // the pointer left the owner
  void Show();
  void Hide();
  void Layout();
  void Refresh();  // re-reads the text and alignment of a visible tooltip

  bool Visible() const;   // any thread
  QString Value() const;  // any thread
  // What the getter gives now, shown or not.
  QString CurrentText() const;
  QWidget* Owner() const { return owner; }
  // The widget that draws the tooltip; created on first use.
  QWidget* Bubble() const;
  const RectObject& Background() const;
  const TextObject& Text() const;

 private:
  friend class TooltipLayer;
  void placeOn(QWidget* host);
  void fire();
  QWidget* canvas() const;
  QWidget* ensureBubble();

  QPointer<QWidget> owner;
  QPointer<QWidget> host;
  std::function<QString()> getText;
  std::function<i18n::TextAlign()> alignment;
  std::function<bool()> isDisabled;
  mutable std::mutex mu;  // hovered, seq, armed, visible, value
  bool hovered = false;
  QTimer timer;
  std::uint64_t seq = 0;
  std::uint64_t armed = 0;
  bool visible = false;
  QString value;
  QPointer<QWidget> bubble;
  RectObject bg;    // in the canvas's coordinates
  TextObject text;  // in the canvas's coordinates
};

// Draws one tooltip's background and text (in the canvas's coordinates);
// never takes pointer events, so a tooltip over its owner cannot steal the
// hover.
class tooltipBubble : public QWidget {
  Q_OBJECT

 public:
  tooltipBubble(QWidget* parent, const RectObject* bg, const TextObject* text);
  const TextObject& TextObj() const { return *text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const RectObject* bg_;
  const TextObject* text_;
};

// A transparent widget over a page that draws the tooltips added to it. It
// covers its parent (also after a re-parenting), stays on top of it, and lets
// every pointer event through.
class TooltipLayer : public QWidget {
  Q_OBJECT

 public:
  explicit TooltipLayer(QWidget* parent = nullptr);

  // UI thread. Adding a tooltip again has no effect.
  void Add(Tooltip* tooltip);
  void HideAll();
  // Whether object is one of the tooltips' drawing widgets.
  bool Contains(const QObject* object) const;
  std::size_t Count() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void followParent();

  std::vector<QPointer<Tooltip>> tooltips;
  QPointer<QWidget> followed;
};

TooltipLayer* NewTooltipLayer(const std::vector<Tooltip*>& tooltips, QWidget* parent = nullptr);

}  // namespace korvane::custom
