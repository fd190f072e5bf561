/*
 * Drives the page switch as a small state machine on the UI thread. fadeTo sets animating_,
 * darkens the overlay and arms a timer; fadeMiddle swaps the pages while the overlay is dark and
 * starts the way back; fadeEnd hides the overlay, clears animating_ and runs the steps AfterFade
 * queued meanwhile. While animating_ is set, another fadeTo is refused. Stacking within the shared
 * grid cell is kept by raising widgets in a fixed order.
 */
#include "gui/shell/window.hpp"

#include <utility>

#include <QCloseEvent>
#include <QEasingCurve>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "base/log.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/tooltip.hpp"
#include "gui/custom/window_system.hpp"

namespace korvane::shell {

namespace {

std::size_t indexOf(Page page) { return static_cast<std::size_t>(page); }

}  // namespace

MainWindow::MainWindow() {
  setWindowTitle("Korvane");
  setFixedSize(kWindowWidth, kWindowHeight);

  stack_ = new QWidget(this);
  auto* outer = new QGridLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stack_, 0, 0);

  // Every page, the overlay and the tooltip layer share one cell; raising
  // decides what is drawn on top.
  grid_ = new QGridLayout(stack_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  overlay_ = new FadeOverlay(stack_, kFadeMaxAlpha);
  overlay_->hide();
  grid_->addWidget(overlay_, 0, 0);
  tooltipLayer_ = new custom::TooltipLayer(stack_);

  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kFadeHalfMs);
  animation_.setEasingCurve(QEasingCurve::InOutQuad);
  // The eased progress runs from 0 to 1 in both halves, and darkening_ picks the direction: at
  // 0.25 the alpha is 50 on the way to dark and 150 on the way back.
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, overlay_, [this](const QVariant& v) {
    const double p = v.toDouble();
    overlay_->SetAlpha(static_cast<int>((darkening_ ? p : 1.0 - p) * kFadeMaxAlpha));
  });
  Centre();
}

// Stopped while the overlay that the valueChanged handler draws on still exists; child widgets go
// later, in the QWidget destructor.
MainWindow::~MainWindow() { animation_.stop(); }

void MainWindow::SetPage(Page which, QWidget* page) {
  auto& slot = pages_[indexOf(which)];
  // Setting the same page again must not delete it. A null page deletes the old one and leaves the
  // slot empty.
  if (slot && slot != page) slot->deleteLater();
  slot = page;
  if (!page) return;
  page->setParent(stack_);
  page->hide();
  grid_->addWidget(page, 0, 0);
  restack();
}

QWidget* MainWindow::PageWidget(Page which) const { return pages_[indexOf(which)]; }

// Each raise() puts its widget on top, so the order of the calls is the stacking order, with the
// tooltips last and highest.
void MainWindow::restack() {
  for (const auto& page : pages_) {
    if (page) page->raise();
  }
  overlay_->raise();
  tooltipLayer_->raise();
}

bool MainWindow::fadeTo(Page show, Page hide) {
  if (animating_ || !PageWidget(show)) return false;
  hideTooltips();
  animating_ = true;
  overlay_->SetAlpha(0);
  overlay_->show();
  overlay_->raise();
  tooltipLayer_->raise();
  startHalf(true);
  QPointer<MainWindow> self(this);
  QTimer::singleShot(kFadeHalfMs, this, [self, show, hide] {
    if (self) self->fadeMiddle(show, hide);
  });
  return true;
}

void MainWindow::startHalf(bool darken) {
  // The timer that ends a half can fire before the animation has finished, and start() does
  // nothing on a running animation.
  animation_.stop();
  darkening_ = darken;
  animation_.start();
}

void MainWindow::fadeMiddle(Page show, Page hide) {
  if (show != Page::Pricing) setFixedSize(kWindowWidth, kWindowHeight);
  if (auto* old = PageWidget(hide); old && hide != show) old->hide();
  if (auto* page = PageWidget(show)) page->show();
  overlay_->raise();
  tooltipLayer_->raise();
  startHalf(false);
  QPointer<MainWindow> self(this);
  QTimer::singleShot(kFadeHalfMs, this, [self] {
    if (self) self->fadeEnd();
  });
}

void MainWindow::fadeEnd() {
  animation_.stop();
  overlay_->hide();
  overlay_->SetAlpha(0);
  animating_ = false;
  // The queue is emptied and animating_ cleared before the steps run, so a step may start a new
  // fade, and what is queued during that fade waits for its end without changing the list being
  // walked.
  auto pending = std::exchange(afterFade_, {});
  for (auto& fn : pending) {
    // One failing step must not keep the others from running.
    try {
      fn();
    } catch (const std::exception& e) {
      base::Log("[ui panic] %s", std::string(e.what()));
    }
  }
}

void MainWindow::ShowOnly(Page show) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i]) continue;
    pages_[i]->setVisible(i == indexOf(show));
  }
  restack();
}

void MainWindow::AfterFade(std::function<void()> fn) {
  if (!fn) return;
  if (!animating_) {
    fn();
    return;
  }
  afterFade_.push_back(std::move(fn));
}

void MainWindow::setWindowSize(int width, int height) {
  custom::postToUI(self_, [width, height](MainWindow& window) { window.setFixedSize(width, height); });
}

void MainWindow::Centre() {
  if (!custom::CanPlaceWindows()) return;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // An available area of 1920 x 1040 at the origin has its centre at (959, 519), which puts a 300
  // x 600 window at (809, 219).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::ShowAndRaise(const std::string& activationToken) {
  custom::ShowAndActivate(*this, QByteArray::fromStdString(activationToken));
}

void MainWindow::hostTooltipButtons(const std::vector<custom::CustomIconButton*>& buttons) {
  for (custom::CustomIconButton* button : buttons) {
    if (!button) continue;
    button->SetTooltipHost(tooltipLayer_);
    // Held as a QPointer, so a button deleted later reads as null and is skipped.
    tooltipButtons_.emplace_back(button);
  }
}

void MainWindow::refreshTooltips() {
  for (const auto& button : tooltipButtons_) {
    if (button) button->RefreshTooltip();
  }
}

void MainWindow::hideTooltips() {
  tooltipLayer_->HideAll();
  for (const auto& button : tooltipButtons_) {
    if (button) button->HideTooltip();
  }
}

void MainWindow::SetCloseHandler(std::function<void()> onClose) { onClose_ = std::move(onClose); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!onClose_) {
    QWidget::closeEvent(event);
    return;
  }
  // Ignoring the event keeps the window open; whether it then goes away is up to the handler.
  event->ignore();
  onClose_();
}

}  // namespace korvane::shell
