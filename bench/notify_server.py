"""A recording org.freedesktop.Notifications server for the benchmarks, on a
private session bus, that can be restarted under a new bus owner as a desktop's
notification daemon is after a crash.

Each start is a generation: ids start again at 1, as a fresh daemon's do, so
every record carries (gen, nid). dbus-python dispatches on GLib's default main
context: its loop runs on a thread of its own, and every bus operation of the
server happens there."""

import threading
import time

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"
CLOSED_BY_CALL = 3


def plain(value):
    """dbus-python values as plain Python ones."""
    if isinstance(value, dbus.Boolean):  # an int subclass: first
        return bool(value)
    if isinstance(value, (dbus.String, str)):
        return str(value)
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    if isinstance(value, dict):
        return {plain(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


class Notice:
    """One Notify as the server got it."""

    __slots__ = ("gen", "nid", "t", "summary", "body", "hints", "replaces", "closed")

    def __init__(self, gen, nid, t, summary, body, hints, replaces):
        self.gen, self.nid, self.t = gen, nid, t
        self.summary, self.body, self.hints, self.replaces = summary, body, hints, replaces
        self.closed = None  # time.time() of its CloseNotification


class _Object(dbus.service.Object):
    def __init__(self, connection, server, gen):
        super().__init__(connection, PATH)
        self._server, self._gen = server, gen

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        return self._server._notify(self._gen, int(replaces_id), str(summary), str(body),
                                    plain(hints))

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        if self._server._close(self._gen, int(nid)):
            self.NotificationClosed(nid, CLOSED_BY_CALL)

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        self._server._capabilities(self._gen)
        return ["actions", "body", "body-markup", "persistence", "sound"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("nurisol-bench", "nurisol", "1.0", "1.2")

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


class NotificationServer:
    def __init__(self, address):
        dbus.mainloop.glib.threads_init()
        self._address = address
        self.cond = threading.Condition()
        self.notices = []   # every Notify, in order
        self.closes = []    # (time.time(), gen, nid, the Notice it closed or None)
        self.capability_queries = []  # (time.time(), gen)
        self.gen = 0
        self._open = {}     # (gen, nid) -> Notice, for the current and past generations
        self._next_id = 1
        self._current = None  # (connection, object, bus name)
        self._loop = GLib.MainLoop()
        self._thread = threading.Thread(target=self._loop.run, daemon=True)
        self._thread.start()
        self._on_loop(self._start)

    def _on_loop(self, work):
        """Runs work() on the server's thread and waits for it; re-raises its error."""
        done, box = threading.Event(), {}

        def call():
            try:
                box["value"] = work()
            except Exception as e:  # handed to the caller
                box["error"] = e
            done.set()
            return False
        GLib.idle_add(call)
        if not done.wait(20):
            raise TimeoutError("the notification server's thread did not answer")
        if "error" in box:
            raise box["error"]
        return box.get("value")

    def _start(self):
        with self.cond:
            self.gen += 1
            self._next_id = 1
            gen = self.gen
        connection = dbus.bus.BusConnection(self._address,
                                            mainloop=dbus.mainloop.glib.DBusGMainLoop())
        obj = _Object(connection, self, gen)
        name = dbus.service.BusName(NAME, connection, do_not_queue=True)
        self._current = (connection, obj, name)

    def _stop_current(self):
        if self._current is None:
            return
        connection, obj, name = self._current
        self._current = None
        obj.remove_from_connection()
        del name
        connection.close()  # the bus drops the name: its owner vanishes

    def restart(self, gap=0.2):
        """The daemon goes away and, gap seconds later, a new one takes the name.
        Whatever the old one showed went with it."""
        self._on_loop(self._stop_current)
        time.sleep(gap)
        self._on_loop(self._start)
        return self.gen

    # Called on the server's thread.

    def _notify(self, gen, replaces, summary, body, hints):
        t = time.time()
        with self.cond:
            if replaces and (gen, replaces) in self._open:
                nid = replaces
            else:
                nid, self._next_id = self._next_id, self._next_id + 1
            notice = Notice(gen, nid, t, summary, body, hints, replaces)
            self.notices.append(notice)
            self._open[(gen, nid)] = notice
            self.cond.notify_all()
            return nid

    def _close(self, gen, nid):
        with self.cond:
            notice = self._open.pop((gen, nid), None)
            if notice is not None:
                notice.closed = time.time()
            self.closes.append((time.time(), gen, nid, notice))
            self.cond.notify_all()
            return notice is not None

    def _capabilities(self, gen):
        with self.cond:
            self.capability_queries.append((time.time(), gen))
            self.cond.notify_all()

    # For the benchmark's thread.

    def wait(self, predicate, timeout):
        """predicate() under the lock, until true or timeout; its last value."""
        with self.cond:
            return self.cond.wait_for(predicate, timeout)

    def is_open(self, gen, nid):
        with self.cond:
            return (gen, nid) in self._open

    def open_notices(self, gen=None):
        with self.cond:
            return [n for (g, _), n in self._open.items() if gen is None or g == gen]

    def close(self):
        try:
            self._on_loop(self._stop_current)
        finally:
            GLib.idle_add(self._loop.quit)
            self._thread.join(5)
