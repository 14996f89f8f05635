"""A stand-in for the desktop's Settings portal (org.freedesktop.portal.Settings) on a test bus.

    DBUS_SESSION_BUS_ADDRESS=... /usr/bin/python3 settings_portal.py [--version N] [--scheme N]

Owns org.freedesktop.portal.Desktop and serves /org/freedesktop/portal/desktop with Read,
ReadAll and (from version 2 on) ReadOne. Tests change a setting through Set on the
kr.nurisol.Test.Portal interface, which emits SettingChanged as a desktop would. Prints READY
once the name is owned.
"""

import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "kr.nurisol.Test.Portal"


def wrapped(value, levels):
    """value inside `levels` variants, counting the one its signature "v" makes."""
    return type(value)(value, variant_level=levels)


class Settings(dbus.service.Object):
    def __init__(self, bus, version, settings):
        super().__init__(bus, PATH)
        self.version = version
        self.settings = settings  # namespace -> key -> dbus value

    def _value(self, namespace, key):
        try:
            return self.settings[namespace][key]
        except KeyError:
            raise dbus.exceptions.DBusException(
                f"Requested setting {namespace}.{key} not found",
                name="org.freedesktop.portal.Error.NotFound") from None

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        # Version 1 wraps the value in a second variant; clients unwrap it.
        return wrapped(self._value(namespace, key), 2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        if self.version < 2:
            raise dbus.exceptions.DBusException(
                "No such method 'ReadOne'", name="org.freedesktop.DBus.Error.UnknownMethod")
        return wrapped(self._value(namespace, key), 1)

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return {ns: dbus.Dictionary(keys, signature="sv") for ns, keys in self.settings.items()
                if not namespaces or ns in namespaces}

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method(CONTROL, in_signature="ssv")
    def Set(self, namespace, key, value):
        self.settings.setdefault(namespace, {})[key] = value
        self.SettingChanged(namespace, key, wrapped(value, 1))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == SETTINGS and prop == "version":
            return dbus.UInt32(self.version)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=int, default=2)
    parser.add_argument("--scheme", type=int, default=0, help="color-scheme: 0, 1 dark, 2 light")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = {"org.freedesktop.appearance": {"color-scheme": dbus.UInt32(args.scheme)}}
    portal = Settings(bus, args.version, settings)  # exported before the name is taken
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("READY", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name, portal
    return 0


if __name__ == "__main__":
    sys.exit(main())
