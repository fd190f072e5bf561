#include "gui/custom/tooltip.hpp"

#include <chrono>

#include <QTest>

#include <gtest/gtest.h>

#include "gui/custom/icon_button.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::custom {
namespace {

// A 300 x 600 window with a tooltip layer and one owner widget.
class TooltipTest : public testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 600);
    owner = new QWidget(&window);
    owner->setGeometry(130, 100, 40, 30);
    layer = new TooltipLayer(&window);
    tip = new Tooltip(owner);
    tip->SetTextGetter([this] {
      if (++reads == 1) firstRead = std::chrono::steady_clock::now();
      return text;
    });
    tip->SetHost(layer);
    window.show();
  }

  QWidget window;
  QWidget* owner = nullptr;
  TooltipLayer* layer = nullptr;
  Tooltip* tip = nullptr;
  QString text = QStringLiteral("Connection mode");
  int reads = 0;
  std::chrono::steady_clock::time_point firstRead;
};

TEST_F(TooltipTest, StayingShowsItOnceAfterTheDelay) {
  const auto hovered = std::chrono::steady_clock::now();
  tip->Hover();
  EXPECT_FALSE(tip->Visible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip->Visible(); }, 2000));
  EXPECT_GE(firstRead - hovered, std::chrono::milliseconds(99));
  tip->Moved();
  QTest::qWait(250);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(tip->Value(), text);
  ASSERT_NE(tip->Bubble(), nullptr);
  EXPECT_TRUE(tip->Bubble()->isVisible());
  EXPECT_TRUE(layer->Contains(tip->Bubble()));
  EXPECT_FALSE(layer->Contains(owner));

  tip->Leave();
  EXPECT_FALSE(tip->Visible());
  EXPECT_FALSE(tip->Bubble()->isVisible());
}

TEST_F(TooltipTest, PassingFasterThanTheDelayShowsNothing) {
  tip->Hover();
  tip->Leave();
  QTest::qWait(250);
  EXPECT_FALSE(tip->Visible());
  EXPECT_EQ(reads, 0);

  // Coming back restarts the delay: the earlier pass adds no second showing.
  tip->Hover();
  tip->Leave();
  tip->Hover();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip->Visible(); }, 2000));
  QTest::qWait(200);
  EXPECT_EQ(reads, 1);
}

TEST_F(TooltipTest, PointerOverTheOwnerDrivesIt) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* button = new CustomIconButton("", QIcon(), {}, &window);
  button->setGeometry(20, 300, 40, 40);
  button->SetTooltip([] { return QStringLiteral("Language"); });
  button->SetTooltipHost(layer);
  button->show();
  QTest::mouseMove(&window, QPoint(200, 500));
  QTest::mouseMove(button, QPoint(20, 20));
  QTest::mouseMove(&window, QPoint(200, 500));
  QTest::qWait(250);
  EXPECT_FALSE(button->TooltipVisible());

  QTest::mouseMove(button, QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->TooltipVisible(); }, 2000));
  QTest::mouseMove(&window, QPoint(200, 500));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button->TooltipVisible(); }, 1000));
}

TEST_F(TooltipTest, DisabledOwnerOrEmptyTextShowsNothing) {
  bool disabled = true;
  tip->SetDisabledCheck([&] { return disabled; });
  tip->Hover();
  QTest::qWait(250);
  EXPECT_FALSE(tip->Visible());

  disabled = false;
  text.clear();
  tip->Hover();
  QTest::qWait(250);
  EXPECT_FALSE(tip->Visible());
  EXPECT_EQ(reads, 1);
}

TEST_F(TooltipTest, PlacementBelowAboveAndClampedToTheEdges) {
  struct Case {
    const char* name;
    QRect owner;
    bool above;
  };
  const Case cases[] = {
      {"middle", {130, 100, 40, 30}, false},
      {"bottom edge", {130, 560, 40, 30}, true},
      {"left edge", {0, 100, 10, 30}, false},
      {"right edge", {290, 100, 10, 30}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owner->setGeometry(c.owner);
    tip->Show();
    const QRectF bg = tip->Background().geom;
    const QSizeF textSize = minSizeOf(tip->Text());
    EXPECT_EQ(bg.size(), QSizeF(textSize.width() + 16, textSize.height() + 8));
    const qreal wantY = c.above ? c.owner.top() - 6 - bg.height() : c.owner.top() + c.owner.height() + 6;
    EXPECT_EQ(bg.y(), wantY);
    qreal wantX = c.owner.left() + c.owner.width() / 2.0 - bg.width() / 2;
    wantX = std::max(std::min(wantX, 300 - 4 - bg.width()), 4.0);
    EXPECT_EQ(bg.x(), wantX);
    EXPECT_EQ(tip->Text().geom.topLeft(), bg.topLeft() + QPointF(8, 4));
  }
  EXPECT_EQ(tip->Background().fill, QColor(17, 92, 44, 255));
  EXPECT_EQ(tip->Background().radius, 8);
  EXPECT_EQ(tip->Text().color, QColor(230, 232, 236));
  EXPECT_TRUE(tip->Text().style.bold);
}

TEST_F(TooltipTest, LayerCoversItsParentThroughResizesAndReparenting) {
  EXPECT_EQ(layer->geometry(), QRect(0, 0, 300, 600));
  window.resize(400, 600);
  EXPECT_EQ(layer->geometry(), QRect(0, 0, 400, 600));
  QWidget other;
  other.resize(120, 80);
  other.show();
  layer->setParent(&other);
  EXPECT_EQ(layer->geometry(), QRect(0, 0, 120, 80));
  other.resize(150, 90);
  EXPECT_EQ(layer->geometry(), QRect(0, 0, 150, 90));
  layer->setParent(&window);
}

TEST_F(TooltipTest, LayerHoldsEachTooltipOnceAndHidesAll) {
  layer->Add(tip);
  tip->SetHost(layer);
  EXPECT_EQ(layer->Count(), 1u);
  auto* other = new Tooltip(owner);
  other->SetTextGetter([] { return QStringLiteral("Other"); });
  layer->Add(other);
  tip->Show();
  other->Show();
  EXPECT_EQ(layer->Count(), 2u);
  EXPECT_EQ(other->Bubble()->parentWidget(), layer);
  layer->HideAll();
  EXPECT_FALSE(tip->Visible());
  EXPECT_FALSE(other->Visible());
  delete other;
  EXPECT_EQ(layer->Count(), 1u);
}

TEST(IconButtonTooltip, TextIsIsolatedAndAlignedForTheLanguage) {
  const QString source = QStringLiteral("سرور 1.1.1.1");
  struct Case {
    const char* language;
    QString want;
    i18n::TextAlign align;
  };
  const Case cases[] = {
      {"fa", QStringLiteral("سرور \u20661.1.1.1\u2069"), i18n::TextAlign::Trailing},
      {"ar", QStringLiteral("سرور \u20661.1.1.1\u2069"), i18n::TextAlign::Trailing},
      {"en", source, i18n::TextAlign::Leading},
  };
  const auto before = i18n::currentLanguage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(i18n::setCurrentLanguage(c.language));
    QWidget window;
    window.resize(300, 300);
    auto* b = new CustomIconButton("", QIcon(), {}, &window);
    b->setGeometry(10, 10, 40, 40);
    b->SetTooltip([&] { return source; });
    window.show();
    b->TooltipObject()->Show();
    EXPECT_EQ(b->TooltipObject()->Value(), c.want);
    EXPECT_EQ(b->TooltipObject()->Text().alignment, c.align);
  }
  ASSERT_TRUE(i18n::setCurrentLanguage(before));
}

}  // namespace
}  // namespace korvane::custom
