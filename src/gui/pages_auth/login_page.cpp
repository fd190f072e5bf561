#include "gui/pages_auth/login_page.hpp"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/custom/button.hpp"
#include "gui/custom/fonts.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/theme.hpp"
#include "gui/i18n_qt/direction.hpp"

namespace korvane::pages {

LoginPage::LoginPage(AuthService service, Actions actions, const QPixmap& logo, QWidget* parent)
    : QWidget(parent),
      service_(std::move(service)),
      actions_(std::move(actions)),
      loginLbl_(newTitle(this)),
      newAccountLbl_(new QLabel(this)),
      appLogo_(newLogo(this, logo)),
      usernameEntry_(newEntry(this, false)),
      passwordEntry_(newEntry(this, true)),
      loginBtn_(newGreenButton(this)),
      createAccountBtn_(newBlueButton(this)),
      languageBtn_(buildLanguageButton([this](const std::string& code) {
        if (actions_.language) actions_.language(code);
      })),
      status_(this),
      separator_(newSeparator(this)) {
  setObjectName("loginPage");
  languageBtn_->setParent(this);
  usernameEntry_->setObjectName("usernameEntry");
  passwordEntry_->setObjectName("passwordEntry");
  loginBtn_->setObjectName("loginButton");
  createAccountBtn_->setObjectName("createAccountButton");

  QFont hintFont = custom::FontResource("IRANYEKAN").value_or(custom::ThemeFont());
  hintFont.setPixelSize(14);
  newAccountLbl_->setFont(hintFont);
  newAccountLbl_->setAlignment(Qt::AlignCenter);
  newAccountLbl_->setWordWrap(true);
  newAccountLbl_->setStyleSheet("color: rgba(230, 232, 236, 255);");

  setTabOrder(usernameEntry_, passwordEntry_);
  connect(usernameEntry_, &QLineEdit::returnPressed, this, [this] { doLogin(); });
  connect(passwordEntry_, &QLineEdit::returnPressed, this, [this] { doLogin(); });
  connect(passwordEntry_, &QLineEdit::textEdited, this, [this] { onPasswordEdited(); });
  // The buttons emit tapped on the UI thread after their press delay.
  connect(loginBtn_, &custom::pressable::tapped, this, [this] { doLogin(); });
  connect(createAccountBtn_, &custom::pressable::tapped, this, [this] {
    if (actions_.createAccount) actions_.createAccount();
  });

  Relayout();
  applyLoginTranslations();
}

void LoginPage::Relayout() {
  QVBoxLayout* box = resetPageLayout(this);
  QHBoxLayout* languageRow = i18nqt::alignTrailingBox(languageBtn_);
  box->addLayout(languageRow);
  box->addStretch(1);
  box->addWidget(appLogo_, 0, Qt::AlignHCenter);
  box->addWidget(loginLbl_);
  box->addStretch(1);
  box->addWidget(usernameEntry_);
  box->addWidget(passwordEntry_);
  box->addWidget(separator_);
  box->addWidget(loginBtn_);
  box->addWidget(status_.Label());
  box->addStretch(1);
  box->addWidget(newAccountLbl_);
  box->addWidget(createAccountBtn_);
  status_.Retranslate();
}

void LoginPage::applyLoginTranslations() {
  loginLbl_->setText(trText("ui.login.title"));
  newAccountLbl_->setText(trText("ui.login.clickOnAccountCreation"));
  setEntryLabel(usernameEntry_, "ui.login.username.placeholder");
  setEntryLabel(passwordEntry_, "ui.login.password.placeholder");
  loginBtn_->SetText(trText("ui.login.button"));
  createAccountBtn_->SetText(trText("ui.login.createAccount"));
  languageBtn_->RefreshTooltip();
  status_.Retranslate();
}

void LoginPage::ClearPassword() { passwordEntry_->clear(); }

void LoginPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page opens ready to type the user name.
  QTimer::singleShot(0, usernameEntry_, [entry = usernameEntry_] {
    if (!entry->hasFocus() && entry->isVisible()) entry->setFocus(Qt::OtherFocusReason);
  });
}

void LoginPage::onPasswordEdited() {
  if (auto failure = app::passwordRule(passwordEntry_->text().toStdString())) {
    status_.Show(*failure, app::StatusTone::Initial);
  }
}

void LoginPage::doLogin() {
  if (request_.Busy()) return;
  const std::string username = usernameEntry_->text().toStdString();
  const std::string password = passwordEntry_->text().toStdString();
  if (auto failure = app::loginFormCheck(username, password)) {
    status_.Show(*failure, app::StatusTone::Initial);
    return;
  }
  if (!request_.TryBegin()) return;
  loginBtn_->Disable();
  status_.Show(app::kLoginSigningKey, app::StatusTone::Running);
  const bool sent = service_.Run<api::LoginResponse>(
      this, app::kLoginTimeout,
      [username, password](const api::Client& client, const base::Context& ctx) {
        return client.Login(ctx, username, password);
      },
      [this](base::Result<api::LoginResponse> result) { finishLogin(std::move(result)); });
  if (!sent) {
    request_.End();
    loginBtn_->Enable();
    status_.Clear();
  }
}

void LoginPage::finishLogin(base::Result<api::LoginResponse> result) {
  request_.End();
  loginBtn_->Enable();
  if (!result) {
    status_.Show(app::loginFailureKey(result.error()), app::StatusTone::Failed);
    return;
  }
  // Nobody at the machine can sign in again as this user afterwards.
  ClearPassword();
  status_.Show(app::kLoginSuccessKey, app::StatusTone::Succeeded);
  if (actions_.signedIn) actions_.signedIn(*result);
  status_.Clear();
}

}  // namespace korvane::pages
