"""A stand-in for the desktop's tray host: an org.kde.StatusNotifierWatcher on a bus that
records the items registering with it, plus a client for reading and driving an item and its
com.canonical.dbusmenu menu the way a panel does.
"""

import threading
import time

from gi.repository import Gio, GLib

from harness.bus_thread import BusThread

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


class Signal(tuple):
    """(sender, path, interface, name, args), args as plain Python values."""

    @property
    def sender(self):
        return self[0]

    @property
    def name(self):
        return self[3]

    @property
    def args(self):
        return self[4]


class SniWatcher(BusThread):
    """Owns org.kde.StatusNotifierWatcher on the bus at `address` until stop()."""

    def __init__(self, address):
        self._cond = threading.Condition()
        self._registrations = []  # (sender, service)
        self._signals = []
        self.connection = None
        super().__init__(address, "the tray watcher")

    def _start(self):
        self.connection = self.connect()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.connection.register_object(WATCHER_PATH, info, self._on_call,
                                        self._on_get_property, None)
        for iface in (ITEM_IFACE, MENU_IFACE):
            self.connection.signal_subscribe(None, iface, None, None, None,
                                             Gio.DBusSignalFlags.NONE, self._on_signal)
        # Owning the name last: an item that sees it appear finds everything in place.
        self.own_name(self.connection, WATCHER_NAME)

    def _stop(self):
        self.connection.close_sync(None)

    def _on_call(self, connection, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            with self._cond:
                self._registrations.append((sender, service))
                self._cond.notify_all()
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME,
                                   "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def _on_get_property(self, connection, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            with self._cond:
                return GLib.Variant("as", [s for _, s in self._registrations])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def _on_signal(self, connection, sender, path, iface, name, params):
        with self._cond:
            self._signals.append(Signal((sender, path, iface, name, params.unpack())))
            self._cond.notify_all()

    def registrations(self):
        with self._cond:
            return list(self._registrations)

    def signals(self, name=None):
        with self._cond:
            return [s for s in self._signals if name is None or s.name == name]

    def wait_for_item(self, timeout=15, after=0):
        """The first item that registered after `after` registrations (waiting for one), as a
        TrayItem: after=len(registrations()) is the next app's, once one restarted."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while len(self._registrations) <= after:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no item registered within {timeout}s")
                self._cond.wait(left)
            sender, service = self._registrations[after]
        return TrayItem(self.connection, sender, service)

    def wait_for_signal(self, name, predicate=lambda s: True, timeout=15):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for signal in self._signals:
                    if signal.name == name and predicate(signal):
                        return signal
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no {name} signal within {timeout}s; "
                                         f"got: {self._signals}")
                self._cond.wait(left)


class TrayItem:
    """An item as a panel sees it: its properties, its methods and its menu."""

    def __init__(self, connection, sender, service):
        self._connection = connection
        self.sender = sender
        # A service naming an object path means "this path, under the sender's name".
        if service.startswith("/"):
            self.bus_name, self.path = sender, service
        else:
            self.bus_name, self.path = service, "/StatusNotifierItem"

    def _call(self, path, iface, method, signature=None, args=(), reply=None):
        params = GLib.Variant(f"({signature})", tuple(args)) if signature else None
        result = self._connection.call_sync(
            self.bus_name, path, iface, method, params,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result is not None else None

    def get(self, prop):
        return self._call(self.path, "org.freedesktop.DBus.Properties", "Get", "ss",
                          (ITEM_IFACE, prop), "(v)")[0]

    def call(self, method, signature, *args):
        return self._call(self.path, ITEM_IFACE, method, signature, args)

    def menu_call(self, method, signature, *args):
        """A com.canonical.dbusmenu method of the item's menu; its answer as a tuple."""
        return self._call(self.get("Menu"), MENU_IFACE, method, signature, args)

    def layout(self, depth=-1):
        """The menu's revision and entries below the root as [(id, properties)]."""
        menu = self.get("Menu")
        revision, (root, props, children) = self._call(
            menu, MENU_IFACE, "GetLayout", "iias", (0, depth, []), "(u(ia{sv}av))")
        return revision, [(child[0], child[1]) for child in children]

    def menu_tree(self, parent=0, depth=-1):
        """The entries below `parent` as nested dicts: each entry's properties with its "id"
        and its submenu's entries as "children" (empty for an entry without one)."""
        def entry(node):
            id_, props, children = node
            return {**props, "id": id_, "children": [entry(child) for child in children]}
        menu = self.get("Menu")
        revision, root = self._call(menu, MENU_IFACE, "GetLayout", "iias", (parent, depth, []),
                                    "(u(ia{sv}av))")
        return entry(root)["children"]

    def labels(self, submenu=None):
        """Menu entries as (label, enabled), those of the submenu with that label when given;
        a separator is ("-", False)."""
        entries = self.menu_tree(self.menu_id(submenu)) if submenu else self.menu_tree(depth=1)
        return [("-", False) if p.get("type") == "separator" else (p["label"], p["enabled"])
                for p in entries]

    def menu_id(self, label):
        """The id of the first entry with that label, submenus included."""
        def walk(entries):
            for entry in entries:
                yield entry
                yield from walk(entry["children"])
        ids = [e["id"] for e in walk(self.menu_tree()) if e.get("label") == label]
        if not ids:
            raise AssertionError(f"no menu entry {label!r} in {self.menu_tree()}")
        return ids[0]

    def click(self, label):
        """Chooses the entry with that label (in a submenu too), as a panel does when the user
        clicks it."""
        self._call(self.get("Menu"), MENU_IFACE, "Event", "isvu",
                   (self.menu_id(label), "clicked", GLib.Variant("i", 0), 0))

    def tooltip(self):
        """The tooltip's title and text."""
        _icon, _pixmaps, title, text = self.get("ToolTip")
        return title, text

    def overlay_icon(self):
        """The name of the icon drawn over the item's ("" for none)."""
        return self.get("OverlayIconName")
