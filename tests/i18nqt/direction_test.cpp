/*
 * Checks that a row or label moves to the right edge for Persian and Arabic and to the left edge
 * for the other languages. Each row is laid out at a fixed width inside a widget that is not
 * shown, and the label's geometry is then compared with the edges. The language must be set before
 * a row is built or refilled, and a refilled row needs relayout() before its geometry is read.
 */
#include "gui/i18n_qt/direction.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <memory>

#include "gui/custom/theme.hpp"
#include "support/i18n_language.hpp"

namespace korvane::i18nqt {
namespace {

using testsupport::LanguageScope;

constexpr int kRowWidth = 400;
constexpr int kWidgetWidth = 60;

// A row of fixed width holding box, laid out as it would be on screen.
class Row {
 public:
  // setLayout() hands the box to the host and makes the box's widgets its children, so labels made
  // with new are deleted with the row.
  explicit Row(QHBoxLayout* box) : host_(std::make_unique<QWidget>()) {
    host_->setLayout(box);
    host_->resize(kRowWidth, 40);
    relayout();
  }
  void relayout() {
    host_->layout()->activate();
    host_->layout()->setGeometry(QRect(0, 0, kRowWidth, 40));
  }
  QWidget* host() { return host_.get(); }
  QHBoxLayout* box() { return static_cast<QHBoxLayout*>(host_->layout()); }

 private:
  std::unique_ptr<QWidget> host_;
};

QLabel* fixedLabel() {
  auto* label = new QLabel("x");
  // With a fixed 60 pixels in a row of 400, the label can't stretch to touch both edges and pass
  // either check.
  label->setFixedSize(kWidgetWidth, 20);
  return label;
}

// QRect::right() is left + width - 1, so a label of 60 placed at x = 340 ends at 399.
bool atRightEdge(const QWidget* w) { return w->geometry().right() == kRowWidth - 1; }
bool atLeftEdge(const QWidget* w) { return w->geometry().left() == 0; }

TEST(AlignTrailingBox, PutsTheWidgetAtTheEdgeOfTheLanguage) {
  struct Case {
    std::string_view code;
    bool right;
  } cases[] = {{"fa", true}, {"ar", true}, {"en", false}, {"de", false}, {"zh", false}, {"ru", false}};
  for (const auto& c : cases) {
    LanguageScope scope(c.code);
    QLabel* label = fixedLabel();
    Row row(alignTrailingBox(label));
    EXPECT_EQ(row.box()->count(), 2) << c.code;
    EXPECT_EQ(row.box()->contentsMargins(), QMargins()) << c.code;
    EXPECT_EQ(row.box()->spacing(), std::lround(custom::CurrentTheme()->Size("padding"))) << c.code;
    EXPECT_EQ(c.right ? atRightEdge(label) : atLeftEdge(label), true)
        << c.code << " " << label->geometry().x();
  }
}

TEST(ApplyDirectionalRow, RefillsTheBoxForTheNewLanguage) {
  LanguageScope scope("en");
  QLabel* label = fixedLabel();
  Row row(directionalRow(label));
  ASSERT_TRUE(atLeftEdge(label));

  // QPointer turns null when the label is deleted, so the test can still ask about it afterwards.
  QPointer<QLabel> stray = new QLabel("old");
  row.box()->addWidget(stray);
  scope.set("fa");
  applyDirectionalRow(row.box(), label);
  row.relayout();
  EXPECT_EQ(row.box()->count(), 2);
  EXPECT_TRUE(atRightEdge(label)) << label->geometry().x();
  // No event loop runs here, so a deletion put off with deleteLater() has to be delivered by hand
  // before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(stray.isNull()) << "a dropped member stays behind as a stray child";

  scope.set("en");
  applyDirectionalRow(row.box(), label);
  row.relayout();
  EXPECT_EQ(row.box()->count(), 2);
  EXPECT_TRUE(atLeftEdge(label));
}

TEST(ApplyDirectionalRow, LeavesTheBoxAloneWithoutBoxOrWidget) {
  LanguageScope scope("fa");
  QLabel* label = fixedLabel();
  Row row(new QHBoxLayout);
  row.box()->addWidget(label);
  applyDirectionalRow(row.box(), nullptr);
  EXPECT_EQ(row.box()->count(), 1);
  applyDirectionalRow(nullptr, label);  // must not crash
}

TEST(ApplyDirectionalLabel, AlignsToTheLanguageEdgeAndKeepsTheVerticalAlignment) {
  QLabel label("متن");
  label.setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  LanguageScope scope("ar");
  applyDirectionalLabel(&label);
  // AlignAbsolute keeps Qt from swapping left and right when the widget's own layout direction is
  // right-to-left.
  EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignBottom);
  scope.set("de");
  applyDirectionalLabel(&label);
  EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignBottom);
  applyDirectionalLabel(nullptr);  // must not crash
}

}  // namespace
}  // namespace korvane::i18nqt
