#include "gui/pages_dashboard/dashboard.hpp"

#include <initializer_list>
#include <utility>

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "assets/assets.hpp"
#include "base/log.hpp"
#include "gui/app/profile.hpp"
#include "gui/custom/fancy_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"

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
  buildLayout();
  RetranslateUi();
  renderSelector();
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
  pageRow_->addWidget(mainColumn_);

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
  centre->addLayout(powerBox_);
  centre->addStretch(1);
  controlsBox_ = new QVBoxLayout();
  centre->addLayout(controlsBox_);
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
  ShowConnectionState();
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

}  // namespace korvane::pages
