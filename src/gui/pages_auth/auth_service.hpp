// What the sign-in and sign-up pages need to send their requests: the task
// group that runs them and a fresh backend client per request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "api/client.hpp"
#include "base/context.hpp"
#include "base/error.hpp"
#include "base/tasks.hpp"
#include "gui/app/ui.hpp"

namespace korvane::pages {

struct AuthService {
  std::shared_ptr<base::TaskGroup> tasks;
  std::function<api::Client()> newClient;  // any thread

  // Runs call on a task of the group under deadline, then done on the UI
  // thread; done is dropped when page is gone by then. False when the group
  // refused the task (it is closing). UI thread.
  template <class R, class Call, class Done>
  bool Run(QWidget* page, std::chrono::seconds deadline, Call call, Done done) const {
    if (!tasks || !newClient) return false;
    return tasks->Go([page = QPointer<QObject>(page), client = newClient(), deadline, call = std::move(call),
                      done = std::move(done)](const base::Context& parent) mutable {
      auto [ctx, cancel] = base::Context::WithTimeout(parent, deadline);
      base::Result<R> result = call(client, ctx);
      cancel();
      app::UI(page,
              [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
  }
};

}  // namespace korvane::pages
