/*
 * Drives the update prompt from the release query to the relaunched program, against a local feed
 * and a fake installed client, by clicking the real dialogs. A test publishes a release, builds
 * its options, starts the prompt and shows the window. After Yes the install runs in the task
 * group and stops at a gate in its rename step, so the test decides when it goes on. Answers
 * arrive through the Qt event loop, so the tests wait with qWaitFor or settle and never just read
 * the state. settle closes the task group, so each pass of a loop makes a new one.
 */
#include "gui/update_prompt/update_prompt.hpp"

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QWidget>

#include "base/tasks.hpp"
#include "gui/i18n/tr.hpp"
#include "gui/i18n_qt/qt_translations.hpp"
#include "support/i18n_language.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "updater/checksum.hpp"
#include "updater/feed_fixture.hpp"
#include "updater/zip_builder.hpp"

namespace korvane::updateprompt {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::LanguageScope;
using testsupport::LogCapture;
using testsupport::TempDir;

constexpr const char* kRepo = "Korvane/APP";
constexpr const char* kAsset = "korvane-linux-amd64.zip";
constexpr const char* kOldProgram = "#!/bin/sh\necho old\n";
// The new "executable" leaves a note in the file named by its first argument.
constexpr const char* kNewProgram =
    "#!/bin/sh\necho \"relaunch=$KORVANE_RELAUNCH\" > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n";
constexpr int kWaitMs = 30000;  // against hangs only

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The release feed, a fake installed client and the window the prompts open over.
class UpdatePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "tmp");
    root_.Write("app/korvane", kOldProgram);
    fs::permissions(exe(), fs::perms(0755));
    window_.setFixedSize(300, 600);
  }

  // The order matters. An install held at the gate would keep Close from returning, so the gate
  // opens first; the prompt goes only when its tasks have ended. Dialogs still open belong to the
  // window and are deleted here, and Qt's own texts go back to English for the next test.
  void TearDown() override {
    release();
    tasks_->Close();
    prompt_.reset();
    // Direct children only: deleting one takes its own children along, and those must not turn up
    // later in the list as dead pointers.
    for (auto* child : window_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    ASSERT_TRUE(i18nqt::InstallQtTranslations(*qApp, "en").has_value());
  }

  fs::path exe() const { return root_ / "app" / "korvane"; }
  fs::path record() const { return root_ / "record.txt"; }

  // The zip has to be built before its digest is taken, and the digest is served next to it under
  // the same name plus ".sha256". The tag goes into both the version and the page address. A
  // failed ASSERT in here ends only this helper, not the calling test.
  void publish(const std::string& tag) {
    fs::create_directories(feed_.AssetPath(kRepo, kAsset).parent_path());
    updater::testing::buildZip(feed_.AssetPath(kRepo, kAsset), {{"korvane", kNewProgram, 0755}});
    const auto digest = updater::fileSHA256(feed_.AssetPath(kRepo, kAsset));
    ASSERT_TRUE(digest);
    // The usual sha256sum layout: digest, two spaces, file name.
    feed_.SetAsset(kRepo, std::string(kAsset) + ".sha256", *digest + "  " + kAsset + "\n");
    feed_.SetRelease(kRepo, R"({"tag_name":")" + tag + R"(","html_url":"https://example.test/releases/)" +
                                tag + R"(","assets":[{"name":")" + kAsset + R"("},{"name":")" + kAsset +
                                R"(.sha256"}]})");
  }

  Options options() {
    Options o = OptionsFor(buildinfo::Default());
    // The installed version all tests compare with: v2.2.0 is newer, v2.1.0 the same and 2.0.9
    // older.
    o.Check.CurrentVersion = "2.1.0";
    o.Check.DefaultRepo = kRepo;
    o.Check.ReleaseFeed = feed_.Endpoint();
    o.Check.Delay = std::chrono::milliseconds(0);
    // The check's variables come from env_, so settings of the machine running the tests cannot
    // switch it off.
    o.Check.Getenv = [this](const char* name) -> std::optional<std::string> {
      const auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    o.Install.Executable = exe();
    // This path reaches the new program as $1, the file it leaves its note in.
    o.Install.Args = std::vector<std::string>{record().string()};
    o.Install.TempRoot = root_ / "tmp";
    o.Install.CAFile = feed_.Endpoint().CAFile;
    // The backup rename waits for the test, so the install is surely still
    // running while the test pokes at its dialog.
    o.Install.Rename = [gate = gate_](const fs::path& from, const fs::path& to) {
      // The lambda took its copy of gate_ when options() ran, so a test that wants another gate
      // has to assign gate_ before that. Once the gate is open, later renames pass straight
      // through.
      gate.wait();
      std::error_code ec;
      fs::rename(from, to, ec);
      return ec;
    };
    // Quitting and opening a page are only recorded, so the test process lives on and no browser
    // starts.
    o.Quit = [this] { ++quits_; };
    o.OpenURL = [this](const std::string& url) { opened_.push_back(url); };
    return o;
  }

  UpdatePrompt& start(Options o) {
    // The new prompt is built before the old one is destroyed by the assignment. It gets the
    // tasks_ of this moment, so a fresh group must be in place before start is called.
    prompt_ = std::make_unique<UpdatePrompt>(&window_, tasks_, std::move(o));
    prompt_->startAutoUpdateCheck();
    return *prompt_;
  }
  void release() {
    // Setting a promise twice throws, and TearDown calls this again after tests that have already
    // opened the gate.
    if (!released_) gate_promise_.set_value();
    released_ = true;
  }

  template <class T = QMessageBox>
  T* dialog(const char* name) const {
    return window_.findChild<T*>(name, Qt::FindDirectChildrenOnly);
  }
  template <class T = QMessageBox>
  T* waitForDialog(const char* name) const {
    // qWaitFor keeps the event loop running, so the background answer can arrive and open the
    // dialog. After a timeout the result is null, so callers assert on it before use.
    const bool shown =
        QTest::qWaitFor([&] { return dialog<T>(name) && dialog<T>(name)->isVisible(); }, kWaitMs);
    return shown ? dialog<T>(name) : nullptr;
  }
  bool waitGone(const char* name) const {
    // Gone means deleted, not just hidden.
    return QTest::qWaitFor([&] { return dialog<QWidget>(name) == nullptr; }, kWaitMs);
  }

  // Runs what every task of the group posted, once they have all ended.
  void settle() {
    // Closing comes first so that no task can post anything more; the next call then delivers what
    // was posted. Deferred deletes are sent by hand, as processEvents alone may leave them
    // pending.
    tasks_->Close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::size_t requests(const std::string& prefix) const {
    std::size_t n = 0;
    // rfind from position 0 matches only at the start of the path, and each match adds 1. The feed
    // keeps counting through a whole test, so loops compare with the count taken before each pass.
    for (const auto& r : feed_.Server().Requests()) n += r.Path.rfind(prefix, 0) == 0;
    return n;
  }

  static void screenshot(QWidget* w, const std::string& name) {
    const fs::path dir = fs::path(KORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    EXPECT_TRUE(w->grab().save(qs((dir / name).string()))) << name;
  }

  TempDir root_;
  updater::testing::FeedFixture feed_;
  QWidget window_;
  std::shared_ptr<base::TaskGroup> tasks_ = std::make_shared<base::TaskGroup>();
  std::map<std::string, std::string> env_;
  std::promise<void> gate_promise_;
  std::shared_future<void> gate_ = gate_promise_.get_future().share();
  bool released_ = false;
  int quits_ = 0;
  std::vector<std::string> opened_;
  // Declared last and so destroyed first, before the window and the task group it was given.
  std::unique_ptr<UpdatePrompt> prompt_;
};

// The question names the version, in the interface's language with Qt's own
// buttons translated; No ends it, and asking again does nothing.
TEST_F(UpdatePromptTest, ANewerReleaseIsOfferedOnceAndNoDoesNothingMore) {
  publish("v2.2.0");
  window_.show();
  for (const char* language : {"fa", "en"}) {
    SCOPED_TRACE(language);
    LanguageScope scope(language);
    ASSERT_TRUE(i18nqt::InstallQtTranslations(*qApp, language).has_value());
    tasks_ = std::make_shared<base::TaskGroup>();
    const std::size_t queriesBefore = requests("/repos/");

    UpdatePrompt& prompt = start(options());
    // Asked again before the answer is in, and once more below with the question open. Neither may
    // lead to another query, which the count after settle confirms.
    prompt.startAutoUpdateCheck();
    auto* box = waitForDialog(kConfirmDialogName);
    ASSERT_NE(box, nullptr);
    prompt.startAutoUpdateCheck();
    EXPECT_EQ(box->parentWidget(), &window_);
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(box->windowTitle().toStdString(), i18n::Tr("update.dialog.title"));
    EXPECT_EQ(box->text().toStdString(),
              i18n::FormatBidi(base::Fmt(i18n::Tr("update.dialog.body"), "v2.2.0")));
    EXPECT_THAT(box->text().toStdString(), HasSubstr("v2.2.0"));
    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
    // This text comes from Qt's own translation, not from the interface's, so it is Persian only
    // because InstallQtTranslations ran for this language.
    EXPECT_EQ(box->button(QMessageBox::Yes)->text().toStdString(),
              language == std::string("fa") ? "&بله" : "&Yes");
    screenshot(box, std::string("update-confirm-") + language + ".png");

    // The box deletes itself on closing, so its pointer must not be used after this.
    box->button(QMessageBox::No)->click();
    EXPECT_TRUE(waitGone(kConfirmDialogName));
    settle();  // a second check, had one started, would have answered by now
    EXPECT_EQ(requests("/repos/"), queriesBefore + 1);
    EXPECT_EQ(dialog<QWidget>(kConfirmDialogName), nullptr);
    EXPECT_EQ(dialog<QWidget>(kProgressDialogName), nullptr);
  }
  // Counted over both languages: No must never fetch the archive.
  EXPECT_EQ(requests("/download/"), 0u);
  EXPECT_EQ(quits_, 0);
  EXPECT_EQ(root_.Read("app/korvane"), kOldProgram);
}

TEST_F(UpdatePromptTest, NothingIsOfferedWithoutANewerReleaseOrWhenSwitchedOff) {
  struct Case {
    const char* name;
    std::string tag;
    std::string autoUpdate;  // KORVANE_AUTO_UPDATE; empty: unset
    std::size_t queries;
  } cases[] = {
      {"same version", "v2.1.0", "", 1},
      {"older version", "2.0.9", "", 1},
      {"switched off", "v2.2.0", " 0 ", 0},
  };
  window_.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.tag);
    env_.clear();
    // The value " 0 " has spaces around it and must still switch the check off.
    if (!c.autoUpdate.empty()) env_["KORVANE_AUTO_UPDATE"] = c.autoUpdate;
    tasks_ = std::make_shared<base::TaskGroup>();
    const std::size_t before = requests("/repos/");
    start(options());
    (void)QTest::qWaitFor([&] { return requests("/repos/") == before + c.queries; }, kWaitMs);
    // Where no query is expected the wait above ends at once. Counting only after the group's
    // tasks have ended keeps a late query from being missed.
    settle();
    EXPECT_EQ(requests("/repos/"), before + c.queries);
    EXPECT_EQ(dialog<QWidget>(kConfirmDialogName), nullptr);
  }
}

// The delay counts from when the user sees the window, which opens only
// after the start-up sign-in check.
TEST_F(UpdatePromptTest, TheCheckWaitsForTheWindowToShow) {
  publish("v2.2.0");
  start(options());
  // The delay is 0 in these options, so a check that did not wait for the window would have sent
  // its query well within 300 ms.
  QTest::qWait(300);
  EXPECT_EQ(requests("/repos/"), 0u);
  window_.show();
  EXPECT_NE(waitForDialog(kConfirmDialogName), nullptr);
  EXPECT_EQ(requests("/repos/"), 1u);
}

// Yes installs under a dialog that nothing closes while the install runs;
// once the new executable is in place and started, the application quits.
TEST_F(UpdatePromptTest, YesInstallsUnderAProgressDialogThenQuits) {
  window_.show();
  for (const char* language : {"fa", "en"}) {
    SCOPED_TRACE(language);
    LanguageScope scope(language);
    LogCapture log;
    publish("v2.2.0");
    // The pass before has replaced the program and left its note, so both are put back; an old
    // note would satisfy the wait for the new one.
    root_.Write("app/korvane", kOldProgram);
    fs::remove(record());
    tasks_ = std::make_shared<base::TaskGroup>();
    // A promise can be set only once, so each pass has its own, in place before options() copies
    // gate_. Should an ASSERT leave the loop early, destroying the promise also ends the wait, and
    // TearDown is not held up.
    std::promise<void> gate;
    gate_ = gate.get_future().share();
    const int quitsBefore = quits_;

    start(options());
    auto* box = waitForDialog(kConfirmDialogName);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();
    auto* progress = waitForDialog<QDialog>(kProgressDialogName);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(prompt_->Installing());
    EXPECT_EQ(progress->parentWidget(), &window_);
    EXPECT_EQ(progress->windowTitle().toStdString(), i18n::Tr("update.progress.title"));
    EXPECT_TRUE(progress->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_FALSE(progress->windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_NE(progress->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(progress->findChild<QLabel*>()->text().toStdString(), i18n::Tr("update.progress.body"));
    auto* bar = progress->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);  // endless
    screenshot(progress, std::string("update-progress-") + language + ".png");

    // Turns null if the dialog is deleted, so the checks below fail cleanly and do not touch a
    // dead object.
    const QPointer<QDialog> guard(progress);
    QTest::keyClick(progress, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(guard && guard->isVisible()) << "closed by Esc";
    progress->close();  // the window's close button
    QCoreApplication::processEvents();
    ASSERT_TRUE(guard && guard->isVisible()) << "closed by the close button";
    EXPECT_EQ(quits_, quitsBefore);
    // A second install would show up below as another quit or as an error dialog for the empty
    // release.
    prompt_->runAutoUpdate(updater::ReleaseInfo{});  // a second install is not started meanwhile

    // Until here the install was held at its backup rename, so the old program had not been
    // replaced.
    gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits_ > quitsBefore; }, kWaitMs));
    // The wait accepts any rise; this makes sure that it was exactly one.
    EXPECT_EQ(quits_, quitsBefore + 1);
    EXPECT_TRUE(waitGone(kProgressDialogName));
    EXPECT_EQ(dialog<QWidget>(kErrorDialogName), nullptr);
    EXPECT_EQ(root_.Read("app/korvane"), kNewProgram);
    // The new program runs on its own, so its note may come later than the quit. It writes a
    // temporary file and renames it, so once the note exists it is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record()); }, kWaitMs));
    EXPECT_EQ(testsupport::ReadFile(record()), "relaunch=1\n");

    // The relaunched process is this test's child: reap it.
    for (const auto& line : log.Lines()) {
      const auto at = line.find("relaunched updated process pid=");
      if (at == std::string::npos) continue;
      // The number starts right after the marker, and stoi stops at the first character that is
      // not a digit.
      const pid_t pid = std::stoi(line.substr(at + std::string("relaunched updated process pid=").size()));
      int status = 0;
      EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    }
  }
}

// A prompt that goes away mid-install (the application is ending) takes its
// progress dialog along and drops the install's answer.
TEST_F(UpdatePromptTest, APromptDestroyedWhileInstallingClosesItsDialogAndDropsTheAnswer) {
  publish("v2.2.0");
  window_.show();
  Options o = options();
  // Waits like the usual rename but then fails, so the install ends with an error that a living
  // prompt would have to show.
  o.Install.Rename = [gate = gate_](const fs::path&, const fs::path&) {
    gate.wait();
    return std::make_error_code(std::errc::permission_denied);
  };
  start(std::move(o));
  auto* box = waitForDialog(kConfirmDialogName);
  ASSERT_NE(box, nullptr);
  box->button(QMessageBox::Yes)->click();
  ASSERT_NE(waitForDialog<QDialog>(kProgressDialogName), nullptr);

  // The install is still held at the gate, so the dialog has to close because of the prompt alone.
  // The gate opens only after that, which makes the answer arrive with no prompt left.
  prompt_.reset();
  EXPECT_TRUE(waitGone(kProgressDialogName));
  release();
  // Delivers whatever the ended install posted, so the checks below would see a late dialog or
  // quit.
  settle();
  EXPECT_EQ(dialog<QWidget>(kErrorDialogName), nullptr);
  EXPECT_EQ(quits_, 0);
  EXPECT_EQ(root_.Read("app/korvane"), kOldProgram);
}

// A failure closes the progress dialog and says what went wrong; the
// installed executable stays and nothing quits. The install's time limit
// counts as such a failure.
TEST_F(UpdatePromptTest, AFailedInstallShowsUpdateFailed) {
  devservice::Fault refused;
  refused.Status = 500;
  refused.Body = "gone";
  devservice::Fault slow;
  // Ten times the 300 ms limit of the case that uses it, so the limit is sure to be reached first.
  slow.Delay = std::chrono::milliseconds(3000);
  struct Case {
    const char* name;
    const char* language;
    devservice::Fault fault;
    std::chrono::milliseconds limit;
    std::string cause;
  } cases[] = {
      {"download refused", "en", refused, kInstallLimit, "download status 500: gone"},
      {"download refused", "fa", refused, kInstallLimit, "download status 500: gone"},
      {"install limit", "en", slow, std::chrono::milliseconds(300),
       "download update: context deadline exceeded"},
  };
  window_.show();
  publish("v2.2.0");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.language);
    LanguageScope scope(c.language);
    // The fault covers only download paths, so the release query still succeeds and the question
    // appears.
    feed_.Server().SetFault("/download/", c.fault);
    tasks_ = std::make_shared<base::TaskGroup>();
    Options o = options();
    o.InstallLimit = c.limit;
    start(std::move(o));
    auto* box = waitForDialog(kConfirmDialogName);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Yes)->click();

    auto* error = waitForDialog(kErrorDialogName);
    ASSERT_NE(error, nullptr);
    const std::string text = error->text().toStdString();
    // c.language is a plain C string, so it is compared as std::string, by its text and not by its
    // address.
    if (c.language == std::string("en")) {
      EXPECT_EQ(text, "Update failed: " + c.cause);
    } else {
      // In Persian only the parts are checked: the translated prefix and the cause, which stays in
      // English.
      EXPECT_THAT(text, HasSubstr(i18n::Tr("update.error.prefix")));
      EXPECT_THAT(text, HasSubstr(c.cause));
    }
    EXPECT_EQ(error->parentWidget(), &window_);
    EXPECT_EQ(dialog<QWidget>(kProgressDialogName), nullptr);
    EXPECT_FALSE(prompt_->Installing());
    // The limit case is in English as well and would overwrite the picture of the refused
    // download.
    if (c.limit == kInstallLimit) screenshot(error, std::string("update-error-") + c.language + ".png");
    error->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(waitGone(kErrorDialogName));
  }
  EXPECT_EQ(quits_, 0);
  EXPECT_EQ(root_.Read("app/korvane"), kOldProgram);
  // The gate stays shut in this test, so an error dialog can appear only if the install failed
  // before its first rename, and no backup is left behind.
  EXPECT_FALSE(fs::exists(exe().string() + ".old"));
}

// In a packaged build the package manager owns the executable: Yes opens the
// release page and installs nothing.
TEST_F(UpdatePromptTest, NotInPlaceYesOpensTheReleasePage) {
  publish("v2.2.0");
  window_.show();
  Options o = options();
  // The only change from the usual options, so the different outcome of Yes comes from this alone.
  o.InPlace = false;
  start(std::move(o));
  auto* box = waitForDialog(kConfirmDialogName);
  ASSERT_NE(box, nullptr);
  EXPECT_THAT(box->text().toStdString(), HasSubstr("v2.2.0"));
  box->button(QMessageBox::Yes)->click();
  EXPECT_TRUE(waitGone(kConfirmDialogName));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.test/releases/v2.2.0"});
  // Lets anything that Yes may have started finish before the checks that nothing was downloaded
  // or installed.
  settle();
  EXPECT_EQ(dialog<QWidget>(kProgressDialogName), nullptr);
  EXPECT_EQ(requests("/download/"), 0u);
  EXPECT_EQ(quits_, 0);
}

}  // namespace
}  // namespace korvane::updateprompt
