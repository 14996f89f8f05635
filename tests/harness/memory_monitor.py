"""A stand-in for the low-memory monitor daemon (org.freedesktop.LowMemoryMonitor), which GIO's
memory monitor listens to on the system bus: the tests point the app's system bus at their own
and say when memory runs low."""

from gi.repository import Gio, GLib

from harness.bus_thread import BusThread

NAME = "org.freedesktop.LowMemoryMonitor"
PATH = "/org/freedesktop/LowMemoryMonitor"
XML = f"""<node><interface name="{NAME}">
  <signal name="LowMemoryWarning"><arg type="y" name="level"/></signal>
</interface></node>"""


class LowMemoryMonitor(BusThread):
    def __init__(self, address):
        super().__init__(address, "the low-memory monitor")

    def _start(self):
        self._connection = self.connect()
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        self._registration = self._connection.register_object(PATH, info, None, None, None)
        self.own_name(self._connection, NAME)

    def _stop(self):
        self._connection.unregister_object(self._registration)
        self._connection.close_sync(None)

    def warn(self, level=50):
        """Says memory runs low (50: the kernel reclaims; 255: processes are about to die)."""
        self.on_loop(lambda: self._connection.emit_signal(
            None, PATH, NAME, "LowMemoryWarning", GLib.Variant("(y)", (level,))))
