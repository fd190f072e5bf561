#include "gui/pages_pricing/page.hpp"

#include <algorithm>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "api/http_error.hpp"
#include "api/payment.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "base/text.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/pages_pricing/rows.hpp"
#include "gui/pages_pricing/shapes.hpp"

namespace korvane::pricingpage {

using pricing::PaymentAction;
using pricing::StatusLine;

namespace {

QString trq(std::string_view key) { return QString::fromStdString(i18n::Tr(key)); }

QBoxLayout::Direction sideDirection() {
  return i18n::isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight;
}

QLabel* wrappingLabel(const char* name, bool bold) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QFont font = custom::ThemeFont({.bold = bold});
  font.setPixelSize(static_cast<int>(custom::ThemeSize("text")));
  label->setFont(font);
  return label;
}

void alignByLanguage(QLabel* label) { label->setAlignment(i18nqt::qtAlignForLanguage() | Qt::AlignVCenter); }

custom::Button* newButton(const char* name, std::string_view key, const QColor& bg, const QColor& hover,
                          const QColor& text) {
  auto* b = new custom::Button(trq(key));
  b->setObjectName(QString::fromLatin1(name));
  b->SetColors(bg, hover, text);
  return b;
}

// The vertical size a widget wants, never less: its wrapped labels take more
// lines at the page's width than their size hint counts, so the hint must not
// be a maximum. The plans card alone takes the spare room (its stretch).
void noVerticalStretch(QWidget* w) { w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); }

bool samePlan(const api::PricingItem& a, const api::PricingItem& b) {
  return a.ID == b.ID && a.Name == b.Name && a.Price == b.Price && a.Bandwidth == b.Bandwidth &&
         a.Description == b.Description && a.IsActive == b.IsActive;
}

}  // namespace

std::shared_ptr<pricing::PricingCache> processPricingCache() {
  static const auto cache = std::make_shared<pricing::PricingCache>();
  return cache;
}

PaymentContext paymentContextNow(const Host& host, std::chrono::system_clock::time_point now) {
  PaymentContext c;
  if (host.Username) c.Username = std::string(base::TrimSpace(host.Username()));
  std::optional<api::ProfileData> profile;
  if (host.Profile) profile = host.Profile();
  c.Action = pricing::paymentActionFor(profile ? &*profile : nullptr, now);
  return c;
}

PricingPage::PricingPage(Host host, Options options, QWidget* parent)
    : QWidget(parent), state_(std::make_shared<State>()), tasks_(std::move(options.Tasks)), self_(this) {
  setObjectName(QStringLiteral("pricingPage"));
  state_->host = std::move(host);
  state_->cache = options.Cache ? std::move(options.Cache) : processPricingCache();
  if (!tasks_) {
    tasks_ = std::make_shared<base::TaskGroup>();
    ownsTasks_ = true;
  }
  build();
  rebuildRows({});
  updateControls();
}

PricingPage::~PricingPage() {
  // The tasks hold the shared state, not the page; their posted steps are
  // dropped once the page is gone.
  if (ownsTasks_) tasks_->Close();
}

void PricingPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(10, 12, 13, 255));
  p.fillRect(rect(), QColor(64, 249, 155, 18));
}

void PricingPage::build() {
  const int pad = static_cast<int>(custom::ThemeSize("padding"));

  // Header: back button beside the title, subtitle and status below.
  headerFrame_ =
      new Panel({{{17, 20, 22, 255}, {0, 0, 0, 0}, 0, 16, 0}, {{0, 0, 0, 0}, {42, 47, 50, 255}, 1, 16, 0.5}});
  headerFrame_->setObjectName(QStringLiteral("pricingHeader"));
  auto* header = new QVBoxLayout(headerFrame_);
  header->setContentsMargins(14, 12, 14, 12);
  header->setSpacing(0);

  backBtn_ = newButton(kBackName, "ui.back", {28, 31, 33, 255}, {38, 43, 46, 255}, {220, 224, 228, 255});
  backBtn_->OnTapped = [self = self_] {
    custom::postToUI(self, [](PricingPage& p) {
      if (p.state_->host.Back) p.state_->host.Back();
    });
  };
  title_ = new FitTitle(trq("ui.pricing.window.title"));
  titleRow_ = new QHBoxLayout;
  titleRow_->setContentsMargins(0, 0, 0, 0);
  titleRow_->setSpacing(0);
  titleRow_->addWidget(backBtn_);
  titleRow_->addSpacing(8);
  titleRow_->addWidget(title_, 1);
  header->addLayout(titleRow_);
  header->addSpacing(4);

  subtitle_ = wrappingLabel(kSubtitleName, false);
  subtitle_->setText(trq("ui.pricing.window.subtitle"));
  subtitle_->setAlignment(Qt::AlignCenter);
  header->addWidget(subtitle_);
  status_ = wrappingLabel(kStatusName, false);
  alignByLanguage(status_);
  status_->hide();
  header->addWidget(status_);
  noVerticalStretch(headerFrame_);

  // Renewal notice: icon at the side, title and body beside it.
  noticeFrame_ = new QWidget;
  noticeFrame_->setObjectName(QString::fromLatin1(kNoticeName));
  auto* noticeOuter = new QVBoxLayout(noticeFrame_);
  noticeOuter->setContentsMargins(0, 6, 0, 0);
  auto* noticePanel =
      new Panel({{{18, 24, 21, 255}, {0, 0, 0, 0}, 0, 12, 0}, {{0, 0, 0, 0}, {38, 60, 48, 255}, 1, 12, 0.5}});
  noticeOuter->addWidget(noticePanel);
  noticeRow_ = new QHBoxLayout(noticePanel);
  noticeRow_->setContentsMargins(10, 8, 10, 8);
  auto* icon = new NoticeIcon;
  noticeRow_->addWidget(icon, 0, Qt::AlignCenter);
  auto* noticeTexts = new QVBoxLayout;
  noticeTexts->setContentsMargins(0, 0, 0, 0);
  noticeTitle_ = wrappingLabel("pricingNoticeTitle", true);
  noticeBody_ = wrappingLabel("pricingNoticeBody", false);
  noticeTitle_->setText(trq("ui.pricing.renew.notice.title"));
  noticeBody_->setText(trq("ui.pricing.renew.notice.body"));
  alignByLanguage(noticeTitle_);
  alignByLanguage(noticeBody_);
  noticeTexts->addWidget(noticeTitle_);
  noticeTexts->addWidget(noticeBody_);
  noticeRow_->addLayout(noticeTexts, 1);
  noVerticalStretch(noticeFrame_);
  noticeFrame_->hide();

  // Plans card: the scrolled rows over two rounded layers.
  plansCard_ =
      new Panel({{{13, 15, 16, 255}, {0, 0, 0, 0}, 0, 18, 0}, {{29, 33, 35, 255}, {0, 0, 0, 0}, 0, 18, 1}});
  plansCard_->setObjectName(QString::fromLatin1(kPlansCardName));
  auto* cardBox = new QVBoxLayout(plansCard_);
  cardBox->setContentsMargins(pad, pad, pad, pad);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("pricingScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setMinimumSize(240, 140);
  auto* items = new QWidget;
  items->setObjectName(QStringLiteral("pricingItems"));
  itemsBox_ = new QVBoxLayout(items);
  itemsBox_->setContentsMargins(pad, pad, pad, pad);
  itemsBox_->setSpacing(2);  // between neighbouring rows
  scroll_->setWidget(items);
  // The card shows through the viewport, the rows' box and the scroll bar's
  // track. Only the bar takes a style sheet: one over the scroll area would
  // restyle every row added under it.
  scroll_->viewport()->setAutoFillBackground(false);
  items->setAutoFillBackground(false);
  scroll_->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { background: transparent; }"));
  cardBox->addWidget(scroll_);
  plansCard_->hide();

  retryBtn_ =
      newButton(kRetryName, "ui.pricing.retry", {28, 31, 33, 255}, {38, 43, 46, 255}, {220, 224, 228, 255});
  retryBtn_->OnTapped = [self = self_] {
    custom::postToUI(self, [](PricingPage& p) { p.beginRefresh(true); });
  };
  actionBtn_ = newButton(kActionName, "ui.pricing.purchase", {24, 123, 66, 255}, {31, 146, 80, 255},
                         {255, 255, 255, 255});
  actionBtn_->OnTapped = [state = state_, tasks = tasks_, self = self_] { startPayment(state, tasks, self); };

  auto* content = new QVBoxLayout(this);
  content->setContentsMargins(pad, pad, pad, pad);
  content->addWidget(headerFrame_);
  content->addWidget(noticeFrame_);
  content->addWidget(plansCard_, 1);
  content->addStretch(0);
  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(pad, pad, pad, pad);
  buttons->addWidget(retryBtn_);
  buttons->addWidget(actionBtn_);
  content->addLayout(buttons);
  applySides();
}

void PricingPage::applySides() {
  // Written for left to right (back button left, icon left); mirrored for
  // right-to-left languages.
  titleRow_->setDirection(sideDirection());
  noticeRow_->setDirection(sideDirection());
}

void PricingPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  opening_ = false;
}

void PricingPage::Open() {
  opening_ = !isVisible();
  ShowPricingContext();
  RefreshPricing(false);
}

void PricingPage::ShowPricingContext() {
  const PaymentContext context = paymentContextNow(state_->host, std::chrono::system_clock::now());
  setContext(context);
  if (!context.HasUsername()) setStatus({"ui.pricing.payment.no_username", ""});
}

void PricingPage::RefreshPricing(bool force) {
  custom::postToUI(self_, [force](PricingPage& p) { p.beginRefresh(force); });
}

void PricingPage::beginRefresh(bool force) {
  auto& model = state_->model;
  const pricing::RefreshStart start = pricing::beginRefresh(*state_->cache, force);
  model.SetPricingError(false);
  setItems(start.plans);
  if (!start.fetch) {
    model.SetIdleStatus();
    model.SetBusy(false);
    renderStatus();
    updateControls();
    return;
  }
  setStatus({std::string(start.statusKey), ""});
  model.SetBusy(true);
  updateControls();
  const bool started = tasks_->Go([state = state_, self = self_](const base::Context& group) {
    auto [ctx, cancel] = base::Context::WithTimeout(group, kPricingDeadline);
    const api::Client client = state->host.MakeClient ? state->host.MakeClient() : api::Client{};
    auto response = client.GetPricing(ctx);
    cancel();
    base::Result<pricing::Plans> result = response ? base::Result<pricing::Plans>(std::move(response->Data))
                                                   : std::unexpected(std::move(response.error()));
    if (result) state->cache->Store(*result);
    custom::postToUI(self, [result = std::move(result)](PricingPage& p) { p.finishRefresh(result); });
  });
  if (!started) {
    model.SetBusy(false);
    updateControls();
  }
}

void PricingPage::finishRefresh(const base::Result<pricing::Plans>& result) {
  auto& model = state_->model;
  bool expired = false;
  if (result) {
    model.SetPricingError(false);
    setItems(*result);
    model.SetIdleStatus();
  } else {
    model.SetPricingError(true);
    if (auto any = state_->cache->Any()) setItems(*any);
    model.SetStatus({"ui.pricing.error", ""});
    base::Log("[pricing] fetch failed: %v", result.error());
    const auto* http = result.error().As<api::HTTPError>();
    expired = http && http->StatusCode == 401;
  }
  model.SetBusy(false);
  renderStatus();
  updateControls();
  if (expired && (isVisible() || opening_) && state_->host.SessionExpired) {
    opening_ = false;
    state_->host.SessionExpired();
  }
}

void PricingPage::setItems(const pricing::Plans& plans) { rebuildRows(state_->model.SetItems(plans)); }

void PricingPage::setContext(const PaymentContext& context) {
  if (state_->model.SetContext(context.Username, context.Action)) refreshRows();
  updateControls();
}

void PricingPage::setStatus(StatusLine status) {
  state_->model.SetStatus(std::move(status));
  renderStatus();
}

void PricingPage::SelectPlan(const std::string& planID) { selectPlan(state_, self_, planID); }

void PricingPage::selectPlan(const std::shared_ptr<State>& state, const custom::UIRef<PricingPage>& self,
                             const std::string& planID) {
  if (!state->model.SelectPlan(planID)) return;
  custom::postToUI(self, [](PricingPage& p) {
    p.refreshRows();
    p.updateControls();
    p.renderStatus();
  });
}

void PricingPage::rebuildRows(const std::string& selectedID) {
  if (!itemsBox_) return;
  pricing::Plans items = state_->model.Items();
  const bool disabled = state_->model.Action() == PaymentAction::None;
  std::string language = i18n::currentLanguage();
  // Most rebuilds only pick another plan or follow the renewal state: the
  // rows of the same plans in the same language are kept and restyled.
  if (!items.empty() && language == shownLanguage_ && std::ranges::equal(items, shownPlans_, samePlan)) {
    restylePricingRows(shownRows_, items, selectedID, disabled);
    return;
  }
  // Runs on the card's background tap task.
  auto onSelect = [state = state_, self = self_](const api::PricingItem& item) {
    selectPlan(state, self, item.ID);
  };
  // Hidden while refilled, the box lays its rows out once when shown again.
  QWidget* box = itemsBox_->parentWidget();
  const bool wasHidden = box->isHidden();
  box->hide();
  std::vector<QWidget*> rows = buildPricingRows(items, selectedID, disabled, onSelect, box);
  while (QLayoutItem* old = itemsBox_->takeAt(0)) {
    // Rebuilds run as posted steps, never inside a row's own event; a tap
    // still pending on a deleted card is dropped with it.
    delete old->widget();
    delete old;
  }
  for (QWidget* row : rows) itemsBox_->addWidget(row);
  itemsBox_->addStretch(1);
  if (!wasHidden) box->show();
  scroll_->updateGeometry();
  shownRows_ = std::move(rows);
  shownPlans_ = std::move(items);
  shownLanguage_ = std::move(language);
}

void PricingPage::refreshRows() { rebuildRows(state_->model.SelectedPlanID()); }

void PricingPage::updateControls() {
  const pricing::PageControls c = state_->model.Controls(state_->gate.Started());
  actionBtn_->SetText(trq(c.actionTextKey));
  actionBtn_->setVisible(c.actionVisible);
  actionBtn_->setEnabled(c.actionEnabled);
  retryBtn_->setVisible(c.retryVisible);
  retryBtn_->setEnabled(c.retryEnabled);
  subtitle_->setVisible(c.subtitleVisible);
  noticeFrame_->setVisible(c.noticeVisible);
  plansCard_->setVisible(c.plansCardVisible);
}

void PricingPage::renderStatus() {
  const std::string text = pricing::renderStatus(state_->model.Status());
  status_->setText(QString::fromStdString(text));
  status_->setVisible(!text.empty());
}

void PricingPage::StartPayment() { startPayment(state_, tasks_, self_); }

void PricingPage::startPayment(const std::shared_ptr<State>& state,
                               const std::shared_ptr<base::TaskGroup>& tasks,
                               const custom::UIRef<PricingPage>& self) {
  auto& gate = state->gate;
  if (!gate.TryStart()) return;
  const std::optional<api::PricingItem> plan = state->model.SelectedPlan();
  const PaymentContext context = paymentContextNow(state->host, std::chrono::system_clock::now());

  if (auto blocked = pricing::paymentBlockedKey(plan.has_value(), context.HasUsername(), context.Action)) {
    gate.Finish();
    custom::postToUI(self, [context, key = std::string(*blocked)](PricingPage& p) {
      p.setContext(context);
      p.setStatus({key, ""});
      p.updateControls();
    });
    return;
  }

  custom::postToUI(self, [context](PricingPage& p) {
    p.setContext(context);
    p.setStatus({"ui.pricing.payment.creating", ""});
    p.updateControls();
  });
  auto release = [](PricingPage& p) {
    p.state_->gate.Finish();
    p.updateControls();
  };
  const bool started =
      tasks->Go([state, self, planID = plan->ID, context, release](const base::Context& group) {
        auto [ctx, cancel] = base::Context::WithTimeout(group, kPaymentDeadline);
        StatusLine status;
        std::optional<std::string> link;
        base::Result<std::string> token =
            state->host.Token ? state->host.Token() : std::unexpected(base::Error("no API token"));
        if (!token) {
          base::Log("%s", pricing::paymentFailureLogLine(token.error()));
          status = pricing::paymentErrorKey(token.error());
        } else {
          const api::Client client = state->host.MakeClient ? state->host.MakeClient() : api::Client{};
          auto response = api::CreatePaymentWithToken(client, ctx, *token, planID, context.Username);
          if (!response) {
            base::Log("%s", pricing::paymentFailureLogLine(response.error()));
            status = pricing::paymentErrorKey(response.error());
          } else if (auto url = api::ValidatePaymentURL(response->Link()); !url) {
            base::Log("[payment] provider returned an invalid link");
            status = {"ui.pricing.payment.invalid_url", ""};
          } else {
            link = url->String();
          }
        }
        cancel();
        custom::postToUI(self, [status, link](PricingPage& p) {
          if (!link) return p.setStatus(status);
          const auto& open = p.state_->host.OpenURL;
          if (!open) return p.setStatus({"ui.pricing.payment.open_error", ""});
          if (open(*link)) return p.setStatus({"ui.pricing.payment.opened", ""});
          base::Log("[payment] failed to open payment link in browser");
          p.setStatus({"ui.pricing.payment.open_error", ""});
        });
        custom::postToUI(self, release);
      });
  if (!started) custom::postToUI(self, release);
}

void PricingPage::RetranslateUi() {
  title_->SetText(trq("ui.pricing.window.title"));
  subtitle_->setText(trq("ui.pricing.window.subtitle"));
  subtitle_->setAlignment(Qt::AlignCenter);
  noticeTitle_->setText(trq("ui.pricing.renew.notice.title"));
  noticeBody_->setText(trq("ui.pricing.renew.notice.body"));
  retryBtn_->SetText(trq("ui.pricing.retry"));
  backBtn_->SetText(trq("ui.back"));
  alignByLanguage(status_);
  alignByLanguage(noticeTitle_);
  alignByLanguage(noticeBody_);
  applySides();
  refreshRows();
  updateControls();
  renderStatus();
}

}  // namespace korvane::pricingpage
