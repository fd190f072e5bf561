#include "gui/app/ui.hpp"

#include <utility>

#include "gui/uithread/uithread.hpp"

namespace korvane::app {

void UI(std::function<void()> fn, std::source_location where) { uithread::Post(std::move(fn), where); }

void UI(QPointer<QObject> receiver, std::function<void()> fn, std::source_location where) {
  uithread::Post(std::move(receiver), std::move(fn), where);
}

void runGuarded(const std::function<void()>& fn, std::source_location where) {
  uithread::RunGuarded(fn, where);
}

}  // namespace korvane::app
