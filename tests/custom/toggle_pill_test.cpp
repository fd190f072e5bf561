#include "gui/custom/toggle_pill.hpp"

#include <thread>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::custom {
namespace {

using std::chrono::milliseconds;

const QColor kOnBG(34, 197, 94, 255);
const QColor kOffBG(60, 63, 68, 255);
const QColor kOnText(255, 255, 255, 230);
const QColor kOffText(200, 200, 200, 255);

TEST(TogglePill, DefaultsAndLayoutInBothStates) {
  TogglePill pill(false, {});
  pill.resize(90, 40);
  pill.show();
  EXPECT_EQ(pill.sizeHint(), QSize(90, 40));
  EXPECT_EQ(pill.Background().fill, kOffBG);
  EXPECT_EQ(pill.Background().radius, 20);
  EXPECT_EQ(pill.KnobObj().geom, QRectF(3, 3, 34, 34));
  EXPECT_EQ(pill.KnobObj().fill, QColor(255, 255, 255, 255));
  EXPECT_EQ(pill.Label().text, "OFF");
  EXPECT_EQ(pill.Label().color, kOffText);
  EXPECT_DOUBLE_EQ(pill.Label().size, 40 * 0.38);
  EXPECT_FALSE(pill.Label().style.bold);
  EXPECT_EQ(pill.Label().geom, QRectF(37, 0, 53, 40));  // beside the knob, never under it

  pill.SetCheckedSilent(true);
  EXPECT_EQ(pill.KnobObj().geom, QRectF(90 - 34 - 3, 3, 34, 34));
  EXPECT_EQ(pill.Background().fill, kOnBG);
  EXPECT_EQ(pill.Label().text, "ON");
  EXPECT_EQ(pill.Label().color, kOnText);
  EXPECT_TRUE(pill.Label().style.bold);
  EXPECT_EQ(pill.Label().geom, QRectF(0, 0, 53, 40));

  pill.SetCornerRadius(6);
  pill.SetTextSizes(11, 9);
  EXPECT_EQ(pill.Background().radius, 6);
  EXPECT_EQ(pill.Label().size, 11);
}

TEST(TogglePill, WithoutASizeThePillSizeGivesThePositions) {
  TogglePill pill(true, {});
  pill.SetPillSize(QSize(60, 26));
  EXPECT_EQ(pill.KnobObj().geom, QRectF(60 - 20 - 3, 3, 20, 20));
  pill.SetPillSize(QSize());
  EXPECT_EQ(pill.KnobObj().geom, QRectF(64 - 26 - 3, 3, 26, 26));
}

TEST(TogglePill, FrameEasesAndSwitchesTheTextAtHalfTime) {
  const PillLook off{0, kOffBG, kOffText, false};
  const PillLook on{1, kOnBG, kOnText, true};
  struct Case {
    int elapsed;
    int duration;
    qreal knob;
    bool onText;
  };
  const Case cases[] = {
      {0, 180, 0, false},   {45, 180, 0.125, false}, {89, 180, 2 * (89 / 180.0) * (89 / 180.0), false},
      {90, 180, 0.5, true}, {135, 180, 0.875, true}, {180, 180, 1, true},
      {500, 180, 1, true},  {0, 0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    const PillLook look = pillFrame(off, on, milliseconds(c.elapsed), milliseconds(c.duration));
    EXPECT_NEAR(look.knobPos, c.knob, 1e-9);
    EXPECT_EQ(look.onText, c.onText);
  }
  EXPECT_EQ(pillFrame(off, on, milliseconds(0), milliseconds(180)).background, kOffBG);
  EXPECT_EQ(pillFrame(off, on, milliseconds(180), milliseconds(180)).background, kOnBG);
  const QColor mid = pillFrame(off, on, milliseconds(90), milliseconds(180)).background;
  EXPECT_EQ(mid, QColor(47, 130, 81, 255));
}

TEST(TogglePill, TapFlipsTheStateAndReportsItOnTheUIThread) {
  std::vector<bool> changes;
  std::vector<std::thread::id> threads;
  TogglePill pill(false, [&](bool on) {
    changes.push_back(on);
    threads.push_back(std::this_thread::get_id());
  });
  pill.resize(90, 40);
  pill.show();
  QTest::mouseClick(&pill, Qt::LeftButton);
  EXPECT_TRUE(pill.Checked());
  ASSERT_EQ(changes, std::vector<bool>{true});
  EXPECT_EQ(threads.front(), std::this_thread::get_id());

  pill.SetChecked(true);  // no change, no report
  pill.SetCheckedSilent(false);
  EXPECT_FALSE(pill.Checked());
  pill.SetDisabled(true);
  QTest::mouseClick(&pill, Qt::LeftButton);
  pill.Tapped();
  EXPECT_FALSE(pill.Checked());
  EXPECT_EQ(changes.size(), 1u);
}

TEST(TogglePill, ToggledSignalAndCheckedPropertyFollowTheState) {
  QWidget page;
  auto* pill = new TogglePill(false, {}, &page);
  EXPECT_EQ(pill->objectName(), "togglePill");
  QSignalSpy spy(pill, &TogglePill::toggled);
  pill->resize(90, 40);
  page.show();

  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toBool(), true);
  EXPECT_TRUE(pill->property("checked").toBool());

  pill->SetCheckedSilent(false);  // a state set by the program is no toggle
  pill->SetChecked(false);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(pill->setProperty("checked", true));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_TRUE(pill->Checked());
}

TEST(TogglePill, TwoTogglesWithinTheAnimationEndInTheFinalState) {
  std::vector<bool> changes;
  TogglePill pill(false, [&](bool on) { changes.push_back(on); });
  pill.resize(90, 40);
  pill.show();
  QTest::mouseClick(&pill, Qt::LeftButton);
  EXPECT_TRUE(pill.Animating());
  // Let the knob get under way, then turn back while it moves.
  (void)QTest::qWaitFor([&] { return pill.KnobObj().geom.x() > 3; }, 120);
  QTest::mouseClick(&pill, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pill.Animating(); }, 2000));
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(pill.Checked());
  EXPECT_EQ(pill.Background().fill, kOffBG);
  EXPECT_EQ(pill.Label().text, "OFF");
  EXPECT_EQ(pill.Label().color, kOffText);
  EXPECT_EQ(pill.KnobObj().geom.x(), 3);
}

TEST(TogglePill, ZeroDurationJumps) {
  TogglePill pill(false, {});
  pill.resize(90, 40);
  pill.SetDuration(milliseconds(0));
  pill.SetChecked(true);
  EXPECT_FALSE(pill.Animating());
  EXPECT_EQ(pill.KnobObj().geom.x(), 53);
  EXPECT_EQ(pill.Label().text, "ON");
}

TEST(TogglePill, TooltipFollowsTheGetterAndHidesWhenDisabled) {
  QWidget window;
  window.resize(300, 300);
  bool automatic = true;
  auto* pill = new TogglePill(
      true, [&](bool on) { automatic = on; }, &window);
  pill->setGeometry(100, 100, 60, 26);
  pill->SetTooltip(
      [&] { return pill->Checked() ? QStringLiteral("Automatic DNS") : QStringLiteral("Custom DNS"); },
      [] { return i18n::TextAlign::Trailing; });
  window.show();
  pill->ShowTooltip();
  EXPECT_EQ(pill->TooltipObject()->Value(), "Automatic DNS");
  EXPECT_EQ(pill->TooltipObject()->Text().alignment, i18n::TextAlign::Trailing);
  pill->Tapped();
  EXPECT_FALSE(automatic);
  EXPECT_EQ(pill->TooltipObject()->Value(), "Custom DNS");
  pill->SetDisabled(true);
  EXPECT_FALSE(pill->TooltipObject()->Visible());
}

}  // namespace
}  // namespace korvane::custom
