// An in-memory keyring that records its calls and their threads, can hold
// callers until released and can refuse like a locked keyring whose unlock
// prompt was dismissed.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/fake_keyring.hpp"

namespace korvane::app::testing {

// Each keyring operation first passes through enter, which records it and blocks while the keyring
// is held, and then locks again for the refusal check and the fake. The mutex guards all the
// state, the fake included.
class RecordingKeyring final : public session::Keyring {
 public:
  base::Result<std::string> Get(std::string_view service, std::string_view user) override {
    // Must come before the lock below: enter takes the same mutex, which is not recursive.
    enter("get " + std::string(user));
    std::lock_guard lock(mu_);
    // Checked after enter, so refused calls are recorded too, and a Refuse made during a hold
    // applies to the callers being held.
    if (refuse_) return base::Fail("Cannot create an item in a locked collection");
    return fake_.Get(service, user);
  }
  base::Status Set(std::string_view service, std::string_view user, std::string_view secret) override {
    enter("set " + std::string(user));
    std::lock_guard lock(mu_);
    if (refuse_) return base::Fail("Cannot create an item in a locked collection");
    return fake_.Set(service, user, secret);
  }
  base::Status Delete(std::string_view service, std::string_view user) override {
    enter("delete " + std::string(user));
    std::lock_guard lock(mu_);
    if (refuse_) return base::Fail("Cannot create an item in a locked collection");
    return fake_.Delete(service, user);
  }

  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }
  // Waits until a caller is held (or the bound passes).
  bool WaitHeld() {
    std::unique_lock lock(mu_);
    // False means that nobody was held within 20 s. Without a hold, enter raises and lowers
    // waiting_ under one lock, so a caller passing straight through is not seen here.
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ > 0; });
  }
  void Refuse(bool on) {
    std::lock_guard lock(mu_);
    refuse_ = on;
  }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mu_);
    return threads_;
  }
  bool Has(const std::string& user) {
    std::lock_guard lock(mu_);
    // Reads the fake directly, so looking does not add to the recorded calls.
    return fake_.entries.contains({"Korvane", user});
  }
  std::string Value(const std::string& user) {
    std::lock_guard lock(mu_);
    auto it = fake_.entries.find({"Korvane", user});
    // A missing entry and an empty secret both read as ""; Has tells them apart.
    return it == fake_.entries.end() ? "" : it->second;
  }
  void ClearCalls() {
    std::lock_guard lock(mu_);
    // The thread list is kept, so Threads still includes calls made before this.
    calls_.clear();
  }

 private:
  void enter(std::string call) {
    std::unique_lock lock(mu_);
    calls_.push_back(std::move(call));
    threads_.push_back(std::this_thread::get_id());
    ++waiting_;
    cv_.notify_all();
    // Waiting gives up the mutex, which lets Release get in. The call is already recorded by then,
    // so a test can see it while it is held.
    cv_.wait(lock, [this] { return !held_; });
    --waiting_;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  session::testing::FakeKeyring fake_;
  std::vector<std::string> calls_;
  std::vector<std::thread::id> threads_;
  bool held_ = false;
  bool refuse_ = false;
  int waiting_ = 0;
};

}  // namespace korvane::app::testing
