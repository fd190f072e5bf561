/*
 * Carries closures to the thread of the Qt application object and keeps whatever they throw from
 * leaving the event loop. Both UI overloads end in post, which queues one lambda on the
 * application; when the loop reaches it, runGuarded calls the closure, and logPanic writes a
 * failure with its posting place and a stack.
 */
#include "gui/app/ui.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "base/log.hpp"

namespace korvane::app {
namespace {

std::string stackHere() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  // backtrace_symbols returns null when it cannot allocate its array, which becomes "(no stack)"
  // below.
  char** symbols = ::backtrace_symbols(frames, n);
  if (symbols == nullptr) return "(no stack)";
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += '\n';
    out += symbols[i];
  }
  // The strings lie in the same block as the array, so this one free releases everything.
  std::free(symbols);
  return out;
}

void logPanic(const std::string& failure, std::source_location where) {
  base::Log("[ui panic] %v (posted from %s:%d)\n%s", failure, where.file_name(), where.line(), stackHere());
}

}  // namespace

void runGuarded(const std::function<void()>& fn, std::source_location where) {
  try {
    fn();
  } catch (const std::exception& e) {
    logPanic(e.what(), where);
  } catch (...) {
    // Catches thrown values outside std::exception, such as a thrown int, which carry no readable
    // message.
    logPanic("unknown failure", where);
  }
}

// The application object lives on the main thread for the whole run; all
// steps go to it, so steps posted from one thread keep their order whatever
// widget they are for.
static void post(bool guarded, QPointer<QObject> receiver, std::function<void()> fn,
                 std::source_location where) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    base::Log("[WARN] no application object: UI step from %s:%d dropped", where.file_name(), where.line());
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [guarded, receiver = std::move(receiver), fn = std::move(fn), where] {
        // A deleted receiver and no receiver both look null here, so guarded tells them apart. The
        // test runs just before fn, on the application's thread.
        if (guarded && receiver.isNull()) return;
        runGuarded(fn, where);
      },
      Qt::QueuedConnection);
}

void UI(std::function<void()> fn, std::source_location where) { post(false, {}, std::move(fn), where); }

void UI(QPointer<QObject> receiver, std::function<void()> fn, std::source_location where) {
  post(true, std::move(receiver), std::move(fn), where);
}

}  // namespace korvane::app
