"""Stands in for the desktop's file manager: org.freedesktop.FileManager1 on a bus, recording
the items the app asks it to show."""

import threading

from gi.repository import Gio

from harness.bus_thread import BusThread

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
XML = """<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg name="uris" type="as" direction="in"/><arg name="startup_id" type="s" direction="in"/>
    </method>
  </interface>
</node>"""


class FileManager(BusThread):
    def __init__(self, address):
        self._shown = []
        self._lock = threading.Lock()
        super().__init__(address, "the file manager")

    def _start(self):
        self._connection = self.connect()
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        self._connection.register_object(PATH, info, self._on_call, None, None)
        self.own_name(self._connection, NAME)

    def _stop(self):
        self._connection.close_sync(None)

    def _on_call(self, connection, sender, path, iface, method, params, invocation):
        uris, _startup_id = params.unpack()
        with self._lock:
            self._shown.append(list(uris))
        invocation.return_value(None)

    def calls(self):
        """The uris of every ShowItems call, oldest first."""
        with self._lock:
            return [list(uris) for uris in self._shown]
