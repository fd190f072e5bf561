// The App VPN manager window against the real preference file, the real ps
// and small stand-in ps scripts, on the offscreen platform.
#include "gui/appvpn_window/appvpn_window.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include "base/tasks.hpp"
#include "base/text.hpp"
#include "gui/app/preferences.hpp"
#include "gui/custom/button.hpp"
#include "support/i18n_language.hpp"
#include "support/temp_dir.hpp"
#include "utils/command.hpp"

namespace korvane::appvpnwindow {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
constexpr int kWaitMs = 30000;  // against hangs only

QString qs(const std::string& s) { return QString::fromStdString(s); }

class Hides : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) ++count;
    return false;
  }
};

class AppVPNWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    window_.reset();
    tasks_->Close();
  }

  void build(applist::CommandRunner run = {}) {
    store_ = AppListStore::New(
        prefs_,
        [this](const Strings& apps) {
          std::lock_guard lock(mu_);
          applied_.push_back(apps);
        },
        tasks_);
    window_ = std::make_unique<AppVPNWindow>(store_, tasks_, std::move(run));
  }

  Strings lastApplied() {
    std::lock_guard lock(mu_);
    return applied_.empty() ? Strings{"<none>"} : applied_.back();
  }

  bool settled() const { return window_->isVisible() && !window_->Animating(); }
  void open() {
    window_->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }, kWaitMs));
    // The fade is over: nothing dark is left over the content.
    EXPECT_FALSE(window_->Overlay()->isVisible());
    EXPECT_EQ(window_->Overlay()->Alpha(), 0);
  }

  static void click(custom::Button* b) { QTest::mouseClick(b, Qt::LeftButton); }

  template <class T>
  T* waitChild(const char* name) {
    T* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          found = window_->findChild<T*>(name);
          return found && found->isVisible();
        },
        kWaitMs);
    return shown ? found : nullptr;
  }

  QDialog* openPicker() {
    click(window_->AddButton());
    return waitChild<QDialog>(kPickerName);
  }

  // A stand-in ps that writes text and exits with status.
  applist::CommandRunner scriptedPs(const std::string& body) {
    dir_.Write("ps", "#!/bin/sh\n" + body);
    fs::permissions(dir_ / "ps", fs::perms(0755));
    return [path = (dir_ / "ps").string()](const std::string&,
                                           const Strings& args) -> base::Result<std::string> {
      auto r = utils::RunCommandStdout(path, args);
      if (!r.status) return base::Fail(r.status.error());
      return r.output;
    };
  }

  static void screenshot(QWidget* w, const std::string& name) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    EXPECT_TRUE(w->grab().save(qs((dir / name).string()))) << name;
  }

  testsupport::TempDir dir_;
  std::shared_ptr<app::Preferences> prefs_ = std::make_shared<app::Preferences>(dir_ / "preferences.ini");
  std::shared_ptr<base::TaskGroup> tasks_ = std::make_shared<base::TaskGroup>();
  std::shared_ptr<AppListStore> store_;
  std::unique_ptr<AppVPNWindow> window_;
  std::mutex mu_;
  std::vector<Strings> applied_;
};

TEST_F(AppVPNWindowTest, TheStoredListReachesTheEngineAndEveryEditIsSavedAndApplied) {
  prefs_->SetAppVPNApps("firefox");
  build();
  store_->Load();  // as the dashboard does when it is built
  ASSERT_TRUE(QTest::qWaitFor([&] { return lastApplied() == Strings{"firefox"}; }, kWaitMs));

  open();
  EXPECT_EQ(window_->Editor()->toPlainText(), "firefox");
  EXPECT_EQ(window_->size(), QSize(kWindowWidth, kWindowHeight));
  window_->Editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(window_->Editor(), ",");
  QTest::keyClick(window_->Editor(), Qt::Key_Return);
  QTest::keyClicks(window_->Editor(), "Telegram;telegram");
  const std::string typed = "firefox,\nTelegram;telegram";
  ASSERT_TRUE(QTest::qWaitFor([&] { return lastApplied() == Strings{"firefox", "Telegram"}; }, kWaitMs));
  EXPECT_EQ(prefs_->AppVPNApps(), typed);
  // Written through to the file, exactly as typed.
  EXPECT_EQ(app::Preferences(prefs_->File()).AppVPNApps(), typed);
}

// Saves run in the order asked, so the engine never ends on an older list.
TEST_F(AppVPNWindowTest, TheStoreAppliesListsInTheOrderTheyWereSaved) {
  prefs_->SetAppVPNApps("old");
  build();
  store_->Load();
  for (int i = 1; i <= 50; ++i) store_->Save("app" + std::to_string(i));
  tasks_->Close();
  std::lock_guard lock(mu_);
  ASSERT_GE(applied_.size(), 2u);
  EXPECT_EQ(applied_.front(), Strings{"old"});
  EXPECT_EQ(applied_.back(), Strings{"app50"});
  for (std::size_t i = 2; i < applied_.size(); ++i) {
    EXPECT_LT(std::stoi(applied_[i - 1].front().substr(3)), std::stoi(applied_[i].front().substr(3)));
  }
  EXPECT_EQ(prefs_->AppVPNApps(), "app50");
}

TEST_F(AppVPNWindowTest, ThePickerOffersRunningProgramsButNeverThisOneAndAddsTheChoice) {
  const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  const auto raw = utils::RunCommandStdout("ps", {"-eo", "comm="});
  ASSERT_TRUE(raw.status);
  ASSERT_NE(raw.output.find(self.substr(0, 15)), std::string::npos) << "ps does not list this process";

  prefs_->SetAppVPNApps("firefox");
  build();
  open();
  QDialog* picker = openPicker();
  ASSERT_NE(picker, nullptr);
  QComboBox* choice = window_->PickerChoice();
  ASSERT_NE(choice, nullptr);
  ASSERT_GT(choice->count(), 0);
  EXPECT_EQ(choice->currentIndex(), 0);
  Strings offered;
  for (int i = 0; i < choice->count(); ++i) offered.push_back(choice->itemText(i).toStdString());
  EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
  for (const auto& name : offered) {
    EXPECT_FALSE(base::EqualFold(name, self.substr(0, 15))) << name;
    EXPECT_FALSE(base::EqualFold(name, self)) << name;
  }
  const int ps = choice->findText("ps");
  ASSERT_GE(ps, 0) << "ps lists itself";
  choice->setCurrentIndex(ps);
  click(window_->PickerAddButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Picker() == nullptr; }, kWaitMs));
  EXPECT_EQ(window_->Editor()->toPlainText(), "firefox\nps");
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs_->AppVPNApps() == "firefox\nps"; }, kWaitMs));

  // The same name in upper case only tidies the list.
  window_->Editor()->setPlainText("PS;\n\nfirefox");
  picker = openPicker();
  ASSERT_NE(picker, nullptr);
  window_->PickerChoice()->setCurrentIndex(window_->PickerChoice()->findText("ps"));
  click(window_->PickerAddButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Picker() == nullptr; }, kWaitMs));
  EXPECT_EQ(window_->Editor()->toPlainText(), "PS\nfirefox");
  ASSERT_TRUE(QTest::qWaitFor([&] { return lastApplied() == Strings{"PS", "firefox"}; }, kWaitMs));

  // Close leaves the editor alone.
  ASSERT_NE(openPicker(), nullptr);
  click(window_->PickerCloseButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Picker() == nullptr; }, kWaitMs));
  EXPECT_EQ(window_->Editor()->toPlainText(), "PS\nfirefox");
}

TEST_F(AppVPNWindowTest, AFailingOrEmptyPsShowsItsDialogInsteadOfThePicker) {
  struct Case {
    std::string script;
    const char* dialog;
    QString text;
  };
  const Case cases[] = {
      {"echo 'ps: no procfs' >&2\nexit 1\n", kPickerErrorName, "list running apps: exit status 1"},
      // Only this program, and a warning that is not a program name.
      {"echo KORVANE\necho 'ps: warning' >&2\n", kPickerEmptyName, "No running apps found."},
  };
  testsupport::LanguageScope en("en");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    build(scriptedPs(c.script));
    open();
    click(window_->AddButton());
    auto* dialog = waitChild<QMessageBox>(c.dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), c.text);
    EXPECT_EQ(window_->Picker(), nullptr);
    dialog->close();
    window_.reset();
  }
}

TEST_F(AppVPNWindowTest, CloseTwiceHidesOnceAndAReopenedWindowStaysOpen) {
  build();
  open();
  Hides hides;
  window_->installEventFilter(&hides);
  // The second press lands while the first hide runs.
  click(window_->CloseButton());
  QTest::qWait(60);
  click(window_->CloseButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible() && !window_->Animating(); }, kWaitMs));
  open();
  QTest::qWait(400);  // well past any hide the second press could have started
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(hides.count, 1);
  window_->removeEventFilter(&hides);
}

TEST_F(AppVPNWindowTest, TheWindowManagersCloseHidesAndReopeningShowsTheSavedText) {
  build();
  open();
  QTest::keyClicks(window_->Editor(), "steam");
  QPointer<AppVPNWindow> alive(window_.get());
  window_->close();  // as the window manager's close button
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible() && !window_->Animating(); }, kWaitMs));
  ASSERT_TRUE(alive);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs_->AppVPNApps() == "steam"; }, kWaitMs));

  open();
  EXPECT_EQ(window_->Editor()->toPlainText(), "steam");
}

TEST_F(AppVPNWindowTest, ALanguageChangeRelabelsAndMirrorsInPlaceAndKeepsTheText) {
  prefs_->SetAppVPNApps("chrome\ntelegram");
  build();
  open();
  const QString text = window_->Editor()->toPlainText();
  for (const char* code : {"fa", "en", "ar", "zh"}) {
    SCOPED_TRACE(code);
    testsupport::LanguageScope lang(code);
    window_->RetranslateUi();
    QDialog* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    QTest::qWait(50);  // the 25 ms second size enforcement
    EXPECT_EQ(window_->Title()->text(), qs(i18n::Tr("ui.appvpn.apps")));
    EXPECT_EQ(window_->windowTitle(), qs(i18n::Tr("ui.appvpn.window.title")));
    EXPECT_EQ(window_->PickerCaption()->text(), qs(i18n::Tr("ui.appvpn.running.foreground")));
    EXPECT_EQ(window_->Editor()->toPlainText(), text);
    EXPECT_EQ(window_->size(), QSize(kWindowWidth, kWindowHeight));
    // The caption hugs the reading edge.
    const QRect title = window_->Title()->geometry();
    const QRect editor = window_->Editor()->geometry();
    if (i18n::isRightToLeft()) {
      EXPECT_EQ(title.right(), editor.right());
    } else {
      EXPECT_EQ(title.left(), editor.left());
    }
    screenshot(window_.get(), std::string("appvpn_window_") + code + ".png");
    screenshot(picker, std::string("appvpn_picker_") + code + ".png");
    click(window_->PickerCloseButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Picker() == nullptr; }, kWaitMs));
  }
}

}  // namespace
}  // namespace korvane::appvpnwindow
