// The two ways the widgets hand work on: back to the UI thread, or off it.
#pragma once

#include <functional>

class QObject;

namespace korvane::custom {

// Queues fn on receiver's thread (the UI thread for widgets); dropped when
// receiver is gone before it runs. Any thread.
void postToUI(QObject* receiver, std::function<void()> fn);

// Runs fn once on a new detached thread. A failure that escapes fn is logged
// instead of ending the process. Handlers that touch widgets must post back
// to the UI thread themselves. Any thread.
void runInBackground(std::function<void()> fn);

}  // namespace korvane::custom
