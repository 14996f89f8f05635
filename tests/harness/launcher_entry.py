"""Records the launcher badge: com.canonical.Unity.LauncherEntry Update signals on a bus, as a
dock or panel receives them."""

import threading
import time

from gi.repository import Gio

from harness.bus_thread import BusThread


class Update(tuple):
    """One LauncherEntry Update signal: unpacks as (app_uri, properties), with
    properties plain Python ({"count": 3, "count-visible": True, ...}); also
    carries .t (time.time() on arrival), .sender and .path."""

    def __new__(cls, app_uri, props, t, sender, path):
        update = super().__new__(cls, (app_uri, props))
        update.t, update.sender, update.path = t, sender, path
        return update

    @property
    def app_uri(self):
        return self[0]

    @property
    def props(self):
        return self[1]


class LauncherEntry(BusThread):
    """Records com.canonical.Unity.LauncherEntry Update signals on the bus at address."""

    IFACE = "com.canonical.Unity.LauncherEntry"

    def __init__(self, address):
        self._updates = []
        self._cond = threading.Condition()
        super().__init__(address, "the LauncherEntry recorder")

    def _start(self):
        self._connection = self.connect()
        self._connection.signal_subscribe(None, self.IFACE, "Update", None, None,
                                          Gio.DBusSignalFlags.NONE, self._on_update)
        # The AddMatch went out unanswered: once a round trip after it is back, no signal
        # sent from now on is missed.
        self.round_trip(self._connection)

    def _stop(self):
        self._connection.close_sync(None)

    def _on_update(self, connection, sender, path, iface, signal_name, params):
        if params.get_type_string() != "(sa{sv})":
            return  # not an Update the launcher would take; the app's tests see no badge
        app_uri, props = params.unpack()
        with self._cond:
            self._updates.append(Update(app_uri, props, time.time(), sender, path))
            self._cond.notify_all()

    def updates(self):
        """Every Update so far, oldest first."""
        with self._cond:
            return list(self._updates)

    def last(self):
        """The latest Update, or None."""
        with self._cond:
            return self._updates[-1] if self._updates else None

    def wait_for(self, predicate=lambda update: True, timeout=10, after=None):
        """The first Update (recorded already or still to come; with after, an Update this
        returned, only those that came after it) for which predicate(update) holds;
        AssertionError after timeout seconds."""
        deadline = time.monotonic() + timeout
        with self._cond:
            index = 0 if after is None else next(
                i + 1 for i, update in enumerate(self._updates) if update is after)
            while True:
                for update in self._updates[index:]:
                    if predicate(update):
                        return update
                index = len(self._updates)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no matching LauncherEntry Update within {timeout}s; "
                                         f"got: {self._updates}")
                self._cond.wait(left)
