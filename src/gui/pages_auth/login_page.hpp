// The sign-in page: user name, password, the sign-in button with its status
// line, and the way to the sign-up page.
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
class LoginPage : public QWidget {
 public:
  struct Actions {
    // A successful sign-in: the controller stores the session and fades on.
    std::function<void(const api::LoginResponse&)> signedIn;
    std::function<void()> createAccount;
    LanguageAction language;
  };

  LoginPage(AuthService service, Actions actions, const QPixmap& logo, QWidget* parent = nullptr);

  // Checks the form and sends one sign-in; a second call while one runs, or
  // with a form that fails its check, sends nothing.
  void doLogin();
  // Lays the page out again for the current language's direction, keeping
  // the same widgets (and so what was typed and where the focus is).
  void Relayout();
  // Re-sets every text in the current language.
  void applyLoginTranslations();
  void ClearPassword();
  bool Busy() const { return request_.Busy(); }

  QLineEdit* UsernameEntry() const { return usernameEntry_; }
  QLineEdit* PasswordEntry() const { return passwordEntry_; }
  custom::Button* LoginButton() const { return loginBtn_; }
  custom::Button* CreateAccountButton() const { return createAccountBtn_; }
  custom::CustomIconButton* LanguageButton() const { return languageBtn_; }
  QLabel* StatusLabel() const { return status_.Label(); }
  const StatusLine& Status() const { return status_; }
  QLabel* Title() const { return loginLbl_; }
  QLabel* Hint() const { return newAccountLbl_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void finishLogin(base::Result<api::LoginResponse> result);
  void onPasswordEdited();

  AuthService service_;
  Actions actions_;
  app::SingleRequest request_;
  QLabel* loginLbl_;
  QLabel* newAccountLbl_;
  QLabel* appLogo_;
  QLineEdit* usernameEntry_;
  QLineEdit* passwordEntry_;
  custom::Button* loginBtn_;
  custom::Button* createAccountBtn_;
  custom::CustomIconButton* languageBtn_;
  StatusLine status_;
  QWidget* separator_;
};

}  // namespace korvane::pages
