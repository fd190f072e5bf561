// The main window: one fixed-size window whose content is a stack of pages
// with the fade overlay and the tooltip layer drawn over them.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include "gui/custom/fade_layer.hpp"

#include "gui/custom/dispatch.hpp"

class QGridLayout;

namespace korvane::custom {
class CustomIconButton;
class TooltipLayer;
}  // namespace korvane::custom

namespace korvane::shell {

// The pages, in their stacking order (later ones are drawn over earlier ones).
enum class Page { Login, Main, Register, Pricing };

inline constexpr int kWindowWidth = 300;
inline constexpr int kWindowHeight = 600;
inline constexpr int kFadeHalfMs = 220;
inline constexpr int kFadeMaxAlpha = 200;

// The overlay of the page fades, capped at kFadeMaxAlpha.
using FadeOverlay = custom::FadeLayer;

// UI thread, unless said otherwise.
class MainWindow : public QWidget {
 public:
  MainWindow();
  ~MainWindow() override;

  // Puts page into the stack at its place (replacing an earlier one, which is
  // deleted), hidden. The window takes ownership.
  void SetPage(Page which, QWidget* page);
  QWidget* PageWidget(Page which) const;  // null until set

  // Switches from hide to show with a fade through black: 220 ms to alpha
  // 200, the switch (and 300 x 600 unless show is the pricing page), 220 ms
  // back. Ignored, returning false, while another fade runs or when show
  // is missing.
  bool fadeTo(Page show, Page hide);
  // Shows one page at once and hides the others.
  void ShowOnly(Page show);
  bool Animating() const { return animating_; }
  // Runs fn when no fade runs: at once, or after the running fade ended.
  void AfterFade(std::function<void()> fn);

  // Sets the fixed window size. Any thread: posted to the UI thread.
  void setWindowSize(int width, int height);
  // Centres the window on its screen where the window system lets it.
  void Centre();
  // Shows, raises and focuses the window, also when hidden or minimised;
  // on Wayland with the activation token a second start passed on, if any.
  void ShowAndRaise(const std::string& activationToken = {});

  // Called instead of closing when the user closes the window; without one
  // the window closes.
  void SetCloseHandler(std::function<void()> onClose);

  // Draws the buttons' tooltips on the window's tooltip layer; missing
  // buttons are skipped.
  void hostTooltipButtons(const std::vector<custom::CustomIconButton*>& buttons);
  // Re-reads the text and direction of the hosted buttons' tooltips (after a
  // language change).
  void refreshTooltips();
  void hideTooltips();

  custom::TooltipLayer* TooltipLayer() const { return tooltipLayer_; }
  FadeOverlay* Overlay() const { return overlay_; }
  QWidget* Stack() const { return stack_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void restack();
  void startHalf(bool darken);
  void fadeMiddle(Page show, Page hide);
  void fadeEnd();

  QWidget* stack_ = nullptr;
  QGridLayout* grid_ = nullptr;
  std::array<QPointer<QWidget>, 4> pages_;
  FadeOverlay* overlay_ = nullptr;
  custom::TooltipLayer* tooltipLayer_ = nullptr;
  QVariantAnimation animation_;
  bool animating_ = false;
  bool darkening_ = true;  // the running half goes towards black
  std::vector<std::function<void()>> afterFade_;
  std::vector<QPointer<custom::CustomIconButton>> tooltipButtons_;
  std::function<void()> onClose_;
  custom::UIRef<MainWindow> self_{this};  // for posts from other threads
};

}  // namespace korvane::shell
