/*
 * Checks how work travels between background threads and the UI thread, and how tap handlers run
 * in a shared task group. postToUI queues work that runs when the UI thread processes events, and
 * a UIRef makes it lapse once its widget is gone. The appGroup guard installs a group for one
 * test, so the test can count, block and close the handlers running in it.
 */
#include "gui/custom/dispatch.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "base/tasks.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/card_button.hpp"
#include "support/log_capture.hpp"

namespace korvane::custom {
namespace {

// Posts from a background thread and lets the UI thread run what arrived.
template <class F>
void postFromBackground(F post) {
  // Joining first guarantees that everything has been posted before the queue is drained.
  std::thread(post).join();
  QCoreApplication::processEvents();
}

TEST(UIDispatch, WorkForAWidgetRunsOnTheUIThreadOnlyWhileItLives) {
  enum class Gone { Never, BeforeThePost, BeforeItRuns };
  for (Gone gone : {Gone::Never, Gone::BeforeThePost, Gone::BeforeItRuns}) {
    SCOPED_TRACE(static_cast<int>(gone));
    auto* label = new QLabel("before");
    const UIRef ref(label);  // taken on the UI thread, as the work is scheduled
    std::atomic<int> ran{0};
    std::thread::id ranOn;
    const auto post = [&] {
      // Captures locals by reference, which works because processEvents() below runs the queued
      // work within the same round.
      postToUI(ref, [&](QLabel& l) {
        ranOn = std::this_thread::get_id();
        l.setText("after");
        ++ran;
      });
    };
    if (gone == Gone::BeforeThePost) delete label;
    std::thread(post).join();
    // By now the work is queued but has not run, since this thread has not processed events;
    // deleting the label must cancel it.
    if (gone == Gone::BeforeItRuns) delete label;
    QCoreApplication::processEvents();
    if (gone == Gone::Never) {
      EXPECT_EQ(ran, 1);
      EXPECT_EQ(ranOn, std::this_thread::get_id());
      EXPECT_EQ(label->text(), "after");
      delete label;
    } else {
      EXPECT_EQ(ran, 0);
    }
  }
}

TEST(UIDispatch, AFailureInPostedWorkIsLoggedAndLaterWorkStillRuns) {
  testsupport::LogCapture log;
  std::atomic<int> after{0};
  postFromBackground([&] {
    postToUI([] { throw std::runtime_error("boom"); });
    // An int has no message to log, so this one is reported as an unknown failure.
    postToUI([] { throw 7; });
    postToUI([&] { ++after; });
  });
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(log.Contains("[ui panic] boom (posted from "));
  EXPECT_TRUE(log.Contains("[ui panic] unknown failure (posted from "));
}

// The application's group for the test's length; the widgets' own after.
struct appGroup {
  std::shared_ptr<base::TaskGroup> group = std::make_shared<base::TaskGroup>();
  appGroup() { SetTaskGroup(group); }
  ~appGroup() {
    // Uninstalled before it is closed, so that later taps don't go to a closing group.
    SetTaskGroup(nullptr);
    group->Close();
  }
};

TEST(TapTasks, HandlersRunInTheApplicationsGroupAndNoWidgetWaitsForThem) {
  const std::function<pressable*()> makers[] = {[] { return new Button("Connect"); },
                                                [] { return new CardButton(new QLabel("Plan")); }};
  for (const auto& make : makers) {
    appGroup app;
    std::promise<void> release;
    // Shared because the handler is kept in a std::function, which needs a copyable callable; a
    // plain future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    auto* w = make();
    w->OnTapped = [&, released] {
      started = true;
      released.wait();
    };
    w->resize(160, 60);
    w->show();
    QTest::mouseClick(w, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 2000));
    EXPECT_EQ(app.group->Running(), 1u);

    delete w;  // returns with the handler still blocked
    EXPECT_EQ(app.group->Running(), 1u);
    // Has to come before Close, which reports true only if the blocked handler finishes within its
    // ten seconds.
    release.set_value();
    EXPECT_TRUE(app.group->Close(std::chrono::seconds(10)));
    EXPECT_EQ(app.group->Running(), 0u);
  }
}

TEST(TapTasks, ATapAfterTheGroupClosedIsDroppedAndLogged) {
  testsupport::LogCapture log;
  appGroup app;
  // The closed group stays installed, so the tap reaches it and is refused.
  app.group->Close();
  std::atomic<int> calls{0};
  Button b("Connect", [&] { ++calls; });
  QSignalSpy tapped(&b, &Button::tapped);
  b.resize(160, 60);
  b.show();
  QTest::mouseClick(&b, Qt::LeftButton);
  // The signal still arrives; only the handler is dropped.
  ASSERT_TRUE(tapped.wait(2000));
  QTest::qWait(50);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log.Contains("tap handler dropped: its task group is closed"));
}

}  // namespace
}  // namespace korvane::custom
