#include "gui/client/dashboard.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "assets/assets.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/pages_auth/page_parts.hpp"

namespace korvane::client {

namespace {

QLabel* titledValue(QWidget* parent, QLabel** title) {
  *title = new QLabel(parent);
  QFont thin = custom::FontResource("IRANYEKAN-THIN").value_or(custom::ThemeFont());
  thin.setPixelSize(13);
  (*title)->setFont(thin);
  (*title)->setAlignment(Qt::AlignCenter);
  (*title)->setStyleSheet("color: rgba(255, 255, 255, 200);");
  auto* value = new QLabel("-", parent);
  QFont bold = custom::FontResource("IRANYEKAN-BOLD").value_or(custom::ThemeFont({.bold = true}));
  bold.setPixelSize(15);
  value->setFont(bold);
  value->setAlignment(Qt::AlignCenter);
  value->setStyleSheet("color: rgba(230, 230, 230, 255);");
  return value;
}

custom::CustomIconButton* footerButton(const char* icon, QColor text, std::function<void()> action) {
  QIcon image;
  if (auto data = assets::GetAsset(icon)) image = custom::IconFromData(*data);
  auto* button = new custom::CustomIconButton(QString(), image, std::move(action));
  button->SetColors(QColor(14, 16, 18, 255), QColor(24, 26, 28, 255), text);
  return button;
}

QWidget* cell(QWidget* parent, QLabel* title, QLabel* value) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(title);
  column->addWidget(value);
  return box;
}

}  // namespace

Dashboard::Dashboard(Actions actions, const QPixmap& logo, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      appLogo_(new QLabel(this)),
      usernameLabel_(titledValue(this, &usernameTitle_)),
      configSelector_(new QComboBox(this)),
      availableTraffic_(titledValue(this, &trafficTitle_)),
      expireDate_(titledValue(this, &timeTitle_)),
      logoutBtn_(footerButton("img/ExitBtnSVG.svg", QColor(255, 55, 50, 255),
                              [this] {
                                if (actions_.logout) actions_.logout();
                              })),
      buySubBtn_(footerButton("img/AddBtnSVG.svg", QColor(64, 249, 155, 255),
                              [this] {
                                if (actions_.subscription) actions_.subscription();
                              })),
      languageBtn_(pages::buildLanguageButton([this](const std::string& code) {
        if (actions_.language) actions_.language(code);
      })) {
  setObjectName("dashboardPage");
  setAutoFillBackground(true);
  setStyleSheet("#dashboardPage { background: rgba(16, 18, 20, 255); }");
  for (QWidget* w : std::initializer_list<QWidget*>{logoutBtn_, buySubBtn_, languageBtn_}) w->setParent(this);
  logoutBtn_->setObjectName("logoutButton");
  usernameLabel_->setObjectName("accountLabel");
  configSelector_->setObjectName("configSelector");
  appLogo_->setMinimumSize(100, 55);
  appLogo_->setAlignment(Qt::AlignCenter);
  if (!logo.isNull())
    appLogo_->setPixmap(logo.scaled(100, 55, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  accountCell_ = cell(this, usernameTitle_, usernameLabel_);
  // A long e-mail address must not push the logo out of the middle.
  accountCell_->setMaximumWidth(88);
  usernameLabel_->setWordWrap(true);
  trafficCell_ = cell(this, trafficTitle_, availableTraffic_);
  timeCell_ = cell(this, timeTitle_, expireDate_);
  separator_ = pages::newSeparator(this);
  connect(configSelector_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (actions_.serverChosen && !text.isEmpty()) actions_.serverChosen(text);
  });
  Relayout();
  applyTranslations();
}

QWidget* Dashboard::LogoutButton() const { return logoutBtn_; }

void Dashboard::SetAccountName(const QString& name) { usernameLabel_->setText(name.isEmpty() ? "-" : name); }

QString Dashboard::AccountName() const {
  return usernameLabel_->text() == "-" ? QString() : usernameLabel_->text();
}

void Dashboard::SetRemaining(const QString& traffic, const QString& time) {
  availableTraffic_->setText(traffic);
  expireDate_->setText(time);
}

void Dashboard::ShowServers(const app::SelectorView& view) {
  // A programmatic change is not the user's choice.
  const QSignalBlocker blocker(configSelector_);
  configSelector_->clear();
  for (const std::string& option : view.options) configSelector_->addItem(QString::fromStdString(option));
  configSelector_->setCurrentIndex(
      view.selected.empty() ? -1 : configSelector_->findText(QString::fromStdString(view.selected)));
  configSelector_->setEnabled(view.enabled);
}

void Dashboard::Relayout() {
  delete layout();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);

  auto* top = new QGridLayout();
  for (int i = 0; i < 3; ++i) {
    top->setColumnStretch(i, 1);
    top->setColumnMinimumWidth(i, 80);
  }
  const bool rtl = i18n::isRightToLeft();
  top->addWidget(accountCell_, 0, rtl ? 0 : 2, Qt::AlignCenter);
  top->addWidget(appLogo_, 0, 1, Qt::AlignCenter);
  top->addWidget(languageBtn_, 0, rtl ? 2 : 0, Qt::AlignCenter);
  column->addLayout(top);
  column->addWidget(separator_);
  column->addWidget(configSelector_);
  column->addStretch(1);

  auto* remaining = new QGridLayout();
  remaining->setColumnStretch(0, 1);
  remaining->setColumnStretch(1, 1);
  QWidget* traffic = trafficCell_;
  QWidget* time = timeCell_;
  remaining->addWidget(rtl ? traffic : time, 0, 0);
  remaining->addWidget(rtl ? time : traffic, 0, 1);
  remaining->addWidget(rtl ? static_cast<QWidget*>(logoutBtn_) : buySubBtn_, 1, 0);
  remaining->addWidget(rtl ? static_cast<QWidget*>(buySubBtn_) : logoutBtn_, 1, 1);
  column->addLayout(remaining);
}

void Dashboard::applyTranslations() {
  usernameTitle_->setText(pages::trText("ui.username"));
  trafficTitle_->setText(pages::trText("ui.remainingTraffic"));
  timeTitle_->setText(pages::trText("ui.remainingTime"));
  logoutBtn_->SetText(pages::trText("ui.logout"));
  buySubBtn_->SetText(pages::trText("ui.buy"));
  configSelector_->setPlaceholderText(pages::trText("ui.select.placeholder"));
  languageBtn_->RefreshTooltip();
}

}  // namespace korvane::client
