#!/usr/bin/python3
# Reads one application's accessibility tree over AT-SPI, the way a screen
# reader does, and prints it as JSON: one object per node with its depth,
# role, name, description, states and actions.
#
#   a11y_tree.py APP [--do NAME ACTION]
#
# With --do it first performs the named action on the first node of that
# name. Waits up to 20 s for the application to appear on the bus.
import json
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find_app(name, deadline):
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name and app.get_child_count() > 0:
                return app
        time.sleep(0.2)
    return None


def actions_of(node):
    if "Action" not in node.get_interfaces():
        return []
    # The action's own (unlocalised) name; its newer spelling is not in the
    # introspection data of this libatspi.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def walk(node, depth, out):
    states = node.get_state_set().get_states()
    out.append({
        "depth": depth,
        "role": node.get_role_name(),
        "name": node.get_name() or "",
        "description": node.get_description() or "",
        "states": sorted(s.value_nick for s in states),
        "actions": actions_of(node),
        "children": node.get_child_count(),
    })
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


def find_named(node, name):
    if (node.get_name() or "") == name:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = find_named(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def main(argv):
    if len(argv) not in (2, 5) or (len(argv) == 5 and argv[2] != "--do"):
        print("usage: a11y_tree.py APP [--do NAME ACTION]", file=sys.stderr)
        return 2
    app = find_app(argv[1], time.monotonic() + 20)
    if app is None:
        print("application %r not on the accessibility bus" % argv[1], file=sys.stderr)
        return 1
    if len(argv) == 5:
        node = find_named(app, argv[3])
        if node is None:
            print("no node named %r" % argv[3], file=sys.stderr)
            return 1
        names = actions_of(node)
        if argv[4] not in names:
            print("node %r has no action %r (has %r)" % (argv[3], argv[4], names), file=sys.stderr)
            return 1
        Atspi.Action.do_action(node, names.index(argv[4]))
        return 0
    out = []
    walk(app, 0, out)
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
