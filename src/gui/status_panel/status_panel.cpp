/*
 * Draws the list of monitored services and keeps it fresh. UptimeLoop runs the fetch on a task of
 * the group and posts each result to the UI thread, where SetEntries or SetError stores it and
 * render rebuilds the list from the stored state. Each Start creates its own run, whose context is
 * checked on the task and again on the UI thread, so a cancelled run can't overwrite newer
 * content. The panel's members are touched on the UI thread alone, while mu_ guards the current
 * run for callers on other threads.
 */
#include "gui/status_panel/status_panel.hpp"

#include <cmath>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/tasks.hpp"
#include "gui/custom/canvas.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/uptime/display.hpp"
#include "gui/uptime/fetch.hpp"

namespace korvane::statuspanel {
namespace {

const QColor kTitleColour(230, 232, 236, 255);
const QColor kStateColour(160, 165, 170, 255);
const QColor kErrorColour(170, 80, 80, 255);
const QColor kResponseColour(255, 255, 255, 150);
const QColor kCardColour(16, 18, 18, 255);
// The side panel of the 600-high window has less than 240 px left for the
// list under the traffic and DNS blocks: the list takes what is left, at
// least about one card, and scrolls.
constexpr QSize kScrollMin{200, 90};
constexpr QSize kBadgeMin{40, 20};
constexpr int kRowGap = 2;

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString trText(std::string_view key) { return qs(i18n::Tr(key)); }
int padding() { return static_cast<int>(std::lround(custom::ThemeSize("padding"))); }

custom::FontLabel* label(const QString& text, i18n::TextAlign align, const char* font, qreal size,
                         const QColor& colour, QWidget* parent) {
  auto* l = new custom::FontLabel(text, align, font, parent);
  l->SetTextSize(size);
  l->SetColor(colour);
  return l;
}

// A rounded rectangle in the status colour with the status text on it.
class badge final : public QWidget {
 public:
  badge(const uptime::StatusBadge& b, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("uptimeBadge"));
    bg_.fill = QColor(b.colour.r, b.colour.g, b.colour.b, b.colour.a);
    bg_.radius = 8;
    text_.text = qs(b.text);
    text_.color = kTitleColour;
    text_.size = 9;
    text_.style.bold = true;
    text_.alignment = i18n::TextAlign::Center;
    text_.face = custom::FontResource("IRANYEKAN-BOLD");
    setAccessibleName(text_.text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QString Text() const { return text_.text; }
  // Rounded up so the text isn't clipped, with the full padding on the left and right but half of
  // it above and below. With a padding of 4, a text of 30.2 x 11.5 needs 39 x 16, which the
  // minimum raises to 40 x 20.
  QSize sizeHint() const override {
    const QSizeF t = custom::minSizeOf(text_);
    return QSize(std::max(kBadgeMin.width(), static_cast<int>(std::ceil(t.width())) + 2 * padding()),
                 std::max(kBadgeMin.height(), static_cast<int>(std::ceil(t.height())) + padding()));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Taken from the widget on every paint, as its size isn't final when the badge is constructed.
    bg_.geom = QRectF(rect());
    text_.geom = QRectF(rect());
    custom::draw(p, bg_);
    custom::draw(p, text_);
  }

 private:
  custom::RectObject bg_;
  custom::TextObject text_;
};

// The card's rounded background behind its content.
class card final : public QWidget {
 public:
  explicit card(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("uptimeRow")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    custom::RectObject r;
    r.geom = QRectF(rect());
    r.fill = kCardColour;
    r.radius = 12;
    custom::draw(p, r);
  }
};

// Hidden at once, deleted once the event loop comes back to it.
void gone(QWidget* w) {
  w->hide();
  w->deleteLater();
}

QHBoxLayout* newRow() {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

}  // namespace

// Builds the card from two columns whose order is chosen when it is built, so a change of
// direction needs new rows; render makes them.
QWidget* buildUptimeRow(const uptime::UptimeEntry& entry, QWidget* parent) {
  auto* c = new card(parent);
  const i18n::TextAlign align = i18n::textAlignForLanguage();
  auto* info = new QVBoxLayout;
  info->setContentsMargins(0, 0, 0, 0);
  info->setSpacing(0);
  auto* name = label(qs(entry.Name), align, "IRANYEKAN-MEDIUM", 12, kTitleColour, c);
  name->setObjectName(QStringLiteral("uptimeName"));
  auto* response =
      label(qs(uptime::formatResponse(entry.ResponseMs)), align, "IRANYEKAN-MEDIUM", 11, kResponseColour, c);
  response->setObjectName(QStringLiteral("uptimeResponse"));
  info->addWidget(name);
  info->addWidget(response);

  auto* badgeColumn = new QVBoxLayout;
  badgeColumn->setContentsMargins(0, 0, 0, 0);
  badgeColumn->addWidget(new badge(uptime::uptimeStatus(entry.Status), c));
  // The stretch takes the spare height and keeps the badge at the top of the card.
  badgeColumn->addStretch(1);

  auto* line = newRow();
  line->setContentsMargins(padding(), padding(), padding(), padding());
  // The columns are swapped by hand: right to left, the badge comes first and the text ends at the
  // right edge.
  if (i18n::isRightToLeft()) {
    line->addLayout(badgeColumn);
    line->addStretch(1);
    line->addLayout(info);
  } else {
    line->addLayout(info);
    line->addStretch(1);
    line->addLayout(badgeColumn);
  }
  c->setLayout(line);
  c->setMaximumWidth(kCardWidth);
  c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return c;
}

UptimePanel::UptimePanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("uptimePanel"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);

  auto* header = new QVBoxLayout;
  header->setContentsMargins(padding(), padding(), padding(), padding());
  title_ =
      label(trText("ui.uptime.title"), i18n::TextAlign::Center, "IRANYEKAN-BLACK", 20, kTitleColour, this);
  title_->setObjectName(QStringLiteral("uptimeTitle"));
  auto* separator = new QFrame(this);
  separator->setFixedHeight(1);
  // The line has no frame; it shows because the background is filled with the palette's Window
  // colour, set below.
  separator->setAutoFillBackground(true);
  QPalette pal = separator->palette();
  pal.setColor(QPalette::Window, custom::ThemeColor("separator"));
  separator->setPalette(pal);
  stateLine_ = label({}, i18n::textAlignForLanguage(), "IRANYEKAN-MEDIUM", 12, kStateColour, this);
  stateLine_->setObjectName(QStringLiteral("uptimeState"));
  header->addWidget(title_);
  header->addWidget(separator);
  header->addWidget(stateLine_);
  root->addLayout(header);

  scroll_ = new QScrollArea(this);
  // The list follows the width of the viewport, so it needs no horizontal scroll bar.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setMinimumSize(kScrollMin);
  list_ = new QWidget(scroll_);
  list_->setObjectName(QStringLiteral("uptimeList"));
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(padding(), padding(), padding(), padding());
  rows_->setSpacing(0);
  // This stretch pushes the rows to the top and must stay the last item: render inserts before it
  // at count() - 1, and clearList stops when it alone is left.
  rows_->addStretch(1);
  scroll_->setWidget(list_);
  root->addWidget(scroll_, 1);
}

void UptimePanel::SetEntries(std::vector<uptime::UptimeEntry> entries,
                             std::chrono::system_clock::time_point t) {
  entries_ = std::move(entries);
  lastUpdated_ = t;
  // An empty answer is still a successful refresh, so the state line shows its time while the list
  // shows the note.
  state_ = entries_.empty() ? State::NoServices : State::Listing;
  render();
}

void UptimePanel::SetError(const base::Error&) {
  // Entries and time are dropped too, so a later RetranslateUi draws the error again and not an
  // old list.
  entries_.clear();
  lastUpdated_.reset();
  state_ = State::Error;
  render();
}

void UptimePanel::RetranslateUi() {
  title_->SetText(trText("ui.uptime.title"));
  render();
}

// takeAt hands the item to the caller, and deleting an item doesn't delete its widget, so widgets
// are released separately. Cards sit one level down, inside their cell's layout, hence the inner
// loop; a card's labels and badge are its children and go with it. Spacers are neither widget nor
// layout and are just deleted.
void UptimePanel::clearList() {
  // The trailing stretch stays; everything before it goes.
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    if (QWidget* w = item->widget()) gone(w);
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        if (QWidget* w = inner->widget()) gone(w);
        delete inner;
      }
    }
    delete item;
  }
}

void UptimePanel::render() {
  stateLine_->SetAlignment(i18n::textAlignForLanguage());
  // In the Empty state neither branch applies, and the line keeps the empty text it was built
  // with. The age is worked out on a render only, so it doesn't count up between refreshes.
  if (state_ == State::Error) {
    stateLine_->SetText(trText("ui.uptime.error"));
  } else if (lastUpdated_) {
    stateLine_->SetText(qs(uptime::formatAgo(*lastUpdated_)));
  }
  clearList();
  const auto note = [this](std::string_view key, const QColor& colour) {
    auto* text = label(trText(key), i18n::textAlignForLanguage(), "IRANYEKAN-THIN", 12, colour, list_);
    text->setObjectName(QStringLiteral("uptimeNote"));
    rows_->insertLayout(rows_->count() - 1, i18nqt::alignTrailingBox(text));
  };
  switch (state_) {
    case State::Empty:
      return;
    case State::Error:
      note("ui.uptime.error", kErrorColour);
      return;
    case State::NoServices:
      note("ui.uptime.empty", kStateColour);
      return;
    case State::Listing:
      break;
  }
  // Each insertion goes just before the trailing stretch, which keeps the order of the entries.
  // Three entries give card, gap, card, gap, card, stretch: no gap before the first or after the
  // last.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) rows_->insertSpacing(rows_->count() - 1, kRowGap);
    // Centred in a cell at most kCardWidth wide.
    auto* cell = newRow();
    cell->addStretch(0);
    cell->addWidget(buildUptimeRow(entries_[i], list_), 1);
    cell->addStretch(0);
    rows_->insertLayout(rows_->count() - 1, cell);
  }
}

FetchFunc DefaultFetch(buildinfo::Settings settings, std::string caFile) {
  // The closure owns its copies of the settings and the path, since it is called on a task, after
  // this function has returned.
  return [settings = std::move(settings), caFile = std::move(caFile)](const base::Context& ctx) {
    return uptime::fetchUptimeEntries(ctx, settings, caFile);
  };
}

// Shared by the loop, its task and the results waiting on the UI thread, so it lives until the
// last of them lets go.
struct UptimeLoop::run {
  base::Context ctx;
  base::CancelFunc cancel;
};

UptimeLoop::UptimeLoop(std::shared_ptr<base::TaskGroup> tasks, FetchFunc fetch,
                       std::chrono::milliseconds period)
    : tasks_(std::move(tasks)), fetch_(std::move(fetch)), period_(period) {}

UptimeLoop::~UptimeLoop() { Stop(); }

void UptimeLoop::Start(UptimePanel* panel) {
  // panel_ becomes null when its panel is deleted, so a new panel at the same address isn't taken
  // for the old one. Running and Stop both lock mu_, so Start must not hold it while calling them.
  if (panel && panel_ == panel && Running()) return;
  Stop();
  panel_ = panel;
  if (!panel) return;
  auto [ctx, cancel] = base::Context::WithCancel(tasks_->Ctx());
  auto current = std::make_shared<run>(run{ctx, cancel});
  const custom::UIRef<UptimePanel> target(panel);
  // The task captures copies and no this, because Stop, and with it the destructor, doesn't wait
  // for it and the loop object may be gone first.
  const bool started = tasks_->Go([current, target, fetch = fetch_, period = period_](const base::Context&) {
    do {
      auto got = fetch(current->ctx);
      if (current->ctx.Done()) return;
      // The time the fetch ended, not the time the UI thread gets round to showing it.
      const auto now = std::chrono::system_clock::now();
      custom::postToUI(target, [current, got = std::move(got), now](UptimePanel& p) {
        if (current->ctx.Done()) return;  // stopped, or moved to another panel
        if (got) {
          p.SetEntries(*got, now);
        } else {
          p.SetError(got.error());
        }
      });
    } while (!current->ctx.WaitFor(period));
  });
  // The group took no task, so current_ stays null, Running() is false and a later Start for the
  // same panel tries again.
  if (!started) {
    cancel();
    return;
  }
  std::lock_guard lock(mu_);
  current_ = std::move(current);
}

void UptimeLoop::Stop() {
  std::shared_ptr<run> current;
  {
    std::lock_guard lock(mu_);
    // Taking the run out under the lock means that of several concurrent calls just one cancels
    // it. The cancel itself runs after the lock is released, so nothing it sets off can block on
    // mu_.
    current = std::exchange(current_, nullptr);
  }
  if (current) current->cancel();
}

bool UptimeLoop::Running() const {
  std::lock_guard lock(mu_);
  // Stop isn't the only way a run ends: its context derives from the group's, so current_ can
  // still be set when the context is already done.
  return current_ && !current_->ctx.Done();
}

}  // namespace korvane::statuspanel
