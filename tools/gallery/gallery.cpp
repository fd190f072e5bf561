#include "gallery.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <QBoxLayout>
#include <QLabel>

#include "assets/assets.hpp"
#include "gui/custom/button.hpp"
#include "gui/custom/card_button.hpp"
#include "gui/custom/dispatch.hpp"
#include "gui/custom/fancy_label.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "gui/custom/tooltip.hpp"
#include "gui/i18n/tr.hpp"

namespace korvane::gallery {
namespace {

using i18n::TextAlign;

QString tr(const char* key) { return QString::fromStdString(i18n::Tr(key)); }

QIcon icon(const char* path) {
  auto bytes = assets::GetAsset(path);
  return bytes ? custom::IconFromData(*bytes) : QIcon();
}

// A row of widgets; right-to-left languages read it from the right.
QHBoxLayout* row(std::vector<QWidget*> widgets) {
  auto* box = new QHBoxLayout;
  box->setSpacing(10);
  if (i18n::isRightToLeft()) {
    box->addStretch(1);
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) box->addWidget(*it);
  } else {
    for (auto* w : widgets) box->addWidget(w);
    box->addStretch(1);
  }
  return box;
}

custom::FontLabel* heading(const char* text) {
  auto* label = new custom::FontLabel(text, i18n::textAlignForLanguage(), "IRANYEKAN-BOLD");
  label->SetColor(custom::ThemeColor("placeholder"));
  label->SetTextSize(custom::ThemeSize("subHeadingText"));
  return label;
}

// The four states of the pressable family: normal, hovered, pressed, disabled.
template <class Make>
std::vector<QWidget*> states(Make make) {
  std::vector<QWidget*> out;
  for (int state = 0; state < 4; ++state) {
    custom::pressable* w = make(state);
    if (state == 1) w->MouseIn();
    if (state == 2) w->MouseDown();
    if (state == 3) w->Disable();
    out.push_back(w);
  }
  return out;
}

QLabel* caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet("color: rgb(230, 232, 236); background: transparent;");
  return label;
}

}  // namespace

QWidget* BuildGallery() {
  auto* window = new QWidget;
  window->setObjectName("gallery");
  window->setWindowTitle("Korvane widgets");
  window->setAutoFillBackground(true);
  auto* page = new QVBoxLayout(window);
  page->setContentsMargins(16, 12, 16, 16);
  page->setSpacing(8);

  const QString labels[] = {tr("ui.login.button"), tr("ui.login.createAccount"), tr("ui.pricing.purchase"),
                            tr("ui.buy")};
  page->addWidget(heading("Button"));
  // The first button counts its taps: a tap runs the handler on a background
  // task, which posts the new text back to the UI thread.
  page->addLayout(row(states([&](int i) {
    auto* b = new custom::Button(labels[i]);
    if (i == 0) {
      b->OnTapped = [self = custom::UIRef(b), label = labels[0],
                     taps = std::make_shared<std::atomic<int>>()] {
        const int n = ++*taps;
        custom::postToUI(self, [label, n](custom::Button& button) {
          button.SetText(QStringLiteral("%1 (%2)").arg(label).arg(n));
        });
      };
    }
    return b;
  })));

  page->addWidget(heading("CardButton"));
  page->addLayout(row(states([&](int i) {
    auto* card = new custom::CardButton(caption(i % 2 ? "۳۰ روز · \u206650 GiB\u2069" : "30 days · 50 GiB"));
    card->setMinimumWidth(150);
    return card;
  })));

  page->addWidget(heading("CustomIconButton"));
  auto* lang = new custom::CustomIconButton("", icon("img/translation.svg"), {});
  lang->SetIconSize(20);
  lang->SetCornerRadius(8);
  lang->SetColors(QColor(0, 0, 0, 0), QColor(45, 47, 49, 120), QColor(230, 232, 236));
  lang->SetBorder(QColor(0, 0, 0, 255), 2);
  lang->setObjectName("tooltipOwner");
  lang->SetTooltip([] { return tr("tooltip.changeLanguage"); });
  auto* website = new custom::CustomIconButton(tr("tooltip.website"), icon("img/website.svg"), {});
  auto* appvpn = new custom::CustomIconButton(tr("tooltip.selectApp"), icon("img/vpn-window.svg"), {});
  appvpn->SetIconOnRight(true);
  auto* logout = new custom::CustomIconButton(tr("tooltip.more"), icon("img/ExitBtnSVG.svg"), {});
  logout->MouseIn();
  auto* pressed = new custom::CustomIconButton("", icon("img/menu-active.svg"), {});
  pressed->MouseDown();
  auto* disabled = new custom::CustomIconButton(tr("tooltip.proxy"), icon("img/AddBtnSVG.svg"), {});
  disabled->Disable();
  page->addLayout(row({lang, website, appvpn, logout, pressed, disabled}));

  page->addWidget(heading("FontLabel"));
  page->addWidget(new custom::FontLabel("سلام! به \u2066Korvane\u2069 خوش آمدید، سرور \u20661.1.1.1\u2069",
                                        TextAlign::Trailing, ""));
  page->addWidget(new custom::FontLabel("مرحباً بك في Korvane", TextAlign::Center, "IRANYEKAN-BOLD"));
  page->addWidget(new custom::FontLabel("已连接到服务器 · Подключено · Verbunden", TextAlign::Leading, ""));

  page->addWidget(heading("FancyLabel"));
  using namespace std::chrono_literals;
  auto* traffic =
      new custom::FancyLabel(tr("ui.remainingTraffic"), QString::fromStdString(i18n::FormatGiB(12.5)));
  auto* time = new custom::FancyLabel(tr("ui.remainingTime"),
                                      QString::fromStdString(i18n::FormatDuration(47h + 59min)));
  auto* expired =
      new custom::FancyLabel(tr("ui.remainingTime"), QString::fromStdString(i18n::FormatDuration(0s)));
  for (auto* l : {traffic, time, expired}) l->setMinimumWidth(150);
  page->addLayout(row({traffic, time, expired}));

  page->addWidget(heading("TogglePill"));
  auto* on = new custom::TogglePill(true, {});
  auto* off = new custom::TogglePill(false, {});
  auto* off2 = new custom::TogglePill(false, {});
  off2->SetDisabled(true);
  auto* small = new custom::TogglePill(true, {});
  small->SetTexts("", "");
  small->SetPillSize(QSize(60, 26));
  auto* dns = new custom::TogglePill(false, {});
  dns->SetTexts(tr("ui.dns.fallback.on"), tr("ui.dns.fallback.off"));
  dns->SetPillSize(QSize(130, 40));
  dns->setObjectName("bottomTooltipOwner");
  dns->SetTooltip([] { return QString::fromStdString(i18n::FormatBidi(i18n::Tr("tooltip.dns.custom"))); });
  page->addLayout(row({on, off, off2, small, dns}));
  page->addStretch(1);

  auto* layer = new custom::TooltipLayer(window);
  lang->SetTooltipHost(layer);
  dns->SetTooltipHost(layer);
  return window;
}

void ShowTooltips(QWidget* gallery) {
  if (auto* b = gallery->findChild<custom::CustomIconButton*>("tooltipOwner")) b->TooltipObject()->Show();
  if (auto* p = gallery->findChild<custom::TogglePill*>("bottomTooltipOwner")) p->ShowTooltip();
}

}  // namespace korvane::gallery
