"""A GDBus connection served by a thread with a main context of its own: the recorders' method
handlers and signal callbacks run whatever the test's or benchmark's thread is doing, and
nothing else in the process shares that context."""

import threading

from gi.repository import Gio, GLib


class BusThread:
    """Runs a GLib main loop on a thread of its own. Subclasses connect and set up in
    _start(), which runs on that thread (so their callbacks come there too), and may run more
    work there with on_loop()."""

    def __init__(self, address, what):
        self.address = address
        self._what = what
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop(self._context)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        try:
            self.on_loop(self._start)
        except BaseException:
            self._quit()
            raise

    def _run(self):
        self._context.push_thread_default()
        self._loop.run()
        self._context.pop_thread_default()

    def _start(self):
        raise NotImplementedError

    def _stop(self):
        """Undoes _start(), on the loop's thread: closes what it opened."""

    def on_loop(self, work, timeout=20):
        """Runs work() on the loop's thread and waits for it; its value, or its error raised."""
        done, box = threading.Event(), {}

        def call(*_):
            try:
                box["value"] = work()
            except Exception as e:  # handed to the caller
                box["error"] = e
            done.set()
            return GLib.SOURCE_REMOVE
        source = GLib.idle_source_new()
        source.set_callback(call)
        source.attach(self._context)
        if not done.wait(timeout):
            raise TimeoutError(f"{self._what}'s thread did not answer within {timeout} s")
        if "error" in box:
            raise box["error"]
        return box.get("value")

    def connect(self):
        """A new connection to the bus, on the loop's thread: its callbacks dispatch there."""
        return Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    @staticmethod
    def own_name(connection, name):
        """Takes name on the bus, without queueing for it behind another owner."""
        reply = connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", GLib.Variant("(su)", (name, 4)), None,  # 4: do not queue
            Gio.DBusCallFlags.NONE, 10000, None)
        if reply.unpack()[0] != 1:  # 1: became the primary owner
            raise RuntimeError(f"could not own {name}: {reply.unpack()}")

    @staticmethod
    def round_trip(connection):
        """A call to the bus and its answer: whatever went out before it (an AddMatch) is in
        place once it returns."""
        connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetId", None, None,
                             Gio.DBusCallFlags.NONE, 10000, None)

    def stop(self):
        """Undoes _start() and ends the thread; once stopped, does nothing."""
        if not self._thread.is_alive():
            return
        try:
            self.on_loop(self._stop)
        finally:
            self._quit()

    def _quit(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(10)
