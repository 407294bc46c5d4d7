"""A D-Bus client of the client's MPRIS player on the desk's session bus (Gio), as a desktop
media panel or playerctl would be; it records PropertiesChanged and Seeked as they arrive."""

import time

from gi.repository import Gio, GLib

SERVICE = "org.mpris.MediaPlayer2.quillora"
PATH = "/org/mpris/MediaPlayer2"
ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"


class Mpris:
    def __init__(self, address):
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.changes = []  # (monotonic time, {property: value})
        self.seeks = []    # (monotonic time, position in microseconds)
        self.bus.signal_subscribe(SERVICE, "org.freedesktop.DBus.Properties", "PropertiesChanged", PATH, None,
                                  Gio.DBusSignalFlags.NONE, self._on_properties, None)
        self.bus.signal_subscribe(SERVICE, PLAYER, "Seeked", PATH, None, Gio.DBusSignalFlags.NONE,
                                  self._on_seeked, None)

    def _on_properties(self, _bus, _sender, _path, _interface, _signal, parameters, _data):
        interface, changed, _invalidated = parameters.unpack()
        if interface == PLAYER:
            self.changes.append((time.monotonic(), changed))

    def _on_seeked(self, _bus, _sender, _path, _interface, _signal, parameters, _data):
        self.seeks.append((time.monotonic(), parameters.unpack()[0]))

    def pump(self, seconds=0.0):
        """Delivers the signals that arrived, for `seconds` at least."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.01)

    def has_name(self):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", GLib.Variant("(s)", (SERVICE,)), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def call(self, method, signature=None, *arguments, interface=PLAYER):
        parameters = GLib.Variant("(%s)" % signature, arguments) if signature else None
        self.bus.call_sync(SERVICE, PATH, interface, method, parameters, None, Gio.DBusCallFlags.NONE, 5000, None)

    def get(self, name, interface=PLAYER):
        reply = self.bus.call_sync(SERVICE, PATH, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", (interface, name)), None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def set(self, name, value):
        self.bus.call_sync(SERVICE, PATH, "org.freedesktop.DBus.Properties", "Set",
                           GLib.Variant("(ssv)", (PLAYER, name, value)), None, Gio.DBusCallFlags.NONE, 5000, None)

    def wait_change(self, name, probe, since, timeout=10):
        """The time of the first PropertiesChanged after `since` whose `name` satisfies `probe`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.02)
            for at, changed in self.changes:
                if at >= since and name in changed and probe(changed[name]):
                    return at
        raise AssertionError("no PropertiesChanged of %s within %d s; seen %s" % (name, timeout, self.changes[-5:]))
