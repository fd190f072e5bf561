/*
 * Checks how the pressable widgets turn clicks into taps, how they colour and size themselves, and
 * how icons are built from SVG data. Button and CardButton hold the press for a short delay and
 * then run OnTapped on another thread, while the icon button runs its handler at once on the
 * caller's thread; the tapped signal comes on the UI thread for all three. TapRecord carries what
 * a handler saw back to the test, and delayedCases lets the same tests run over both delayed
 * widgets. The waits are chosen longer than the press delays, so late or repeated taps are
 * counted.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/custom/button.hpp"
#include "gui/custom/card_button.hpp"
#include "gui/custom/colors.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/icon_button.hpp"

namespace korvane::custom {
namespace {

using Clock = std::chrono::steady_clock;

// What a tap handler saw: how often it ran, when first and on which thread.
struct TapRecord {
  // Handlers run on other threads while the test polls Calls(), so both sides take this lock.
  std::mutex mu;
  int calls = 0;
  // Written with the first call only, under the lock; read it after Calls() has returned more than
  // zero.
  Clock::time_point at;
  std::thread::id thread;

  std::function<void()> Handler() {
    // Captures this, so the record has to outlive every run of the handler.
    return [this] {
      std::lock_guard lock(mu);
      if (++calls == 1) {
        at = Clock::now();
        thread = std::this_thread::get_id();
      }
    };
  }
  int Calls() {
    std::lock_guard lock(mu);
    return calls;
  }
};

// Button and CardButton share their tap rules and differ in delay and overlay.
struct DelayedCase {
  const char* name;
  std::function<pressable*()> make;
  std::chrono::milliseconds delay;
  int pressedAlpha;
  // The getters take the base pointer and cast it down; that holds only for a widget made by the
  // same case's make.
  std::function<QColor(pressable*)> background;
  std::function<QColor(pressable*)> overlay;
};

std::vector<DelayedCase> delayedCases() {
  return {
      {"Button", [] { return new Button("Connect"); }, std::chrono::milliseconds(90), 55,
       [](pressable* w) { return static_cast<Button*>(w)->Background().fill; },
       [](pressable* w) { return static_cast<Button*>(w)->Overlay().fill; }},
      {"CardButton", [] { return new CardButton(new QLabel("Plan")); }, std::chrono::milliseconds(70), 35,
       [](pressable* w) { return static_cast<CardButton*>(w)->Background().fill; },
       [](pressable* w) { return static_cast<CardButton*>(w)->Overlay().fill; }},
  };
}

TEST(DelayedTap, ClickRunsTheHandlerOnceAfterTheDelayOffTheUIThread) {
  for (const auto& c : delayedCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<pressable> w(c.make());
    TapRecord record;
    w->OnTapped = record.Handler();
    w->resize(160, 60);
    w->show();
    // Taken before the click, so the measured gap can't come out shorter than the real one.
    const auto clicked = Clock::now();
    QTest::mouseClick(w.get(), Qt::LeftButton);
    // The click has already released the mouse, yet the widget stays pressed and darkened until
    // the tap is delivered.
    EXPECT_TRUE(w->Pressed());
    EXPECT_EQ(c.overlay(w.get()), QColor(0, 0, 0, c.pressedAlpha));
    EXPECT_EQ(record.Calls(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return record.Calls() > 0; }, 2000));
    // Keeps the event loop going after the first call, so that a second one would be seen.
    QTest::qWait(150);
    EXPECT_EQ(record.Calls(), 1);
    // Leaves 2 ms for timer rounding: a Button's handler may start from 88 ms on, a CardButton's
    // from 68 ms.
    EXPECT_GE(record.at - clicked, c.delay - std::chrono::milliseconds(2));
    EXPECT_NE(record.thread, std::this_thread::get_id());
    EXPECT_FALSE(w->Pressed());
    EXPECT_EQ(c.overlay(w.get()).alpha(), 0);
  }
}

// Pages connect to tapped: it comes on the UI thread when the tap is
// delivered (after the press delay for Button and CardButton, at once for the
// icon button), once per tap, never for a disabled button.
TEST(TappedSignal, EmittedOnTheUIThreadWhenTheTapIsDelivered) {
  struct Case {
    // Doubles as the object name the widget is expected to give itself.
    const char* name;
    std::function<pressable*(QWidget*)> make;
    bool delayed;
  };
  const Case cases[] = {
      {"button", [](QWidget* p) { return new Button("Connect", {}, p); }, true},
      {"cardButton", [](QWidget* p) { return new CardButton(new QLabel("Plan"), {}, p); }, true},
      {"customIconButton", [](QWidget* p) { return new CustomIconButton("Website", QIcon(), {}, p); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget page;
    pressable* w = c.make(&page);
    EXPECT_EQ(w->objectName(), c.name);
    w->setObjectName("linkBtn");
    ASSERT_EQ(page.findChild<pressable*>("linkBtn"), w);

    std::vector<std::thread::id> threads;
    // Connected without a receiver object, so the lambda runs directly on whichever thread emits;
    // that makes the recorded id meaningful.
    QObject::connect(w, &pressable::tapped, [&] { threads.push_back(std::this_thread::get_id()); });
    QSignalSpy spy(w, &pressable::tapped);
    w->resize(160, 60);
    page.show();
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(spy.count(), c.delayed ? 0 : 1);
    if (c.delayed) {
      // Only for the delayed widgets: wait() looks for a new signal, and the icon button has
      // already sent its only one during the click.
      ASSERT_TRUE(spy.wait(2000));
    }
    QTest::qWait(120);
    EXPECT_EQ(spy.count(), 1);
    // Must hold before front() is called, which is undefined on an empty vector.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.front(), std::this_thread::get_id());

    w->Disable();
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::qWait(120);
    EXPECT_EQ(spy.count(), 1);
  }
}

TEST(DelayedTap, DisabledIgnoresHoverPressAndTapAndShowsDimmedColours) {
  for (const auto& c : delayedCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<pressable> w(c.make());
    TapRecord record;
    w->OnTapped = record.Handler();
    const QColor bg(40, 120, 200, 255);
    // The order is background, hover, text; the hover colour is what the widget shows after
    // MouseIn near the end.
    w->SetColors(bg, QColor(1, 2, 3, 255), QColor(9, 9, 9, 255));
    w->resize(160, 60);
    w->show();
    w->Disable();

    // Called directly, so the widget's own methods have to ignore the pointer, whatever Qt does
    // with events for disabled widgets.
    w->MouseIn();
    w->MouseDown();
    EXPECT_FALSE(w->Hovered());
    EXPECT_FALSE(w->Pressed());
    w->Tapped();
    QTest::mouseClick(w.get(), Qt::LeftButton);
    EXPECT_EQ(c.background(w.get()), dim(bg, 0.45));
    EXPECT_EQ(c.overlay(w.get()).alpha(), 0);
    QTest::qWait(200);
    EXPECT_EQ(record.Calls(), 0);

    w->Enable();
    // Hovering has to start again here, because the MouseIn made while disabled was not
    // remembered.
    w->MouseIn();
    EXPECT_EQ(c.background(w.get()), QColor(1, 2, 3, 255));
    w->MouseOut();
    EXPECT_EQ(c.background(w.get()), bg);
  }
}

TEST(DelayedTap, AWidgetGoneWithinTheDelayDeliversNothing) {
  for (const auto& c : delayedCases()) {
    SCOPED_TRACE(c.name);
    TapRecord record;
    auto* w = c.make();
    w->OnTapped = record.Handler();
    w->resize(160, 60);
    w->show();
    QTest::mouseClick(w, Qt::LeftButton);
    // Deletes the widget while its tap is still pending; the 200 ms that follow outlast both the
    // 90 and the 70 ms delay.
    delete w;
    QTest::qWait(200);
    EXPECT_EQ(record.Calls(), 0);
  }
}

TEST(Button, HandlerPostsItsWidgetWorkBackToTheUIThread) {
  Button b("Connect");
  std::atomic<bool> ranOnUI{false};
  const auto ui = std::this_thread::get_id();
  // The reference is taken here on the UI thread and moved into the handler, which runs elsewhere
  // and must not touch the button directly.
  b.OnTapped = [&, self = UIRef(&b)] {
    postToUI(self, [&](Button& button) {
      ranOnUI = std::this_thread::get_id() == ui;
      button.SetText("Disconnect");
    });
  };
  b.resize(160, 60);
  b.show();
  QTest::mouseClick(&b, Qt::LeftButton);
  // Waiting also runs the event loop, without which the posted work would never execute. The flag
  // is set before the text, so it is settled once the text has changed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.Text() == "Disconnect"; }, 2000));
  EXPECT_TRUE(ranOnUI);
}

TEST(Button, DisabledTextIsLightGreyAndSizeFollowsTheLabel) {
  Button b("Sign in");
  b.SetColors(QColor(12, 198, 79), QColor(12, 182, 63), QColor(255, 0, 0));
  EXPECT_EQ(b.Label().color, QColor(255, 0, 0));
  EXPECT_TRUE(b.Label().style.bold);
  b.Disable();
  // The disabled grey replaces the red set above, while the background is the normal colour
  // dimmed: 198 becomes 108.
  EXPECT_EQ(b.Label().color, QColor(220, 220, 220, 255));
  EXPECT_EQ(b.Background().fill, QColor(6, 108, 43, 255));
  const QSizeF text = minSizeOf(b.Label());
  // Text is rounded up, then 32 is added across and 16 down; a label of 50.2 x 17.3 would give 83
  // x 34.
  EXPECT_EQ(b.MinSize(), QSize(std::ceil(text.width()) + 32, std::ceil(text.height()) + 16));
  const QSize before = b.MinSize();
  b.SetText("Sign in to your account");
  EXPECT_GT(b.MinSize().width(), before.width());
}

TEST(Button, PointerEnteringAndLeavingSwitchesTheHoverColour) {
  QWidget window;
  window.resize(300, 200);
  auto* b = new Button("Go", {}, &window);
  b->SetColors(QColor(10, 10, 10), QColor(200, 0, 0), QColor(255, 255, 255));
  b->setGeometry(50, 50, 100, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Starts outside the button, so that the next move really enters it. That move is in button
  // coordinates: (50, 20) is (100, 70) in the window.
  QTest::mouseMove(&window, QPoint(5, 5));
  QTest::mouseMove(b, QPoint(50, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->Hovered(); }, 1000));
  EXPECT_EQ(b->Background().fill, QColor(200, 0, 0));
  QTest::mouseMove(&window, QPoint(250, 180));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b->Hovered(); }, 1000));
  EXPECT_EQ(b->Background().fill, QColor(10, 10, 10));
}

TEST(CardButton, ContentIsInsetAndDecidesTheMinimumSize) {
  CardButton empty;
  EXPECT_EQ(empty.MinSize(), QSize(40, 40));

  auto* content = new QLabel("Monthly plan");
  content->setMinimumSize(100, 30);
  CardButton card(content);
  // The larger of hint and minimum counts in each direction, plus 12 on every side: a hint of 80 x
  // 17 would give 124 x 54.
  EXPECT_EQ(card.MinSize(), content->minimumSizeHint().expandedTo(QSize(100, 30)) + QSize(24, 24));
  card.SetCornerRadius(14);
  card.resize(220, 100);
  card.show();
  // 220 - 24 = 196 and 100 - 24 = 76. The shadow below sits 2 lower than the card and is 1 smaller
  // each way.
  EXPECT_EQ(content->geometry(), QRect(12, 12, 196, 76));
  EXPECT_EQ(card.Shadow().geom, QRectF(0, 2, 219, 99));
  EXPECT_EQ(card.Shadow().radius, 14);
  EXPECT_EQ(card.Background().geom, QRectF(0, 0, 220, 100));
}

TEST(CustomIconButton, TapHidesTheTooltipAndRunsTheHandlerAtOnceOnTheCallingThread) {
  QWidget window;
  window.resize(300, 300);
  TapRecord record;
  auto* b = new CustomIconButton("", QIcon(), record.Handler(), &window);
  b->setGeometry(100, 100, 40, 40);
  b->SetTooltip([] { return QStringLiteral("Website"); });
  window.show();
  b->TooltipObject()->Show();
  ASSERT_TRUE(b->TooltipVisible());

  QTest::mouseClick(b, Qt::LeftButton);
  // No event loop runs between click and checks, so hiding the tooltip, running the handler and
  // releasing the press all have to happen inside the click.
  EXPECT_FALSE(b->TooltipVisible());
  EXPECT_EQ(record.Calls(), 1);
  EXPECT_EQ(record.thread, std::this_thread::get_id());
  EXPECT_FALSE(b->Pressed());

  b->Disable();
  b->Tapped();
  EXPECT_EQ(record.Calls(), 1);
}

TEST(CustomIconButton, IconPlacementAndMinimumWidth) {
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::white);
  const QIcon icon(pixmap);
  struct Case {
    const char* text;
    bool onRight;
    int size;
    qreal wantX;  // for a 200 x 50 button
    qreal wantSide;
  };
  // Size 0 stands for the default of 18. Without text the icon is centred and the side is ignored,
  // x = 91 for 18; with text it keeps 10 from its edge, so x = 170 for size 20 on the right.
  const Case cases[] = {
      {"", false, 0, (200 - 18) / 2.0, 18},
      {"", true, 24, (200 - 24) / 2.0, 24},
      {"Mode", false, 20, 10, 20},
      {"Mode", true, 20, 200 - 10 - 20, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.onRight ? " right" : " left") + std::to_string(c.size));
    CustomIconButton b(c.text, icon, {});
    b.SetIconSize(c.size);
    b.SetIconOnRight(c.onRight);
    b.resize(200, 50);
    b.show();
    EXPECT_EQ(b.IconObject().geom, QRectF(c.wantX, (50 - c.wantSide) / 2, c.wantSide, c.wantSide));
    CustomIconButton plain(c.text, QIcon(), {});
    // The extra width is the icon plus 10 even when there is no text: 28 for the default size.
    EXPECT_EQ(b.MinSize().width(), plain.MinSize().width() + 10 + static_cast<int>(c.wantSide));
  }
}

TEST(IconFromData, AnSvgIconAndItsCopiesDrawItAtAnySizeAndBrokenDataGivesNone) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 1">)"
      R"(<rect width="1" height="1" fill="#ff0000"/><rect x="1" width="1" height="1" fill="#0000ff"/></svg>)";
  const auto bytes = [](const std::string& s) {
    return assets::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // Outlives the icon it is copied from, so the drawing below depends on the copy alone.
  QIcon copy;
  {
    const QIcon icon = IconFromData(bytes(svg));
    ASSERT_FALSE(icon.isNull());
    copy = icon;
  }
  // Kept aspect ratio: a 2:1 picture centred in a square, red left, blue right.
  for (const int side : {16, 48}) {
    SCOPED_TRACE(side);
    const QImage image = copy.pixmap(side, side).toImage();
    // At side 16 the picture fills the rows 4 to 11: (4, 8) is red, (12, 8) is blue, and (8, 1)
    // lies above it and stays transparent.
    EXPECT_EQ(image.pixelColor(side / 4, side / 2), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(3 * side / 4, side / 2), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(side / 2, 1).alpha(), 0);
  }
  EXPECT_TRUE(IconFromData(bytes("<svg this is not a picture")).isNull());
}

}  // namespace
}  // namespace korvane::custom
