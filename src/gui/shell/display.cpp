/*
 * Decides whether a window system answers by making a trial connection and closing it again.
 * displayAvailable takes the candidates from QT_QPA_PLATFORM, or tries Wayland and then X11 when
 * that is unset or empty, and the first one that answers ends the search. The client libraries are
 * opened at run time, so a missing one simply counts as unreachable.
 */
#include "gui/shell/display.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include <QLibraryInfo>

namespace korvane::shell {

namespace {

bool set(const GetEnv& env, const char* name) {
  const char* v = env(name);
  return v && *v;
}

// The libraries Qt's own platform plugins load, opened here only to try the
// connection Qt would make.
bool x11Reachable(const GetEnv& env) {
  if (!set(env, "DISPLAY")) return false;
  void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
  bool ok = false;
  if (connect && hasError && disconnect) {
    void* c = connect(env("DISPLAY"), nullptr);
    // xcb_connect reports a failed connection through the object's error state, not through null,
    // and the object must be disconnected even then.
    ok = c && hasError(c) == 0;
    if (c) disconnect(c);
  }
  dlclose(lib);
  return ok;
}

bool waylandReachable(const GetEnv& env) {
  if (!set(env, "WAYLAND_DISPLAY")) return false;
  const std::filesystem::path plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  std::error_code ec;
  // With an error code passed in, a filesystem error reads as a missing plugin instead of
  // throwing.
  if (!std::filesystem::exists(plugins / "platforms" / "libqwayland-generic.so", ec)) return false;
  void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  using Connect = void* (*)(const char*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(lib, "wl_display_connect"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "wl_display_disconnect"));
  bool ok = false;
  if (connect && disconnect) {
    // Null makes libwayland take the display name from the process environment itself; env only
    // decides whether to try.
    void* d = connect(nullptr);
    ok = d != nullptr;
    if (d) disconnect(d);
  }
  dlclose(lib);
  return ok;
}

}  // namespace

bool displayAvailable(const GetEnv& env) {
  const char* chosen = env("QT_QPA_PLATFORM");
  if (!chosen || !*chosen) return waylandReachable(env) || x11Reachable(env);
  // "name[:options]", or several such separated by ';', tried in order.
  std::string_view list(chosen);
  while (!list.empty()) {
    const std::string_view item = list.substr(0, list.find(';'));
    // For "wayland;xcb" the first pass removes 8 characters and leaves "xcb"; that last item has
    // no separator, so min caps the removal at 3 and the loop ends.
    list.remove_prefix(std::min(list.size(), item.size() + 1));
    const std::string_view platform = item.substr(0, item.find(':'));
    if (platform == "offscreen" || platform == "minimal" || platform == "vnc") return true;
    if (platform == "xcb" && x11Reachable(env)) return true;
    if (platform.starts_with("wayland") && waylandReachable(env)) return true;
  }
  return false;
}

}  // namespace korvane::shell
