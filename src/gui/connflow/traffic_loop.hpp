// The statistics poll of one connection: a read of the engine's statistics
// endpoint every period, each successful one handed to a sink.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "base/context.hpp"
#include "base/tasks.hpp"
#include "gui/traffic/fetch.hpp"

namespace korvane::connflow {

class TrafficLoop {
 public:
  using Sink = std::function<void(const traffic::TrafficStats&)>;

  TrafficLoop() = default;
  // Stops the loop (its task ends with the group that runs it).
  ~TrafficLoop();
  TrafficLoop(const TrafficLoop&) = delete;
  TrafficLoop& operator=(const TrafficLoop&) = delete;

  // Stops a running loop, then, unless addr is empty, polls "http://<addr>"
  // with secret on a task of group: the first read one period after the
  // start; a failed read is skipped. sink runs on that task. False when no
  // loop runs afterwards. Any thread.
  bool Start(base::TaskGroup& group, std::string addr, std::string secret, Sink sink,
             std::chrono::milliseconds period = std::chrono::seconds(1));
  // Ends the running loop at its next wait; a read in flight is cut short and
  // never reaches the sink. Any thread.
  void Stop();
  // A loop was started and not stopped. Any thread.
  bool Running() const;

 private:
  mutable std::mutex mu_;
  base::CancelFunc cancel_;
};

}  // namespace korvane::connflow
