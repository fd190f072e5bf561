#include "x11_window.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvane::testsupport {

namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

Connection connect(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (c && xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    c = nullptr;
  }
  return Connection(c, &xcb_disconnect);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return a;
}

std::string title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t utf8, xcb_atom_t netName) {
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, netName, utf8, 0, 1024), nullptr);
  if (!reply || xcb_get_property_value_length(reply) == 0) {
    std::free(reply);
    reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024),
                                   nullptr);
  }
  std::string text;
  if (reply) {
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return text;
}

}  // namespace

std::vector<WindowInfo> WindowsNamed(const std::string& display, const std::string& wanted) {
  std::vector<WindowInfo> found;
  auto c = connect(display);
  if (!c) return found;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
  const xcb_atom_t utf8 = atom(c.get(), "UTF8_STRING");
  const xcb_atom_t netName = atom(c.get(), "_NET_WM_NAME");
  auto* tree = xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), root), nullptr);
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    const xcb_window_t w = children[i];
    if (title(c.get(), w, utf8, netName) != wanted) continue;
    WindowInfo info{w, wanted, 0, 0, false};
    if (auto* geometry = xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), w), nullptr)) {
      info.width = geometry->width;
      info.height = geometry->height;
      std::free(geometry);
    }
    if (auto* attributes =
            xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), w), nullptr)) {
      info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
    }
    found.push_back(info);
  }
  std::free(tree);
  return found;
}

bool RequestClose(const std::string& display, unsigned long window) {
  auto c = connect(display);
  if (!c) return false;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = atom(c.get(), "WM_PROTOCOLS");
  event.data.data32[0] = atom(c.get(), "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c.get(), 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  // A round trip, so the server has handled the request before the
  // connection closes.
  std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
  return xcb_connection_has_error(c.get()) == 0;
}

}  // namespace korvane::testsupport
