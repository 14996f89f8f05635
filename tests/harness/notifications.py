"""A recording org.freedesktop.Notifications server on a private bus, for the tests and the
benchmarks: it answers the app as a desktop's notification daemon does, stamps every call with
time.time() the moment it arrives, and can be restarted under a new bus owner as a daemon is
after a crash. Like Plasma's, it may have an Inhibited property (the user's do-not-disturb),
which a test sets and the server announces in PropertiesChanged.

Each start is a generation: ids start again at 1, as a fresh daemon's do, so a notice carries
(gen, nid). A test reads what came as calls(); a benchmark waits on cond for notices."""

import collections
import threading
import time

from gi.repository import Gio, GLib

from harness.bus_thread import BusThread

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"
PROPERTIES = "org.freedesktop.DBus.Properties"
CAPABILITIES = ["actions", "body", "body-markup", "persistence", "sound"]
SERVER_INFORMATION = ("nurisol-harness", "nurisol", "1.0", "1.2")
EXPIRED, DISMISSED, CLOSED_BY_CALL = 1, 2, 3  # NotificationClosed's reasons

XML = """<node>
  <interface name="org.freedesktop.Notifications">{properties}
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>"""
INHIBITED_XML = """
    <property name="Inhibited" type="b" access="read"/>"""


def introspection(with_inhibited):
    """The server's interface, with the Inhibited property or without it."""
    xml = XML.replace("{properties}", INHIBITED_XML if with_inhibited else "")
    return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

# One call as the server got it: t is time.time() on arrival, args plain Python values.
Call = collections.namedtuple("Call", "t method args")


class Notice:
    """One Notify as the server got it, and the id it answered with."""

    __slots__ = ("gen", "nid", "t", "app_name", "replaces", "icon", "summary", "body",
                 "actions", "hints", "expire", "closed")

    def __init__(self, gen, nid, t, args):
        self.gen, self.nid, self.t = gen, nid, t
        (self.app_name, self.replaces, self.icon, self.summary, self.body, self.actions,
         self.hints, self.expire) = args
        self.closed = None  # time.time() of its CloseNotification

    def shown(self):
        """As a dict, for tests to read and compare."""
        return {"id": self.nid, "app_name": self.app_name, "replaces_id": self.replaces,
                "icon": self.icon, "summary": self.summary, "body": self.body,
                "actions": list(zip(self.actions[::2], self.actions[1::2])),
                "hints": self.hints, "expire_timeout": self.expire}


class NotificationServer(BusThread):
    """Owns org.freedesktop.Notifications on the bus at address until stop(). inhibited:
    the Inhibited property's value, or None for a server without it (as most daemons are)."""

    def __init__(self, address, inhibited=None):
        self.cond = threading.Condition()  # guards everything below; notified on every call
        self.log = []          # every call, as Call, oldest first
        self.notices = []      # every Notify, in order
        self.closes = []       # (time.time(), gen, nid, the Notice it closed or None)
        self.capability_queries = []  # (time.time(), gen)
        self.gen = 0
        self._open = {}        # (gen, nid) -> Notice, for the current and past generations
        self._next_id = 1
        self._current = None   # (connection, registration id, has the Inhibited property)
        self.inhibited = inhibited  # kept across restarts, as the desktop keeps the setting
        self.inhibited_reads = []  # (time.time(), gen) of each Properties.Get of Inhibited
        super().__init__(address, "the notification server")

    # --- on the server's thread ---------------------------------------------------

    def _start(self):
        with self.cond:
            self.gen += 1
            self._next_id = 1
            gen = self.gen
        connection = self.connect()
        registration = self._register(connection, gen)
        self.own_name(connection, NAME)
        self._current = (connection, registration, self.inhibited is not None)

    def _register(self, connection, gen):
        """Exports the server's object; GDBus answers Properties.Get from _get_property."""
        return connection.register_object(
            PATH, introspection(self.inhibited is not None),
            lambda *call: self._on_call(gen, *call), lambda *get: self._get_property(gen, *get),
            None)

    def _stop(self):
        if self._current is None:
            return
        connection, registration, _ = self._current
        self._current = None
        connection.unregister_object(registration)
        connection.close_sync(None)  # the bus drops the name: its owner vanishes

    def _get_property(self, gen, connection, sender, path, iface, name):
        with self.cond:
            self.inhibited_reads.append((time.time(), gen))
            self.cond.notify_all()
            return GLib.Variant("b", bool(self.inhibited))

    def _set_inhibited(self, value):
        with self.cond:
            self.inhibited = bool(value)
        connection, registration, has_property = self._current
        if not has_property:  # a server that had none gains it: exported anew, with it
            connection.unregister_object(registration)
            registration = self._register(connection, self.gen)
            self._current = (connection, registration, True)
        connection.emit_signal(None, PATH, PROPERTIES, "PropertiesChanged", GLib.Variant(
            "(sa{sv}as)", (IFACE, {"Inhibited": GLib.Variant("b", bool(value))}, [])))

    def _on_call(self, gen, connection, sender, path, iface, method, params, invocation):
        t = time.time()  # first: what benchmarks measure is arrival, not our bookkeeping
        try:
            self._answer(gen, t, connection, method, list(params.unpack()), invocation)
        except Exception as e:  # the app gets an error, not a call that never returns
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", repr(e))
            raise

    def _answer(self, gen, t, connection, method, args, invocation):
        if method == "Notify":
            notice = self._notify(gen, t, args)
            invocation.return_value(GLib.Variant("(u)", (notice.nid,)))
        elif method == "CloseNotification":
            if self._close(gen, t, args[0]):
                self._emit(connection, "NotificationClosed", "uu", [args[0], CLOSED_BY_CALL])
            invocation.return_value(None)
        elif method == "GetCapabilities":
            with self.cond:
                self.capability_queries.append((t, gen))
            invocation.return_value(GLib.Variant("(as)", (CAPABILITIES,)))
        else:  # GetServerInformation
            invocation.return_value(GLib.Variant("(ssss)", SERVER_INFORMATION))
        # Recorded once answered: whoever reads the record and acts on it (a click on the
        # notification) comes after the app has its answer.
        with self.cond:
            if method == "Notify":
                self.notices.append(notice)
            self.log.append(Call(t, method, args))
            self.cond.notify_all()

    def _notify(self, gen, t, args):
        replaces = args[1]
        with self.cond:
            # A notice still shown keeps its id; one that is gone is shown anew under a new
            # id, as a desktop's daemon does.
            if replaces and (gen, replaces) in self._open:
                nid = replaces
            else:
                nid, self._next_id = self._next_id, self._next_id + 1
            notice = Notice(gen, nid, t, args)
            self._open[(gen, nid)] = notice
            return notice

    def _close(self, gen, t, nid):
        with self.cond:
            notice = self._open.pop((gen, nid), None)
            if notice is not None:
                notice.closed = t
            self.closes.append((t, gen, nid, notice))
            return notice is not None

    @staticmethod
    def _emit(connection, name, signature, args):
        connection.emit_signal(None, PATH, IFACE, name, GLib.Variant(f"({signature})",
                                                                     tuple(args)))

    # --- for the test's or the benchmark's thread ---------------------------------

    def restart(self, gap=0.2):
        """The daemon goes away and, gap seconds later, a new one takes the name. Whatever
        the old one showed went with it. Returns the new generation."""
        self.on_loop(self._stop)
        time.sleep(gap)
        self.on_loop(self._start)
        return self.gen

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

    def calls(self, method=None):
        """Recorded calls as Call(t, method, args), oldest first."""
        with self.cond:
            return [c for c in self.log if method is None or c.method == method]

    def wait_for_call(self, method, timeout=10, where=None):
        """First recorded call of method (for which where(call) holds, if given)."""
        def found():
            return next((c for c in self.log if c.method == method
                         and (where is None or where(c))), None)
        call = self.wait(found, timeout)
        if call is None:
            raise AssertionError(f"no matching {method} call within {timeout}s; "
                                 f"calls: {self.calls()}")
        return call

    def notified(self):
        """Notify calls as dicts (see Notice.shown), with the id each was answered with."""
        with self.cond:
            return [n.shown() for n in self.notices]

    def clear(self):
        """Forgets recorded calls and notices; ids go on counting."""
        with self.cond:
            self.log.clear()
            self.notices.clear()

    def emit_signal(self, name, signature, args):
        """Emits a signal from the server's main interface, e.g.
        emit_signal("ActionInvoked", "us", [id, "default"])."""
        self.on_loop(lambda: self._emit(self._current[0], name, signature, args))

    def set_inhibited(self, value):
        """The user turns the desktop's do-not-disturb on (True) or off (False): the server
        says so in PropertiesChanged. A server without the property gains it."""
        self.on_loop(lambda: self._set_inhibited(value))

    def invoke_action(self, nid, action="default"):
        """The user clicked the notification (or one of its actions)."""
        self.emit_signal("ActionInvoked", "us", [nid, action])

    def close(self, nid, reason=DISMISSED):
        """The server closes a notification: reason 1 expired, 2 dismissed by the user."""
        def closed():
            with self.cond:
                notice = self._open.pop((self.gen, nid), None)
                if notice is not None:
                    notice.closed = time.time()
            self._emit(self._current[0], "NotificationClosed", "uu", [nid, reason])
        self.on_loop(closed)
