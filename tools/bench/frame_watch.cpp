/*
 * Measures when a window has appeared by counting the distinct screen pixels that DAMAGE events
 * report as drawn. Open sets up the connection and the damage object, Reset clears the count just
 * before a program starts, and WaitForDrawn feeds each reported rectangle to mark until enough
 * pixels are covered. SaveDrawn then reads back the box that mark has kept. All of them share one
 * connection and its event queue.
 */
#include "frame_watch.hpp"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace korvane::bench {

// The object owns the connection from the start, so each early return below closes it through the
// destructor. That includes a failed connection, which xcb still hands back as an object to be
// released.
base::Result<std::unique_ptr<FrameWatch>> FrameWatch::Open(const std::string& display) {
  auto watch = std::unique_ptr<FrameWatch>(new FrameWatch());
  int screenNumber = 0;
  watch->conn_ = xcb_connect(display.c_str(), &screenNumber);
  if (xcb_connection_has_error(watch->conn_)) return base::Fail("frame watch: cannot connect to " + display);
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(watch->conn_, &xcb_damage_id);
  if (!ext || !ext->present) return base::Fail("frame watch: the X server has no DAMAGE extension");
  // The server assigns extension event numbers at run time, so the code to look for is the
  // extension's base plus the notify offset.
  watch->damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
  // The extension answers nothing before its version was asked.
  std::free(xcb_damage_query_version_reply(
      watch->conn_,
      xcb_damage_query_version(watch->conn_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));

  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(watch->conn_));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return base::Fail("frame watch: no screen on " + display);
  const xcb_screen_t* screen = it.data;
  watch->width_ = screen->width_in_pixels;
  watch->height_ = screen->height_in_pixels;
  watch->drawn_.assign(static_cast<size_t>(watch->width_) * static_cast<size_t>(watch->height_), false);

  // Raw rectangles: one event per drawing, nothing to acknowledge.
  watch->damage_ = xcb_generate_id(watch->conn_);
  // The checked form lets the request be confirmed here. Otherwise a refusal would arrive later as
  // an event and the wait would only time out.
  const xcb_void_cookie_t created = xcb_damage_create_checked(watch->conn_, watch->damage_, screen->root,
                                                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  if (xcb_generic_error_t* error = xcb_request_check(watch->conn_, created)) {
    std::free(error);
    return base::Fail("frame watch: cannot watch the root window");
  }
  return watch;
}

FrameWatch::~FrameWatch() {
  if (!conn_) return;
  // The damage object can only be destroyed over a working connection; the flush sends the
  // buffered request before the disconnect.
  if (damage_ && !xcb_connection_has_error(conn_)) {
    xcb_damage_destroy(conn_, damage_);
    xcb_flush(conn_);
  }
  xcb_disconnect(conn_);
}

// Clips the rectangle to the screen and counts each pixel the first time it is covered. On a
// screen 100 wide, x -5 with width 20 becomes columns 0 to 14. Repainting the same area adds
// nothing, so a program cannot reach the target by drawing one part twice.
void FrameWatch::mark(int x, int y, int width, int height) {
  const int x0 = std::clamp(x, 0, width_), x1 = std::clamp(x + width, 0, width_);
  const int y0 = std::clamp(y, 0, height_), y1 = std::clamp(y + height, 0, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // The first rectangle after Reset replaces the old box, which is why Reset need not clear its
  // edges.
  if (drawnCount_ == 0) {
    left_ = x0, top_ = y0, right_ = x1, bottom_ = y1;
  } else {
    left_ = std::min(left_, x0), top_ = std::min(top_, y0), right_ = std::max(right_, x1),
    bottom_ = std::max(bottom_, y1);
  }
  for (int row = y0; row < y1; ++row) {
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(width_);
    for (int col = x0; col < x1; ++col) {
      const size_t at = base + static_cast<size_t>(col);
      if (!drawn_[at]) {
        drawn_[at] = true;
        ++drawnCount_;
      }
    }
  }
}

// Drops the events already queued before clearing the flags; left in the queue, they would count
// towards the next program's frame.
void FrameWatch::Reset() {
  // A round trip, so every drawing done before now has been reported.
  std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) std::free(event);
  std::fill(drawn_.begin(), drawn_.end(), false);
  drawnCount_ = 0;
}

// Drains the queued events, then checks for a lost server, the time limit and the program's end,
// in that order. Because the queue comes first, a frame that has already arrived counts even if
// the limit has just passed.
base::Result<std::chrono::steady_clock::time_point> FrameWatch::WaitForDrawn(
    long pixels, std::chrono::milliseconds timeout, const std::function<bool()>& alive) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  const int fd = xcb_get_file_descriptor(conn_);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      // Taken before mark runs, so the time spent on the pixel loop is not added to the frame
      // time.
      const auto now = std::chrono::steady_clock::now();
      // The top bit only tells that an event was sent by another client; the type is in the lower
      // seven.
      if ((event->response_type & 0x7f) == damageEvent_) {
        const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        mark(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
      }
      std::free(event);
      if (drawnCount_ >= pixels) return now;
    }
    if (xcb_connection_has_error(conn_)) return base::Fail("frame watch: lost the X server");
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return base::Fail("no frame within the time limit");
    if (!alive()) return base::Fail("the program ended before its first frame");
    pollfd p{fd, POLLIN, 0};
    // The wait is cut to 20 ms at most, so alive() is asked again soon even when nothing is drawn.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 20)));
  }
}

// Reads the screen as it is at the time of the call, so it shows the first frame only if called
// right after WaitForDrawn.
base::Status FrameWatch::SaveDrawn(const std::filesystem::path& file) {
  if (drawnCount_ == 0) return base::Fail("nothing was drawn");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  const int width = right_ - left_, height = bottom_ - top_;
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(conn_,
                          xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                        static_cast<int16_t>(left_), static_cast<int16_t>(top_),
                                        static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                          nullptr);
  if (!image) return base::Fail("cannot read the screen");
  // Xvfb's 24-bit screens hold one pixel in 4 bytes, blue first.
  const int length = xcb_get_image_data_length(image);
  // Points into the reply, which therefore has to live until the loop is done.
  const uint8_t* data = xcb_get_image_data(image);
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (int i = 0; i + 3 < length; i += 4) {
    const char rgb[3] = {static_cast<char>(data[i + 2]), static_cast<char>(data[i + 1]),
                         static_cast<char>(data[i])};
    out.write(rgb, 3);
  }
  std::free(image);
  // Checked once at the end, because a stream that failed to open or to write stays failed.
  if (!out) return base::Fail("cannot write " + file.string());
  return {};
}

}  // namespace korvane::bench
