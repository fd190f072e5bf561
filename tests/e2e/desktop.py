#!/usr/bin/python3
# The test's eyes on the desktop: where a widget of the program is on the
# screen and what it shows (AT-SPI, as a screen reader reads it), the program's
# tray menu (com.canonical.dbusmenu, as the tray host reads it) and the texts
# the program shows in a language (read from its translation tables). The
# hands are xdotool's, in the calling script.
#
#   desktop.py tr SRC_DIR LANG KEY          the text of KEY in LANG
#   desktop.py languages SRC_DIR            the language codes in the order of
#                                           the language menu
#   desktop.py find APP NAME [ROLE]         "X Y" (screen) of the middle of the
#                                           first showing node named NAME
#   desktop.py name-beside APP NAME         names of the other children of the
#                                           parent of the node named NAME
#   desktop.py has APP NAME                 exit 0 when a showing node is named NAME
#                                           now (the others wait)
#   desktop.py tree APP                     every showing node, one a line
#   desktop.py tray-labels PID              the tray menu of process PID
#   desktop.py tray-click PID LABEL         clicks the tray menu item LABEL
#   desktop.py window TITLE                 "ID X Y W H" of the largest mapped
#                                           top-level window titled TITLE
#   desktop.py window-hidden TITLE          exit 0 once no such window is mapped
#   desktop.py menu                         "ID X Y W H" of a mapped popup menu
#   desktop.py menu-closed                  exit 0 once no popup menu is mapped
#   desktop.py close ID                     asks window ID to close, as a window
#                                           manager's close button does
#
# Names are compared without the directional isolates (U+2066..U+2069) the
# program wraps some texts in. The lookups wait up to 20 s for what they look
# for.
import os
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
from Xlib import X, display  # noqa: E402
from Xlib.protocol import event  # noqa: E402

WAIT_S = 20
ISOLATES = dict.fromkeys(range(0x2066, 0x206A))


def plain(text):
    return (text or "").translate(ISOLATES)


def unescape(m):
    e = m.group(1)
    return chr(int(e[1:], 16)) if len(e) == 5 else {"n": "\n", "t": "\t"}.get(e, e)


def translation(src, lang, key):
    path = os.path.join(src, "src/gui/i18n/texts_%s.cpp" % lang)
    with open(path, encoding="utf-8") as f:
        for line in f:
            # {"key", "text"}, or {"key", RTL("text")} for a right-to-left isolate
            m = re.match(r'\s*\{"([^"]+)", (?:RTL\()?"((?:[^"\\]|\\.)*)"\)?\},\s*$', line)
            if m and m.group(1) == key:
                return re.sub(r"\\(u[0-9a-fA-F]{4}|.)", unescape, m.group(2))
    raise SystemExit("no text %r in %s" % (key, path))


def languages(src):
    with open(os.path.join(src, "src/gui/i18n/language.cpp"), encoding="utf-8") as f:
        m = re.search(r"kLanguages = \{([^}]*)\}", f.read())
    if m is None:
        raise SystemExit("no language list in src/gui/i18n/language.cpp")
    return re.findall(r'"([a-z]+)"', m.group(1))


def wait_for(fn):
    deadline = time.monotonic() + WAIT_S
    while True:
        found = fn()
        if found is not None or time.monotonic() >= deadline:
            return found
        time.sleep(0.1)


def apps_named(name):
    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    return [app for app in apps if app is not None and app.get_name() == name]


def showing(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def nodes(node):
    """Every showing node under node, depth first."""
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None or not showing(child):
            continue
        yield child
        yield from nodes(child)


def first(app_name, name, role=None, wait=True):
    def look():
        for app in apps_named(app_name):
            for node in nodes(app):
                if plain(node.get_name()) == plain(name) and (role is None or node.get_role_name() == role):
                    return node
        return None

    return wait_for(look) if wait else look()


def middle(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x + box.width // 2, box.y + box.height // 2


def tray_item(bus, pid):
    watcher = bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                            "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                                  "RegisteredStatusNotifierItems")),
                            None, Gio.DBusCallFlags.NONE, 5000, None)
    for entry in watcher.unpack()[0]:
        name = entry.split("/", 1)[0]
        owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None,
                              Gio.DBusCallFlags.NONE, 5000, None)
        if owner.unpack()[0] == pid:
            return name
    return None


def tray_layout(bus, item):
    reply = bus.call_sync(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[1]


def walk_layout(node, depth=0):
    ident, props, children = node
    yield depth, ident, props
    for child in children:
        yield from walk_layout(child, depth + 1)


def tray(pid, label=None):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def look():
        try:
            item = tray_item(bus, pid)
            if item is None:
                return None
            layout = tray_layout(bus, item)
        except GLib.Error:
            return None
        if label is None:
            return item, layout
        for _, ident, props in walk_layout(layout):
            if plain(props.get("label")) == plain(label) and props.get("enabled", True):
                return item, ident
        return None

    found = wait_for(look)
    if found is None:
        raise SystemExit("no tray item of %d%s" % (pid, "" if label is None else " with %r enabled" % label))
    if label is None:
        for depth, ident, props in walk_layout(found[1]):
            if depth > 0:
                print("%s%s%s" % ("  " * (depth - 1), props.get("label", "-"),
                                  "" if props.get("enabled", True) else " (disabled)"))
        return
    item, ident = found
    bus.call_sync(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0), 0)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)


def window_title(dpy, w):
    utf8 = w.get_full_property(dpy.intern_atom("_NET_WM_NAME"), dpy.intern_atom("UTF8_STRING"))
    if utf8 is not None:
        value = utf8.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
    return w.get_wm_name() or ""


def mapped_windows(title=None):
    """Mapped top-level windows titled title, largest first; without a title,
    the popup menus: override-redirect windows taller than a tooltip and not
    a notification's bubble."""
    dpy = display.Display()
    root = dpy.screen().root
    window_type = dpy.intern_atom("_NET_WM_WINDOW_TYPE")
    not_menus = {dpy.intern_atom("_NET_WM_WINDOW_TYPE_" + t) for t in ("NOTIFICATION", "TOOLTIP", "DND")}
    found = []
    for w in root.query_tree().children:
        try:
            attributes = w.get_attributes()
            if attributes.map_state != X.IsViewable:
                continue
            g = w.get_geometry()
            if title is None:
                types = w.get_full_property(window_type, X.AnyPropertyType)
                if not attributes.override_redirect or g.height < 60 or (types and not_menus.intersection(types.value)):
                    continue
            elif plain(window_title(dpy, w)) != plain(title):
                continue
        except Exception:  # gone meanwhile
            continue
        found.append((g.width * g.height, w.id, g.x, g.y, g.width, g.height))
    return sorted(found, reverse=True)


def close(window):
    dpy = display.Display()
    w = dpy.create_resource_object("window", window)
    protocols = dpy.intern_atom("WM_PROTOCOLS")
    delete = dpy.intern_atom("WM_DELETE_WINDOW")
    w.send_event(event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    dpy.flush()


def main(argv):
    cmd, args = (argv[1], argv[2:]) if len(argv) > 1 else ("", [])
    if cmd == "tr" and len(args) == 3:
        print(translation(*args))
    elif cmd == "languages" and len(args) == 1:
        print(" ".join(languages(args[0])))
    elif cmd == "find" and len(args) in (2, 3):
        node = first(*args)
        if node is None:
            raise SystemExit("no showing node named %r in %s" % (args[1], args[0]))
        print("%d %d" % middle(node))
    elif cmd == "has" and len(args) == 2:
        return 0 if first(*args, wait=False) is not None else 1
    elif cmd == "name-beside" and len(args) == 2:
        node = first(*args)
        if node is None:
            raise SystemExit("no showing node named %r in %s" % (args[1], args[0]))
        parent = node.get_parent()
        for i in range(parent.get_child_count()):
            other = parent.get_child_at_index(i)
            if other is not None and other.get_index_in_parent() != node.get_index_in_parent():
                print(plain(other.get_name()))
    elif cmd == "tree" and len(args) == 1:
        apps = wait_for(lambda: apps_named(args[0]) or None)
        if apps is None:
            raise SystemExit("no application %r on the accessibility bus" % args[0])
        for app in apps:
            for node in nodes(app):
                print("%s %r (%d,%d)" % (node.get_role_name(), plain(node.get_name()), *middle(node)))
    elif cmd == "window" and len(args) == 1:
        found = wait_for(lambda: (mapped_windows(args[0]) or [None])[0])
        if found is None:
            raise SystemExit("no mapped window titled %r" % args[0])
        print("%d %d %d %d %d" % found[1:])
    elif cmd == "menu" and not args:
        found = wait_for(lambda: (mapped_windows() or [None])[0])
        if found is None:
            raise SystemExit("no mapped popup menu")
        print("%d %d %d %d %d" % found[1:])
    elif cmd == "menu-closed" and not args:
        return 0 if wait_for(lambda: True if not mapped_windows() else None) else 1
    elif cmd == "window-hidden" and len(args) == 1:
        return 0 if wait_for(lambda: True if not mapped_windows(args[0]) else None) else 1
    elif cmd == "close" and len(args) == 1:
        close(int(args[0], 0))
    elif cmd == "tray-labels" and len(args) == 1:
        tray(int(args[0]))
    elif cmd == "tray-click" and len(args) == 2:
        tray(int(args[0]), args[1])
    else:
        print("usage: see the head of %s" % argv[0], file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
