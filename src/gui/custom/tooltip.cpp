/*
 * Shows a small text bubble beside an owner widget after a short hover, and hides it on leave.
 * Hover starts a timer, fire checks that the hover still holds, and Show fetches the text, lays it
 * out and raises the bubble. The bubble is a child of a canvas, either the host or the owner's
 * window, and draws objects that the Tooltip owns. A TooltipLayer is a host that covers its parent
 * and keeps track of the tooltips placed on it. The hover and visibility state is guarded by mu,
 * which is released before other methods or callbacks run.
 */
#include "gui/custom/tooltip.hpp"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "gui/custom/accessibility.hpp"
#include "gui/custom/colors.hpp"

namespace korvane::custom {
namespace {

constexpr auto kShowDelay = std::chrono::milliseconds(100);
constexpr qreal kRadius = 8;
constexpr qreal kPadX = 8;  // text inset, and half the extra width
constexpr qreal kPadY = 4;  // text inset, and half the extra height
constexpr qreal kGap = 6;   // between the owner and the tooltip
constexpr qreal kEdge = 4;  // least distance to the canvas's left, top and right edges

}  // namespace

tooltipBubble::tooltipBubble(QWidget* parent, const RectObject* bg, const TextObject* text)
    : QWidget(parent), bg_(bg), text_(text) {
  setObjectName(QStringLiteral("tooltipBubble"));
  // Lets the mouse through to the widgets below, so a bubble under the pointer does not take hover
  // or clicks from them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void tooltipBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Both objects hold canvas coordinates. For a bubble at (100, 50), the canvas point (100, 50)
  // has to land on the bubble's own (0, 0).
  p.translate(-pos());
  draw(p, *bg_);
  draw(p, *text_);
}

Tooltip::Tooltip(QWidget* o) : QObject(o), owner(o) {
  setObjectName(QStringLiteral("tooltip"));
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
  connect(&timer, &QTimer::timeout, this, [this] { fire(); });
  bg.radius = kRadius;
  text.style.bold = true;
}

Tooltip::~Tooltip() {
  // The canvas is the bubble's Qt parent, not this object, yet the bubble points to bg and text in
  // here, so it must not outlive them.
  if (bubble) delete bubble.data();
}

void Tooltip::SetTextGetter(std::function<QString()> fn) { getText = std::move(fn); }

void Tooltip::SetAlignment(std::function<i18n::TextAlign()> fn) { alignment = std::move(fn); }

void Tooltip::SetDisabledCheck(std::function<bool()> fn) { isDisabled = std::move(fn); }

void Tooltip::SetHost(QWidget* h) {
  if (auto* layer = dynamic_cast<TooltipLayer*>(h)) {
    layer->Add(this);
    return;
  }
  placeOn(h);
}

// Moves an existing bubble to the new canvas. setParent hides a widget, so a visible tooltip is
// shown again, which also recomputes its position there.
void Tooltip::placeOn(QWidget* h) {
  host = h;
  if (bubble && bubble->parentWidget() != canvas()) {
    bubble->setParent(canvas());
    if (Visible()) Show();
  }
}

QWidget* Tooltip::canvas() const {
  if (host) return host;
  return owner ? owner->window() : nullptr;
}

QWidget* Tooltip::ensureBubble() {
  if (!bubble && canvas()) bubble = new tooltipBubble(canvas(), &bg, &text);
  return bubble;
}

// Each hover takes a new number. If Hover sets seq and armed to 5, Leave raises seq to 6, and a
// timeout still on its way finds 5 != 6 in fire and does nothing. A repeated Hover restarts the
// delay.
void Tooltip::Hover() {
  {
    std::lock_guard lock(mu);
    hovered = true;
    armed = ++seq;
  }
  timer.start(kShowDelay);
}

// Starts a hover only if none is under way, so moving the pointer does not keep pushing the delay
// back.
void Tooltip::Moved() {
  bool already;
  {
    std::lock_guard lock(mu);
    already = hovered;
  }
  if (!already) Hover();
}

void Tooltip::Leave() {
  {
    std::lock_guard lock(mu);
    hovered = false;
    ++seq;
  }
  timer.stop();
  Hide();
}

void Tooltip::fire() {
  {
    std::lock_guard lock(mu);
    if (armed != seq || !hovered) return;
  }
  if (isDisabled && isDisabled()) return;
  Show();
}

// Skips the disabled check, which only the hover path in fire makes. An empty text hides the
// tooltip. Without a canvas the value and the visible flag are still recorded, but nothing is
// drawn.
void Tooltip::Show() {
  const QString t = getText ? getText() : QString();
  if (t.isEmpty()) {
    Hide();
    return;
  }
  {
    std::lock_guard lock(mu);
    value = t;
    visible = true;
  }
  text.text = t;
  text.alignment = alignment ? alignment() : i18n::TextAlign::Leading;
  if (!ensureBubble()) return;
  Layout();
  announceNameChange(bubble);
  // bubble->raise() only orders it among its siblings inside the layer, so the layer itself has to
  // come to the front first.
  if (auto* layer = dynamic_cast<TooltipLayer*>(canvas())) layer->raise();
  bubble->show();
  bubble->raise();
  bubble->update();
  if (owner) owner->update();
}

void Tooltip::Hide() {
  {
    std::lock_guard lock(mu);
    visible = false;
  }
  if (bubble) bubble->hide();
  if (owner) owner->update();
}

// Needs text.text to be set, since it measures it. Take an owner at x 200 to 290, y 100 to 130 and
// a text of 60 x 20: the bubble is 76 x 28 at x 245 - 38 = 207, y 130 + 6 = 136. On a canvas 160
// high it would end at 164, so it goes above, at 100 - 6 - 28 = 66.
void Tooltip::Layout() {
  QWidget* c = canvas();
  if (!owner || !c) return;
  bg.fill = scaleOpaque(ThemeColor("primary"), 0.4);
  text.color = ThemeColor("foreground");
  text.size = ThemeSize("text");
  const QSizeF textSize = minSizeOf(text);
  const QSizeF size(textSize.width() + 2 * kPadX, textSize.height() + 2 * kPadY);
  // Mapped through global coordinates because the canvas need not be an ancestor of the owner.
  const QRectF ownerRect(QPointF(c->mapFromGlobal(owner->mapToGlobal(QPoint(0, 0)))), QSizeF(owner->size()));

  qreal x = ownerRect.center().x() - size.width() / 2;
  qreal y = ownerRect.bottom() + kGap;
  if (y + size.height() > c->height()) y = ownerRect.top() - kGap - size.height();
  // The left limit is applied last, so a bubble wider than the canvas keeps its left edge in view.
  x = std::max(std::min(x, c->width() - kEdge - size.width()), kEdge);
  y = std::max(y, kEdge);

  bg.geom = QRectF(QPointF(x, y), size);
  text.geom = QRectF(QPointF(x + kPadX, y + kPadY), textSize);
  if (bubble) {
    // Rounds outwards to whole pixels, so a fractional geometry is not cut off.
    bubble->setGeometry(bg.geom.toAlignedRect());
    bubble->update();
  }
}

void Tooltip::Refresh() {
  if (Visible()) Show();
}

bool Tooltip::Visible() const {
  std::lock_guard lock(mu);
  return visible;
}

QString Tooltip::Value() const {
  std::lock_guard lock(mu);
  return value;
}

QString Tooltip::CurrentText() const { return getText ? getText() : QString(); }

QWidget* Tooltip::Bubble() const { return bubble; }

const RectObject& Tooltip::Background() const { return bg; }

const TextObject& Tooltip::Text() const { return text; }

TooltipLayer::TooltipLayer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tooltipLayer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  followParent();
}

// Moves the event filter from the old parent to the new one and covers the new parent. The
// constructor calls it directly; later changes arrive through event.
void TooltipLayer::followParent() {
  if (followed) followed->removeEventFilter(this);
  followed = parentWidget();
  if (!followed) return;
  followed->installEventFilter(this);
  setGeometry(followed->rect());
  raise();
}

bool TooltipLayer::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) followParent();
  return QWidget::event(event);
}

void TooltipLayer::Add(Tooltip* tooltip) {
  if (!tooltip) return;
  for (const auto& t : tooltips) {
    if (t == tooltip) return;
  }
  tooltips.emplace_back(tooltip);
  // SetHost would come back to Add, find the tooltip already listed and return without placing it.
  tooltip->placeOn(this);
}

void TooltipLayer::HideAll() {
  for (const auto& t : tooltips) {
    // An entry becomes null when its tooltip is destroyed but stays in the list, so the loops test
    // it and Count skips it.
    if (t) t->Hide();
  }
}

bool TooltipLayer::Contains(const QObject* object) const {
  if (!object) return false;
  const auto* widget = dynamic_cast<const QWidget*>(object);
  for (const auto& t : tooltips) {
    const QWidget* b = t ? t->Bubble() : nullptr;
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    if (b && (b == object || (widget && b->isAncestorOf(widget)))) return true;
  }
  return false;
}

std::size_t TooltipLayer::Count() const {
  return static_cast<std::size_t>(
      std::count_if(tooltips.begin(), tooltips.end(), [](const auto& t) { return !t.isNull(); }));
}

bool TooltipLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == followed && event->type() == QEvent::Resize) {
    setGeometry(followed->rect());
    raise();
  }
  // The event is passed on, so the parent still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

TooltipLayer* NewTooltipLayer(const std::vector<Tooltip*>& tooltips, QWidget* parent) {
  auto* layer = new TooltipLayer(parent);
  for (auto* t : tooltips) layer->Add(t);
  return layer;
}

}  // namespace korvane::custom
