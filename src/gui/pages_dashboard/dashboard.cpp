#include "gui/pages_dashboard/dashboard.hpp"

#include <initializer_list>
#include <utility>

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "assets/assets.hpp"
#include "base/log.hpp"
#include "gui/app/profile.hpp"
#include "gui/connsettings/dns.hpp"
#include "gui/connsettings/mode.hpp"
#include "gui/custom/fancy_label.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/theme.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/direction.hpp"
#include "gui/pages_dashboard/ring_button.hpp"
#include "gui/traffic_panel/traffic_panel.hpp"

namespace korvane::pages {

namespace {

const QColor kColumnBackground(16, 18, 20, 255);
const QColor kTitleColor(255, 255, 255, 200);
const QColor kValueColor(230, 230, 230, 255);
const QColor kBottomButtonBackground(14, 16, 18, 255);
const QColor kBottomButtonHover(24, 26, 28, 255);
const QColor kLogoutText(255, 55, 50, 255);
const QColor kSubscriptionText(64, 249, 155, 255);
constexpr QSize kLogoMinSize(100, 55);
// Shown until the first account name.
const QString kNoAccountName = QStringLiteral("-");
const QColor kRoundHover(45, 47, 49, 120);
const QColor kRoundText(230, 232, 236, 255);
const QColor kFilledBackground(70, 72, 74, 200);
const QColor kFilledHover(80, 82, 84, 220);
const QColor kPanelBackground(12, 28, 24, 110);
const QColor kPanelOverlay(10, 36, 28, 70);
const QColor kFallbackOn(44, 55, 110, 255);
const QColor kFallbackOff(44, 110, 55, 255);
constexpr int kRoundIconSize = 24;
constexpr int kStatusTextSize = 22;
constexpr QSize kDNSSwitchSize(60, 26);
constexpr QSize kFallbackSwitchSize(140, 32);

QString trText(std::string_view key) { return QString::fromStdString(i18n::Tr(key)); }

// The image scaled to fit the widget with its aspect ratio kept, centred.
class FitImage final : public QWidget {
 public:
  FitImage(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), pixmap_(pixmap) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (pixmap_.isNull()) return;
    QSize size = pixmap_.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap_);
  }

 private:
  QPixmap pixmap_;
};

QWidget* separator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(std::max(1, static_cast<int>(custom::ThemeSize("separator"))));
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, custom::ThemeColor("separator"));
  line->setPalette(palette);
  return line;
}

// A titled value in the dashboard's style.
custom::FancyLabel* titledLabel(const QString& title, const QString& text, QWidget* parent) {
  auto* label = new custom::FancyLabel(title, text, parent);
  label->SetTitleColor(kTitleColor);
  label->SetTextColor(kValueColor);
  label->SetBGColor(Qt::transparent);
  label->SetTitleFont("IRANYEKAN-THIN");
  label->SetTextFont("IRANYEKAN-BOLD");
  // The columns of a row share its width equally, whatever the texts.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

QIcon iconOf(std::string_view path) {
  auto data = assets::GetAsset(path);
  if (!data) {
    base::Log("[WARN] failed to load icon %s: %v", std::string(path), data.error());
    return {};
  }
  return custom::IconFromData(*data);
}

custom::CustomIconButton* bottomButton(const QString& text, std::string_view icon, const QColor& textColor,
                                       QWidget* parent) {
  auto* button = new custom::CustomIconButton(text, iconOf(icon), {}, parent);
  button->SetColors(kBottomButtonBackground, kBottomButtonHover, textColor);
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  return button;
}

// A circular icon button of the controls row in its fixed cell.
custom::CustomIconButton* roundButton(const QIcon& icon, const char* name, QWidget*& cell, QWidget* parent) {
  cell = new QWidget(parent);
  cell->setFixedSize(kControlCellSide, kControlCellSide);
  auto* box = new QVBoxLayout(cell);
  box->setContentsMargins(0, 0, 0, 0);
  auto* button = new custom::CustomIconButton({}, icon, {}, cell);
  button->setObjectName(name);
  button->SetColors(Qt::transparent, kRoundHover, kRoundText);
  button->SetIconSize(kRoundIconSize);
  button->SetCornerRadius(999);
  button->SetBorder(QColor(0, 0, 0, 255), 2);
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  box->addWidget(button);
  return button;
}

QWidget* gap(QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setFixedWidth(kControlGap);
  return widget;
}

// The side panel's two tinted layers.
class TintedPanel final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), kPanelBackground);
    painter.fillRect(rect(), kPanelOverlay);
  }
};

// Empties box without deleting what it held.
void clearBox(QBoxLayout* box) {
  while (QLayoutItem* item = box->takeAt(0)) delete item;
}

// Puts the widgets into the grid's first row, left to right.
void placeInRow(QGridLayout* grid, std::initializer_list<QWidget*> leftToRight) {
  for (QWidget* widget : leftToRight) grid->removeWidget(widget);
  int column = 0;
  for (QWidget* widget : leftToRight) grid->addWidget(widget, 0, column++);
  grid->invalidate();
}

QGridLayout* equalColumns(int columns) {
  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  const int spacing = static_cast<int>(custom::ThemeSize("padding"));
  grid->setHorizontalSpacing(spacing);
  grid->setVerticalSpacing(spacing);
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  return grid;
}

}  // namespace

Dashboard::Dashboard(std::shared_ptr<app::ServerSelection> selection, const QPixmap& logo, QWidget* parent)
    : QWidget(parent),
      selection_(selection ? std::move(selection) : std::make_shared<app::ServerSelection>()) {
  setObjectName("dashboard");
  buildWidgets(logo);
  buildControls();
  buildSidePanel();
  buildLayout();
  SetMode(engine::Mode::Proxy);
  RetranslateUi();
  renderSelector();
  OnState(app::ConnState::Idle);
}

Dashboard::~Dashboard() = default;

void Dashboard::buildWidgets(const QPixmap& logo) {
  mainColumn_ = new QWidget(this);
  mainColumn_->setObjectName("mainColumn");
  mainColumn_->setMinimumWidth(kMainColumnMinWidth);
  mainColumn_->setAutoFillBackground(true);
  QPalette palette = mainColumn_->palette();
  palette.setColor(QPalette::Window, kColumnBackground);
  mainColumn_->setPalette(palette);

  logo_ = new FitImage(logo, mainColumn_);
  logo_->setObjectName("logo");
  logo_->setMinimumSize(kLogoMinSize);
  logo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  accountLabel_ = titledLabel({}, kNoAccountName, mainColumn_);
  accountLabel_->setObjectName("accountName");
  accountLabel_->installEventFilter(this);

  languageColumn_ = new QWidget(mainColumn_);
  languageColumn_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  languageCell_ = new QWidget(languageColumn_);
  languageCell_->setObjectName("languageCell");
  languageCell_->setFixedSize(kLanguageCellSide, kLanguageCellSide);
  auto* cellBox = new QVBoxLayout(languageCell_);
  cellBox->setContentsMargins(0, 0, 0, 0);
  // Centred vertically between two spacers, and horizontally in its column.
  auto* columnGrid = new QGridLayout(languageColumn_);
  columnGrid->setContentsMargins(0, 0, 0, 0);
  columnGrid->setRowStretch(0, 1);
  columnGrid->addWidget(languageCell_, 1, 0, Qt::AlignCenter);
  columnGrid->setRowStretch(2, 1);

  selector_ = new QComboBox(mainColumn_);
  selector_->setObjectName("serverSelector");
  // Long server names are elided instead of widening the fixed window.
  selector_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  selector_->setMinimumContentsLength(8);
  selector_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(selector_, &QComboBox::currentIndexChanged, this, &Dashboard::onSelectorIndexChanged);

  trafficLabel_ = titledLabel({}, {}, mainColumn_);
  trafficLabel_->setObjectName("remainingTraffic");
  timeLabel_ = titledLabel({}, {}, mainColumn_);
  timeLabel_->setObjectName("remainingTime");

  logoutBtn_ = bottomButton({}, "img/ExitBtnSVG.svg", kLogoutText, mainColumn_);
  logoutBtn_->setObjectName("logout");
  connect(logoutBtn_, &custom::pressable::tapped, this, &Dashboard::logoutRequested);
  buySubBtn_ = bottomButton({}, "img/AddBtnSVG.svg", kSubscriptionText, mainColumn_);
  buySubBtn_->setObjectName("subscription");
  connect(buySubBtn_, &custom::pressable::tapped, this, &Dashboard::subscriptionRequested);
}

void Dashboard::buildLayout() {
  const int padding = static_cast<int>(custom::ThemeSize("padding"));

  pageRow_ = new QHBoxLayout(this);
  pageRow_->setContentsMargins(0, 0, 0, 0);
  pageRow_->setSpacing(padding);
  pageRow_->addWidget(mainColumn_, 0);
  pageRow_->addWidget(sidePanel_, 1);

  auto* column = new QVBoxLayout(mainColumn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* centre = new QVBoxLayout();
  centre->setContentsMargins(padding, padding, padding, padding);
  centre->setSpacing(padding);
  topRow_ = equalColumns(3);
  centre->addLayout(topRow_);
  centre->addWidget(separator(mainColumn_));
  centre->addWidget(selector_);
  centre->addStretch(1);
  powerBox_ = new QVBoxLayout();
  powerBox_->addWidget(powerBtn_, 0, Qt::AlignHCenter);
  centre->addLayout(powerBox_);
  centre->addStretch(1);
  statusBox_ = new QVBoxLayout();
  statusBox_->setSpacing(padding);
  statusBox_->addWidget(statusLabel_);
  statusBox_->addWidget(separator(mainColumn_));
  statusBox_->addWidget(controlsRow_, 0, Qt::AlignHCenter);
  statusBox_->addWidget(separator(mainColumn_));
  centre->addLayout(statusBox_);
  column->addLayout(centre, 1);

  auto* bottom = new QVBoxLayout();
  bottom->setContentsMargins(padding, 0, padding, padding);
  bottom->setSpacing(padding);
  infoRow_ = equalColumns(2);
  buttonRow_ = equalColumns(2);
  bottom->addLayout(infoRow_);
  bottom->addLayout(buttonRow_);
  column->addLayout(bottom);
}

// Right-to-left: account name left, language button right; remaining
// traffic then time; log-out then subscription. Otherwise each row the other
// way round.
void Dashboard::placeRows() {
  if (i18n::isRightToLeft()) {
    placeInRow(topRow_, {accountLabel_, logo_, languageColumn_});
    placeInRow(infoRow_, {trafficLabel_, timeLabel_});
    placeInRow(buttonRow_, {logoutBtn_, buySubBtn_});
  } else {
    placeInRow(topRow_, {languageColumn_, logo_, accountLabel_});
    placeInRow(infoRow_, {timeLabel_, trafficLabel_});
    placeInRow(buttonRow_, {buySubBtn_, logoutBtn_});
  }
  placeControls();
  placeDNSRows();
  mainColumn_->layout()->activate();
}

void Dashboard::applyTexts() {
  accountLabel_->SetTitle(trText("ui.username"));
  trafficLabel_->SetTitle(trText("ui.remainingTraffic"));
  timeLabel_->SetTitle(trText("ui.remainingTime"));
  logoutBtn_->SetText(trText("ui.logout"));
  buySubBtn_->SetText(trText("ui.buy"));
  selector_->setPlaceholderText(trText("ui.select.placeholder"));
  selector_->setAccessibleName(selector_->placeholderText());
  selector_->update();
}

void Dashboard::RetranslateUi() {
  applyTexts();
  placeRows();
  applyProfileTexts();
  applyStatus();
  applyTooltips();
  trafficPanel_->RetranslateUi();
  dnsFallback_->SetTexts(trText("ui.dns.fallback.on"), trText("ui.dns.fallback.off"));
  dnsEntry_->setPlaceholderText(trText("ui.dns.placeholder"));
  dnsTitle_->SetAlignment(i18n::textAlignForLanguage());
  i18nqt::applyDirectionalLabel(dnsValidation_);
  dnsTitle_->SetText(QString::fromStdString(connsettings::dnsModeTitle(dnsAuto_->Checked())));
  dnsAuto_->RefreshTooltip();
  refreshDNSControls();
}

void Dashboard::SetAccountName(const QString& name) {
  accountName_ = name;
  accountNameSet_ = true;
  showAccountName();
}

QString Dashboard::AccountName() const { return accountName_; }

// The name elided to the label's width: a long e-mail must not spill over
// the logo.
void Dashboard::showAccountName() {
  if (!accountNameSet_) return;
  const int room = accountLabel_->width() - 2 * static_cast<int>(custom::ThemeSize("padding"));
  QString shown = accountName_;
  if (room > 0) {
    shown =
        QFontMetrics(custom::fontOf(accountLabel_->TextObj())).elidedText(accountName_, Qt::ElideRight, room);
  }
  accountLabel_->SetText(shown);
}

bool Dashboard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == accountLabel_ && event->type() == QEvent::Resize) showAccountName();
  return QWidget::eventFilter(watched, event);
}

void Dashboard::ApplyProfileResponse(const api::ProfileResponse& response, std::string_view lastConnectedID) {
  const api::ProfileData& profile = response.Data.Profile;
  if (std::string name = app::profileDisplayName(profile); !name.empty()) {
    SetAccountName(QString::fromStdString(name));
  }
  profile_ = profile;
  auto [configs, names] = api::ConfigItemsFromLinks(response.Data.Links);
  MergeServers(std::move(configs), lastConnectedID);
}

void Dashboard::SetProfile(std::optional<api::ProfileData> profile) {
  profile_ = std::move(profile);
  applyProfileTexts();
}

void Dashboard::applyProfileTexts() {
  if (!profile_) {
    trafficLabel_->SetText({});
    timeLabel_->SetText({});
    return;
  }
  trafficLabel_->SetText(QString::fromStdString(app::remainingTrafficText(*profile_)));
  timeLabel_->SetText(
      QString::fromStdString(app::remainingTimeText(*profile_, std::chrono::system_clock::now())));
}

std::vector<std::string> Dashboard::ApplyServers(std::vector<api::ConfigItem> configs,
                                                 std::string_view selectedID) {
  auto labels = selection_->Apply(std::move(configs), selectedID);
  renderSelector();
  return labels;
}

void Dashboard::MergeServers(std::vector<api::ConfigItem> fresh, std::string_view lastConnectedID) {
  selection_->Merge(std::move(fresh), lastConnectedID);
  renderSelector();
  applyProfileTexts();
}

bool Dashboard::SelectServer(std::string_view id) {
  if (!selection_->SelectByID(id)) {
    renderSelector();
    return false;
  }
  renderSelector();
  applyProfileTexts();
  emit serverChosen(QString::fromStdString(std::string(id)));
  return true;
}

void Dashboard::SetConnectionState(app::ConnState state) {
  selection_->SetState(state);
  OnState(state);
}

void Dashboard::ShowConnectionState() {
  // Removes nothing unless the state is idle.
  selection_->DiscardStaleConnected();
  renderSelector();
}

void Dashboard::SyncSelector() { renderSelector(); }

void Dashboard::Clear() {
  SetAccountName({});
  selection_->Clear();
  selection_->SetRestoreLastConnected();
  profile_.reset();
  applyProfileTexts();
  renderSelector();
}

// The drop-down shows the selection's view. Its own change signal is
// blocked meanwhile: Qt emits it synchronously, and the handler must only
// see the user's choices.
void Dashboard::renderSelector() {
  const app::SelectorView view = selection_->View();
  const QSignalBlocker blocker(selector_);
  bool same = selector_->count() == static_cast<int>(view.options.size());
  for (int i = 0; same && i < selector_->count(); ++i) {
    same = selector_->itemText(i) == QString::fromStdString(view.options[static_cast<std::size_t>(i)]);
  }
  if (!same) {
    QStringList options;
    options.reserve(static_cast<qsizetype>(view.options.size()));
    for (const std::string& option : view.options) options << QString::fromStdString(option);
    selector_->clear();
    selector_->addItems(options);
  }
  const int index = view.selected.empty()
                        ? -1
                        : selector_->findText(QString::fromStdString(view.selected),
                                              Qt::MatchFixedString | Qt::MatchCaseSensitive);
  selector_->setCurrentIndex(index);
  selector_->setEnabled(view.enabled);
}

void Dashboard::onSelectorIndexChanged(int index) {
  if (index < 0) return;
  const std::string label = selector_->itemText(index).toStdString();
  if (!selection_->SelectOption(label)) {
    renderSelector();  // back on the selected server
    return;
  }
  renderSelector();
  applyProfileTexts();
  emit serverChosen(QString::fromStdString(selection_->CurrentID()));
}

void Dashboard::SetLanguageButton(QWidget* button) {
  if (languageButton_ == button) return;
  delete languageButton_.data();
  languageButton_ = button;
  if (!button) return;
  button->setParent(languageCell_);
  languageCell_->layout()->addWidget(button);
  button->show();
}

app::SessionSnapshot Dashboard::Snapshot() const {
  app::SessionSnapshot snapshot;
  snapshot.displayName = accountName_.toStdString();
  app::SelectionSnapshot selection = selection_->Snapshot();
  snapshot.selectedID = selection.selectedID;
  snapshot.selectedName =
      selection.selected ? selection.selected->Name : selector_->currentText().toStdString();
  for (const api::ConfigItem& config : selection.configs) snapshot.links.push_back(config.Link);
  return snapshot;
}

// --- Connection ---

void Dashboard::buildControls() {
  powerBtn_ = new RingButton(mainColumn_);
  connect(powerBtn_, &RingButton::pressed, this, &Dashboard::onPowerPressed);

  statusLabel_ = new custom::FontLabel({}, i18n::TextAlign::Center, "IRANYEKAN-EXTRABOLD", mainColumn_);
  statusLabel_->setObjectName("status");
  statusLabel_->SetTextSize(kStatusTextSize);

  controlsRow_ = new QWidget(mainColumn_);
  controlsRow_->setObjectName("controlsRow");
  controlsBox_ = new QHBoxLayout(controlsRow_);
  controlsBox_->setContentsMargins(0, 0, 0, 0);
  controlsBox_->setSpacing(0);  // the gaps are widgets, hidden with the App VPN cell
  linkBtn_ = roundButton(iconOf("img/website.svg"), "website", linkCell_, controlsRow_);
  vpnBtn_ = roundButton({}, "mode", vpnCell_, controlsRow_);
  appVPNBtn_ = roundButton(iconOf("img/vpn-window.svg"), "appVPN", appVPNRowSlot_, controlsRow_);
  menuBtn_ = roundButton(iconOf("img/menu-inactive.svg"), "more", menuCell_, controlsRow_);
  linkGap_ = gap(controlsRow_);
  appVPNRowSpacer_ = gap(controlsRow_);
  menuGap_ = gap(controlsRow_);
  connect(linkBtn_, &custom::pressable::tapped, this, &Dashboard::websiteRequested);
  connect(vpnBtn_, &custom::pressable::tapped, this, &Dashboard::onModeTapped);
  connect(appVPNBtn_, &custom::pressable::tapped, this, &Dashboard::appVPNRequested);
  connect(menuBtn_, &custom::pressable::tapped, this, &Dashboard::ToggleSidePanel);
}

// Left to right: website, gap, mode, gap, App VPN, gap, more; mirrored for
// right-to-left.
void Dashboard::placeControls() {
  clearBox(controlsBox_);
  std::vector<QWidget*> order{linkCell_,      linkGap_, vpnCell_, appVPNRowSpacer_,
                              appVPNRowSlot_, menuGap_, menuCell_};
  if (i18n::isRightToLeft()) std::reverse(order.begin(), order.end());
  for (QWidget* widget : order) controlsBox_->addWidget(widget);
  controlsBox_->invalidate();
}

void Dashboard::applyStatus() {
  const connflow::StatusLook look = connflow::statusLook(shownState_);
  statusKey_ = look.key;
  QColor colour(look.r, look.g, look.b, look.a);
  if (shownState_ == app::ConnState::Idle && !leftIdleOnce_) colour.setAlpha(255);
  statusLabel_->SetColor(colour);
  statusLabel_->SetText(trText(statusKey_));
  powerBtn_->setAccessibleName(statusLabel_->Text());
}

void Dashboard::OnState(app::ConnState state) {
  shownState_ = state;
  if (state != app::ConnState::Idle) leftIdleOnce_ = true;
  applyStatus();
  ShowConnectionState();

  const bool busy = state == app::ConnState::Connecting || state == app::ConnState::Disconnecting;
  const connflow::StatusLook look = connflow::statusLook(state);
  powerBtn_->SetLook(busy                                 ? RingButton::Look::Busy
                     : state == app::ConnState::Connected ? RingButton::Look::Connected
                                                          : RingButton::Look::Idle,
                     QColor(look.r, look.g, look.b));
  // The state now speaks for the tap that started it.
  powerPending_ = false;
  updatePowerLock();

  const bool enabled = idle();
  vpnBtn_->setEnabled(enabled);
  appVPNBtn_->setEnabled(enabled);
  dnsFallback_->SetDisabled(!enabled);
  refreshDNSControls();
}

void Dashboard::OnStats(const traffic::TrafficStats& stats) { trafficPanel_->Update(stats); }

void Dashboard::OnStatsReset() { trafficPanel_->Reset(); }

void Dashboard::OnDialog(const connflow::Dialog& dialog) {
  powerPending_ = false;
  updatePowerLock();
  emit dialogRequested(dialog);
}

void Dashboard::PowerActionFinished() {
  powerPending_ = false;
  updatePowerLock();
}

void Dashboard::updatePowerLock() {
  powerBtn_->SetLocked(powerPending_ || shownState_ == app::ConnState::Connecting ||
                       shownState_ == app::ConnState::Disconnecting);
}

void Dashboard::onPowerPressed() {
  powerPending_ = true;
  updatePowerLock();
  emit powerPressed();
}

// --- Mode ---

void Dashboard::SetMode(engine::Mode mode) {
  mode_ = mode;
  applyModeLook();
}

void Dashboard::onModeTapped() {
  if (!idle()) return;
  SetMode(connsettings::nextMode(mode_));
  emit modeChanged(mode_);
}

void Dashboard::applyModeLook() {
  const connsettings::ModeIcon look = connsettings::modeIcon(mode_);
  QIcon icon = iconOf(look.asset);
  if (icon.isNull() && !look.fallback.empty()) icon = iconOf(look.fallback);
  vpnBtn_->SetIcon(icon);
  if (look.filled) {
    vpnBtn_->SetColors(kFilledBackground, kFilledHover, kRoundText);
  } else {
    vpnBtn_->SetColors(Qt::transparent, kRoundHover, kRoundText);
  }
  const bool appVPN = connsettings::showsAppVPNButton(mode_);
  appVPNRowSlot_->setVisible(appVPN);
  appVPNRowSpacer_->setVisible(appVPN);
  vpnBtn_->RefreshTooltip();
}

void Dashboard::applyTooltips() {
  linkBtn_->SetTooltip([] { return trText("tooltip.website"); });
  vpnBtn_->SetTooltip([this] { return trText(connsettings::modeTooltipKey(mode_)); });
  appVPNBtn_->SetTooltip([] { return trText("tooltip.selectApp"); });
  menuBtn_->SetTooltip([] { return trText("tooltip.more"); });
  for (custom::CustomIconButton* button : {linkBtn_, vpnBtn_, appVPNBtn_, menuBtn_}) button->RefreshTooltip();
}

void Dashboard::SetTooltipHost(QWidget* host) {
  for (custom::CustomIconButton* button : {linkBtn_, vpnBtn_, appVPNBtn_, menuBtn_})
    button->SetTooltipHost(host);
  dnsAuto_->SetTooltipHost(host);
}

// --- Side panel ---

void Dashboard::buildSidePanel() {
  sidePanel_ = new TintedPanel(this);
  sidePanel_->setObjectName("sidePanel");
  const int padding = static_cast<int>(custom::ThemeSize("padding"));
  auto* column = new QVBoxLayout(sidePanel_);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(padding);
  // At least 280 wide, and as wide as the traffic cell needs.
  column->addSpacerItem(new QSpacerItem(kSidePanelMinWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  statusSlot_ = new QVBoxLayout();
  statusSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(statusSlot_, 1);

  trafficBox_ = new QWidget(sidePanel_);
  trafficBox_->setObjectName("trafficBox");
  trafficBox_->setFixedSize(trafficpanel::kPanelBoxSize);
  auto* trafficCell = new QVBoxLayout(trafficBox_);
  trafficCell->setContentsMargins(0, 0, 0, 0);
  trafficPanel_ = new trafficpanel::TrafficPanel(trafficBox_);
  trafficCell->addWidget(trafficPanel_);
  column->addWidget(trafficBox_, 0, Qt::AlignHCenter);

  dnsSection_ = buildDNSSection();
  column->addWidget(dnsSection_);
  sidePanel_->hide();
}

void Dashboard::SetStatusPanel(QWidget* panel) {
  if (statusPanel_ == panel) return;
  delete statusPanel_.data();
  statusPanel_ = panel;
  if (!panel) return;
  panel->setParent(sidePanel_);
  statusSlot_->addWidget(panel);
  panel->show();
}

QSize Dashboard::WindowSizeFor(bool open) {
  if (!open) return {kMainColumnMinWidth, kWindowHeight};
  const bool wasVisible = sidePanel_->isVisibleTo(this);
  sidePanel_->setVisible(true);
  layout()->activate();
  const QSize needed = minimumSizeHint();
  sidePanel_->setVisible(wasVisible);
  // The height stays: the status list gives up room and scrolls.
  return {std::max(kOpenPanelMinWidth, needed.width()), kWindowHeight};
}

void Dashboard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!sidePanelOpen_ || event->spontaneous()) return;
  const QSize size = WindowSizeFor(true);
  emit windowSizeRequested(size.width(), size.height());
}

void Dashboard::SetSidePanelOpen(bool open) {
  sidePanelOpen_ = open;
  const QSize size = WindowSizeFor(open);
  // The main column keeps its width; the panel takes the rest.
  mainColumn_->setMaximumWidth(open ? kMainColumnMinWidth : QWIDGETSIZE_MAX);
  sidePanel_->setVisible(open);
  menuBtn_->SetIcon(iconOf(open ? "img/menu-active.svg" : "img/menu-inactive.svg"));
  layout()->activate();
  emit sidePanelToggled(open);
  emit windowSizeRequested(size.width(), size.height());
}

// --- DNS ---

QWidget* Dashboard::buildDNSSection() {
  auto* section = new QWidget(sidePanel_);
  section->setObjectName("dnsSection");
  const int padding = static_cast<int>(custom::ThemeSize("padding"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(padding);

  dnsTitle_ = new custom::FontLabel({}, i18n::textAlignForLanguage(), "IRANYEKAN-BLACK", section);
  dnsTitle_->setObjectName("dnsTitle");
  dnsAuto_ = new custom::TogglePill(
      storedAuto_, [this](bool on) { setDNSMode(on); }, section);
  dnsAuto_->setObjectName("dnsAuto");
  dnsAuto_->SetTexts({}, {});
  dnsAuto_->SetPillSize(kDNSSwitchSize);
  dnsAuto_->setFixedSize(kDNSSwitchSize);
  dnsAuto_->SetTooltip([this] {
    return QString::fromStdString(
        i18n::FormatBidi(i18n::Tr(dnsAuto_->Checked() ? "tooltip.dns.auto" : "tooltip.dns.custom")));
  });
  dnsHeader_ = new QHBoxLayout();
  dnsHeader_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(dnsHeader_);

  dnsEntry_ = new QLineEdit(section);
  dnsEntry_->setObjectName("dnsEntry");
  connect(dnsEntry_, &QLineEdit::textChanged, this, [this] { refreshDNSValidation(); });
  // textEdited: the user's edits only, not the page's own.
  connect(dnsEntry_, &QLineEdit::textEdited, this, &Dashboard::onDNSEdited);
  column->addWidget(dnsEntry_);

  dnsValidation_ = new QLabel(section);
  dnsValidation_->setObjectName("dnsValidation");
  dnsValidation_->setWordWrap(true);
  QPalette palette = dnsValidation_->palette();
  palette.setColor(QPalette::WindowText, custom::ThemeColor("error"));
  dnsValidation_->setPalette(palette);
  column->addWidget(dnsValidation_);

  dnsFallback_ = new custom::TogglePill(
      true, [this](bool on) { onFallbackChanged(on); }, section);
  dnsFallback_->setObjectName("dnsFallback");
  dnsFallback_->SetBackgrounds(kFallbackOn, kFallbackOff);
  dnsFallback_->SetTextColors(Qt::white, Qt::white);
  dnsFallback_->SetPillSize(kFallbackSwitchSize);
  dnsFallback_->setFixedSize(kFallbackSwitchSize);
  dnsFallbackRow_ = new QHBoxLayout();
  dnsFallbackRow_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(dnsFallbackRow_);

  applyDNSModeVisuals(storedAuto_);
  return section;
}

// Right-to-left: the switch, a spacer, the title; otherwise the title, a
// spacer, the switch. The fallback switch sits on the reading side.
void Dashboard::placeDNSRows() {
  const bool rtl = i18n::isRightToLeft();
  clearBox(dnsHeader_);
  if (rtl) {
    dnsHeader_->addWidget(dnsAuto_, 0, Qt::AlignVCenter);
    dnsHeader_->addStretch(1);
    dnsHeader_->addWidget(dnsTitle_);
  } else {
    dnsHeader_->addWidget(dnsTitle_);
    dnsHeader_->addStretch(1);
    dnsHeader_->addWidget(dnsAuto_, 0, Qt::AlignVCenter);
  }
  clearBox(dnsFallbackRow_);
  if (rtl) dnsFallbackRow_->addStretch(1);
  dnsFallbackRow_->addWidget(dnsFallback_);
  if (!rtl) dnsFallbackRow_->addStretch(1);
  dnsEntry_->setAlignment(i18nqt::qtAlignForLanguage() | Qt::AlignVCenter);
}

void Dashboard::SetStoredDNS(bool automatic, const QString& customList) {
  storedAuto_ = automatic;
  storedCustom_ = customList.isEmpty() ? std::nullopt : std::optional<std::string>(customList.toStdString());
  if (idle()) {
    dnsAuto_->SetCheckedSilent(automatic);
    applyDNSModeVisuals(automatic);
  }
  refreshDNSControls();
}

QString Dashboard::StoredCustomDNS() const {
  return QString::fromStdString(connsettings::customDNSListOrDefault(storedCustom_));
}

void Dashboard::SetDNSFallback(bool on) { dnsFallback_->SetCheckedSilent(on); }

void Dashboard::onFallbackChanged(bool on) {
  if (!idle()) {
    dnsFallback_->SetCheckedSilent(!on);
    return;
  }
  emit fallbackChanged(on);
}

// The title and the entry for a mode. In custom mode the stored list is
// shown as the user typed it, when the entry or the last stored edit says
// it.
void Dashboard::applyDNSModeVisuals(bool automatic) {
  dnsTitle_->SetText(QString::fromStdString(connsettings::dnsModeTitle(automatic)));
  const std::string text = connsettings::dnsEntryText(automatic, storedCustom_);
  if (!automatic) {
    if (connsettings::storedCustomDNS(dnsEntry_->text().toStdString()) == text) return;
    if (connsettings::storedCustomDNS(typedCustom_.toStdString()) == text) {
      dnsEntry_->setText(typedCustom_);
      return;
    }
  }
  dnsEntry_->setText(QString::fromStdString(text));
}

void Dashboard::refreshDNSControls() {
  const connsettings::DNSControls c = connsettings::dnsControlsFor({.idle = idle(),
                                                                    .storedAuto = storedAuto_,
                                                                    .switchAuto = dnsAuto_->Checked(),
                                                                    .wasLocked = dnsLocked_});
  dnsLocked_ = c.locked;
  if (dnsAuto_->Checked() != c.switchAuto) dnsAuto_->SetCheckedSilent(c.switchAuto);
  dnsAuto_->SetDisabled(!c.switchEnabled);
  if (c.reapplyVisuals) applyDNSModeVisuals(c.visualsAuto);
  dnsEntry_->setEnabled(c.entryEnabled);
  refreshDNSValidation();
}

void Dashboard::setDNSMode(bool automatic) {
  if (!idle()) {
    // Undone at once: while locked the stored choice is the truth.
    dnsAuto_->SetCheckedSilent(storedAuto_);
    return refreshDNSControls();
  }
  storedAuto_ = automatic;
  applyDNSModeVisuals(automatic);
  refreshDNSControls();
  dnsAuto_->RefreshTooltip();
  emit dnsChanged(automatic, StoredCustomDNS());
}

void Dashboard::onDNSEdited(const QString& text) {
  if (!idle()) return applyDNSModeVisuals(dnsAuto_->Checked());
  if (dnsAuto_->Checked()) return;
  if (auto canonical = connsettings::storedCustomDNS(text.toStdString());
      canonical && canonical != storedCustom_) {
    storedCustom_ = *canonical;
    typedCustom_ = text;
    emit dnsChanged(false, QString::fromStdString(*canonical));
  }
  refreshDNSValidation();
}

// The entry's validity shows in both modes; the message in custom mode only.
void Dashboard::refreshDNSValidation() {
  const std::string text = dnsEntry_->text().toStdString();
  const bool valid = connsettings::dnsEntryValidator(text).has_value();
  if (dnsEntry_->property("invalid").toBool() == valid) {
    dnsEntry_->setProperty("invalid", !valid);
    dnsEntry_->setStyleSheet(
        valid
            ? QString()
            : QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(custom::ThemeColor("error").name()));
  }
  const QString message =
      QString::fromStdString(connsettings::dnsValidationMessage(dnsAuto_->Checked(), text));
  dnsValidation_->setText(message);
  // No room is kept for a message that is not there.
  dnsValidation_->setVisible(!message.isEmpty());
}

}  // namespace korvane::pages
