"""Prints, as JSON, the accessible tree of the application with the given process id, read
through AT-SPI with pyatspi the way a screen reader reads it.

Run as a program of its own (`python3 atspi_tree.py PID`) with the test's session bus in
DBUS_SESSION_BUS_ADDRESS: libatspi connects to one accessibility bus per process and keeps it,
so a test process that read several tests' buses itself would keep reading the first one.

Each node is {"role", "name", "states", "own", "children"}, plus "text" for nodes with a
text interface, or {"error"} for a node that did not answer (a web process stays silent while
its page waits for a dialog); "own" is true for a node the application's process serves, false
for one served by another process (a web process's page, bridged into a web view); the root
also has "toolkit" and "version". Exits 3 when no such application is on the bus.
"""

import json
import sys

import pyatspi
from gi.repository import GLib

MAX_DEPTH = 80  # far deeper than any window of the app; stops a tree that loops


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def served_by(node, pid):
    """Whether the process pid serves the node: asked of the bus, so it answers for a node
    whose process is silent too."""
    try:
        return node.get_process_id() == pid
    except GLib.Error:
        return False  # gone from the bus


def describe(node, pid, depth=0):
    own = served_by(node, pid)
    try:
        item = {"role": node.getRoleName(), "name": node.name or "",
                "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates()),
                "own": own}
        text = text_of(node)
        if text is not None:
            item["text"] = text
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except GLib.Error as error:
        return {"role": "", "name": "", "states": [], "own": own, "children": [],
                "error": error.message}
    item["children"] = [describe(child, pid, depth + 1) for child in children
                        if child is not None and depth < MAX_DEPTH]
    return item


def main(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.get_process_id() != pid:
            continue
        tree = describe(app, pid)
        tree["toolkit"] = app.get_toolkit_name()
        tree["version"] = app.get_toolkit_version()
        json.dump(tree, sys.stdout, ensure_ascii=False)
        return 0
    return 3


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
