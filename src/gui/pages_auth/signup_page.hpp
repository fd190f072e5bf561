// The sign-up page: user name, password and its repeat, each checked as it
// is typed, the sign-up button with its status line, and the way back to the
// sign-in page.
#pragma once

#include <functional>

#include <QPixmap>
#include <QWidget>

#include "api/records.hpp"
#include "gui/app/auth_forms.hpp"
#include "gui/pages_auth/auth_service.hpp"
#include "gui/pages_auth/language_button.hpp"
#include "gui/pages_auth/page_parts.hpp"

class QLabel;
class QLineEdit;

namespace korvane::custom {
class Button;
class CustomIconButton;
}  // namespace korvane::custom

namespace korvane::pages {

// UI thread only.
class SignupPage : public QWidget {
 public:
  struct Actions {
    // A successful sign-up: the controller stores the session and fades on.
    std::function<void(const api::SignupResponse&)> signedUp;
    std::function<void()> backToLogin;
    LanguageAction language;
  };

  SignupPage(AuthService service, Actions actions, const QPixmap& logo, QWidget* parent = nullptr);

  // Sends one sign-up when all three entries pass; otherwise only marks them.
  void doSignup();
  void Relayout();
  void applySignupTranslations();
  void ClearPasswords();
  bool Busy() const { return request_.Busy(); }

  QLineEdit* UsernameEntry() const { return usernameEntry_; }
  QLineEdit* PasswordEntry() const { return passwordEntry_; }
  QLineEdit* RepeatPasswordEntry() const { return repeatPasswordEntry_; }
  custom::Button* SignupButton() const { return createAccountBtn_; }
  custom::Button* BackToLoginButton() const { return loginBtn_; }
  custom::CustomIconButton* LanguageButton() const { return languageBtn_; }
  QLabel* StatusLabel() const { return status_.Label(); }
  const StatusLine& Status() const { return status_; }
  QLabel* Title() const { return createLbl_; }

 private:
  // Checks all three entries, marks each one's state and enables the button
  // only when all pass (and no request runs).
  app::SignupCheck validate();
  void finishSignup(base::Result<api::SignupResponse> result);

  AuthService service_;
  Actions actions_;
  app::SingleRequest request_;
  QLabel* createLbl_;
  QLabel* appLogo_;
  QLineEdit* usernameEntry_;
  QLineEdit* passwordEntry_;
  QLineEdit* repeatPasswordEntry_;
  custom::Button* createAccountBtn_;
  custom::Button* loginBtn_;
  custom::CustomIconButton* languageBtn_;
  StatusLine status_;
  QWidget* separator_;
};

}  // namespace korvane::pages
