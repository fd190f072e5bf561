#include "gui/pages_auth/signup_page.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/custom/button.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/i18n_qt/direction.hpp"

namespace korvane::pages {

namespace {

// The entry's own valid or invalid state: a red frame and the rule's text as
// its tooltip. An empty entry the user has not typed in yet is not marked.
void markEntry(QLineEdit* entry, const app::FormFailure& failure) {
  const bool invalid = failure.has_value() && !entry->text().isEmpty();
  if (entry->property("invalid").toBool() != invalid) {
    entry->setProperty("invalid", invalid);
    entry->style()->unpolish(entry);
    entry->style()->polish(entry);
  }
  const QString why = invalid ? trText(*failure) : QString();
  entry->setToolTip(why);
  entry->setAccessibleDescription(why);
}

}  // namespace

SignupPage::SignupPage(AuthService service, Actions actions, const QPixmap& logo, QWidget* parent)
    : QWidget(parent),
      service_(std::move(service)),
      actions_(std::move(actions)),
      createLbl_(newTitle(this)),
      appLogo_(newLogo(this, logo)),
      usernameEntry_(newEntry(this, false)),
      passwordEntry_(newEntry(this, true)),
      repeatPasswordEntry_(newEntry(this, true)),
      createAccountBtn_(newBlueButton(this)),
      loginBtn_(newGreenButton(this)),
      languageBtn_(buildLanguageButton([this](const std::string& code) {
        if (actions_.language) actions_.language(code);
      })),
      status_(this),
      separator_(newSeparator(this)) {
  setObjectName("signupPage");
  languageBtn_->setParent(this);
  usernameEntry_->setObjectName("signupUsernameEntry");
  passwordEntry_->setObjectName("signupPasswordEntry");
  repeatPasswordEntry_->setObjectName("signupRepeatPasswordEntry");
  createAccountBtn_->setObjectName("signupButton");
  loginBtn_->setObjectName("backToLoginButton");
  setStyleSheet("QLineEdit[invalid=\"true\"] { border: 1px solid rgba(255, 100, 100, 255); }");

  setTabOrder(usernameEntry_, passwordEntry_);
  setTabOrder(passwordEntry_, repeatPasswordEntry_);
  for (QLineEdit* entry : {usernameEntry_, passwordEntry_, repeatPasswordEntry_}) {
    connect(entry, &QLineEdit::textChanged, this, [this] {
      if (validate().Passes()) status_.Clear();
    });
    connect(entry, &QLineEdit::returnPressed, this, [this] { doSignup(); });
  }
  connect(createAccountBtn_, &custom::pressable::tapped, this, [this] { doSignup(); });
  connect(loginBtn_, &custom::pressable::tapped, this, [this] {
    if (actions_.backToLogin) actions_.backToLogin();
  });

  Relayout();
  applySignupTranslations();
  validate();
}

void SignupPage::Relayout() {
  QVBoxLayout* box = resetPageLayout(this);
  box->addLayout(i18nqt::alignTrailingBox(languageBtn_));
  box->addStretch(1);
  box->addWidget(appLogo_, 0, Qt::AlignHCenter);
  box->addWidget(createLbl_);
  box->addStretch(1);
  box->addWidget(usernameEntry_);
  box->addWidget(passwordEntry_);
  box->addWidget(repeatPasswordEntry_);
  box->addWidget(separator_);
  box->addWidget(createAccountBtn_);
  box->addWidget(status_.Label());
  box->addStretch(1);
  box->addWidget(loginBtn_);
  status_.Retranslate();
}

void SignupPage::applySignupTranslations() {
  createLbl_->setText(trText("ui.signup.title"));
  setEntryLabel(usernameEntry_, "ui.signup.username.placeholder");
  setEntryLabel(passwordEntry_, "ui.signup.password.placeholder");
  setEntryLabel(repeatPasswordEntry_, "ui.signup.password.repeat.placeholder");
  createAccountBtn_->SetText(trText("ui.signup.button"));
  loginBtn_->SetText(trText("ui.signup.login"));
  languageBtn_->RefreshTooltip();
  validate();  // the entries' texts of their rules
  status_.Retranslate();
}

void SignupPage::ClearPasswords() {
  passwordEntry_->clear();
  repeatPasswordEntry_->clear();
}

app::SignupCheck SignupPage::validate() {
  const app::SignupCheck check =
      app::signupFormCheck(usernameEntry_->text().toStdString(), passwordEntry_->text().toStdString(),
                           repeatPasswordEntry_->text().toStdString());
  markEntry(usernameEntry_, check.username);
  markEntry(passwordEntry_, check.password);
  markEntry(repeatPasswordEntry_, check.repeat);
  if (check.Passes() && !request_.Busy()) {
    createAccountBtn_->Enable();
  } else {
    createAccountBtn_->Disable();
  }
  status_.Label()->update();
  return check;
}

void SignupPage::doSignup() {
  if (request_.Busy()) return;
  if (!validate().Passes()) return;
  if (!request_.TryBegin()) return;
  createAccountBtn_->Disable();
  status_.Show(app::kSignupSigningKey, app::StatusTone::Running);
  const std::string username = usernameEntry_->text().toStdString();
  const std::string password = passwordEntry_->text().toStdString();
  const bool sent = service_.Run<api::SignupResponse>(
      this, app::kSignupTimeout,
      [username, password](const api::Client& client, const base::Context& ctx) {
        return client.Signup(ctx, username, password);
      },
      [this](base::Result<api::SignupResponse> result) { finishSignup(std::move(result)); });
  if (!sent) {
    request_.End();
    status_.Clear();
    validate();
  }
}

void SignupPage::finishSignup(base::Result<api::SignupResponse> result) {
  request_.End();
  if (!result) {
    status_.Show(app::signupFailureKey(result.error()), app::StatusTone::Failed);
    validate();
    return;
  }
  status_.Show(app::kSignupSuccessKey, app::StatusTone::Succeeded);
  // Emptied before the check runs again, which then keeps the button off
  // until the user types a password anew.
  ClearPasswords();
  if (actions_.signedUp) actions_.signedUp(*result);
  validate();
}

}  // namespace korvane::pages
