// Sees frames arrive on an X server. A Damage object on the root window is
// told about every drawing on the screen, so the moment a freshly started
// program's window has been drawn is visible from outside, the same way for
// any program and without its help.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"

struct xcb_connection_t;

namespace korvane::bench {

class FrameWatch {
 public:
  // Connects to display (":N") and starts watching its first screen.
  static base::Result<std::unique_ptr<FrameWatch>> Open(const std::string& display);
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // Forgets what was drawn so far (call right before starting a program).
  void Reset();

  // Waits until at least pixels distinct screen pixels have been drawn since
  // Reset and answers the moment the last needed rectangle arrived. Fails
  // when alive() answers false (the program ended) or after timeout.
  base::Result<std::chrono::steady_clock::time_point> WaitForDrawn(long pixels,
                                                                   std::chrono::milliseconds timeout,
                                                                   const std::function<bool()>& alive);

  // Writes what the screen shows inside the box of the pixels drawn since
  // Reset as a binary PPM, to check by eye what the first frame was.
  base::Status SaveDrawn(const std::filesystem::path& file);

 private:
  FrameWatch() = default;
  void mark(int x, int y, int width, int height);

  xcb_connection_t* conn_ = nullptr;
  std::uint8_t damageEvent_ = 0;
  std::uint32_t damage_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<bool> drawn_;
  long drawnCount_ = 0;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // box of the drawn pixels
};

}  // namespace korvane::bench
