// The dashboard page as the composition sees it: the account name, the
// server drop-down, the remaining traffic and time, and the log-out and
// subscription buttons, with the language button in the top row.
#pragma once

#include <functional>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "gui/app/server_selection.hpp"
#include "gui/pages_auth/language_button.hpp"

class QComboBox;
class QLabel;

namespace korvane::custom {
class CustomIconButton;
}

namespace korvane::client {

// UI thread only.
class Dashboard : public QWidget {
 public:
  struct Actions {
    std::function<void()> logout;
    std::function<void()> subscription;
    std::function<void(const QString& label)> serverChosen;  // the user picked a drop-down entry
    pages::LanguageAction language;
  };
  Dashboard(Actions actions, const QPixmap& logo, QWidget* parent = nullptr);

  void SetAccountName(const QString& name);  // "-" when empty
  QString AccountName() const;               // empty while it shows "-"
  void SetRemaining(const QString& traffic, const QString& time);
  // Renders the selection with the drop-down's signals blocked.
  void ShowServers(const app::SelectorView& view);
  void Relayout();
  void applyTranslations();

  QComboBox* ServerSelector() const { return configSelector_; }
  QLabel* AccountLabel() const { return usernameLabel_; }
  QLabel* TrafficLabel() const { return availableTraffic_; }
  QLabel* TimeLabel() const { return expireDate_; }
  QWidget* LogoutButton() const;
  custom::CustomIconButton* LanguageButton() const { return languageBtn_; }

 private:
  Actions actions_;
  QLabel* appLogo_;
  QLabel* usernameTitle_;
  QLabel* usernameLabel_;
  QComboBox* configSelector_;
  QLabel* trafficTitle_;
  QLabel* availableTraffic_;
  QLabel* timeTitle_;
  QLabel* expireDate_;
  custom::CustomIconButton* logoutBtn_;
  custom::CustomIconButton* buySubBtn_;
  custom::CustomIconButton* languageBtn_;
  QWidget* accountCell_ = nullptr;
  QWidget* trafficCell_ = nullptr;
  QWidget* timeCell_ = nullptr;
  QWidget* separator_ = nullptr;
};

}  // namespace korvane::client
