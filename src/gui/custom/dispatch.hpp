// The two ways the widgets hand work on: back to the UI thread, or off it.
#pragma once

#include <functional>
#include <memory>
#include <source_location>

#include <QPointer>

namespace korvane::base {
class TaskGroup;
}

namespace korvane::custom {

// A weak reference to a UI object, for background work that posts back to
// it. Take it on the UI thread (where the object lives and dies), before the
// work is handed off; copies may travel to any thread, but only the UI thread
// looks at the object.
template <class T>
class UIRef {
 public:
  UIRef() = default;
  explicit UIRef(T* object) : ptr_(object) {}  // UI thread

  // The object, or null once it is gone. UI thread.
  T* get() const { return ptr_.data(); }

 private:
  QPointer<T> ptr_;
};

template <class T>
UIRef(T*) -> UIRef<T>;

// Runs fn; an exception that escapes it is logged as "[ui panic] <what>"
// with the stack and the program goes on. Any thread.
void runGuarded(const std::function<void()>& fn,
                std::source_location where = std::source_location::current());

// Queues fn on the UI thread, inside runGuarded. Returns at once; posted
// functions run in order. Dropped when there is no application. Any thread.
void postToUI(std::function<void()> fn, std::source_location where = std::source_location::current());

// Queues fn(object) on the UI thread; dropped when the object is gone by the
// time it would run. Any thread.
template <class T, class F>
void postToUI(UIRef<T> target, F fn) {
  postToUI([target = std::move(target), fn = std::move(fn)]() mutable {
    if (T* object = target.get()) fn(*object);
  });
}

// The group that runs Button and CardButton handlers. The application hands
// in its own (the controller's, which its Cleanup closes); until then, or
// after null, the widgets use a group of their own that is closed (its tasks
// joined) when the QApplication is destroyed. Any thread.
void SetTaskGroup(std::shared_ptr<base::TaskGroup> group);

// Runs fn once on a new task of that group. A failure that escapes fn is
// logged and the program goes on. False (and fn dropped) once the group is
// closing. Handlers that touch widgets post that work back to the UI thread
// themselves. Any thread.
bool runInBackground(std::function<void()> fn);

}  // namespace korvane::custom
