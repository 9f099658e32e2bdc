#!/usr/bin/python3
# A desktop's session services for the end-to-end tests: logind on one bus
# (standing in for the system bus) and the freedesktop and GNOME screensavers
# on another (the session bus). Lines on standard input make them emit their
# signals; what the app asks of them is written to standard output, one line
# each.
#
#   usage: fake_desktop.py SYSTEM_BUS_ADDRESS SESSION_BUS_ADDRESS
#   input: sleep | wake | lock | locked-hint | screensaver-fdo | screensaver-gnome
#          | watch PATH (at each release, say whether PATH is still there)
#   output: ready | inhibit WHAT WHO MODE | released | session PATH | PATH present | PATH gone
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

LOGIND = "org.freedesktop.login1"
MANAGER_PATH = "/org/freedesktop/login1"
SESSION_PATH = "/org/freedesktop/login1/session/e2e"
SCREENSAVERS = {
    "fdo": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"),
    "gnome": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"),
}

XML = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg name="what" type="s" direction="in"/><arg name="who" type="s" direction="in"/>
      <arg name="why" type="s" direction="in"/><arg name="mode" type="s" direction="in"/>
      <arg name="fd" type="h" direction="out"/>
    </method>
    <method name="GetSession">
      <arg name="id" type="s" direction="in"/><arg name="path" type="o" direction="out"/>
    </method>
    <method name="GetSessionByPID">
      <arg name="pid" type="u" direction="in"/><arg name="path" type="o" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg name="start" type="b"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <signal name="Lock"/>
    <property name="LockedHint" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.ScreenSaver">
    <signal name="ActiveChanged"><arg name="active" type="b"/></signal>
  </interface>
  <interface name="org.gnome.ScreenSaver">
    <signal name="ActiveChanged"><arg name="active" type="b"/></signal>
  </interface>
</node>
"""
NODE = Gio.DBusNodeInfo.new_for_xml(XML)


def say(line):
    print(line, flush=True)


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def own(connection, name):
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                         GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)


state = {"locked_hint": False, "watched": None}


def on_released(fd, _condition):
    os.close(fd)
    say("released")
    # What the lock removes, seen the moment sleep is let go.
    if state["watched"]:
        say(f"{state['watched']} {'present' if os.path.exists(state['watched']) else 'gone'}")
    return False


def manager_call(_conn, _sender, _path, _interface, method, parameters, invocation):
    if method == "Inhibit":
        what, who, _why, mode = parameters.unpack()
        read_end, write_end = os.pipe()
        # The app's copy is the only other one: its closing is the release.
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP | GLib.IOCondition.ERR,
                              on_released)
        fds = Gio.UnixFDList.new_from_array([write_end])
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
        say(f"inhibit {what} {who} {mode}")
    elif method in ("GetSession", "GetSessionByPID"):
        invocation.return_value(GLib.Variant("(o)", (SESSION_PATH,)))
        say(f"session {SESSION_PATH}")
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def session_property(_conn, _sender, _path, _interface, name):
    return GLib.Variant("b", state["locked_hint"]) if name == "LockedHint" else None


def main():
    system, session = connect(sys.argv[1]), connect(sys.argv[2])
    system.register_object(MANAGER_PATH, NODE.lookup_interface("org.freedesktop.login1.Manager"), manager_call,
                           None, None)
    system.register_object(SESSION_PATH, NODE.lookup_interface("org.freedesktop.login1.Session"), None,
                           session_property, None)
    for name, path in SCREENSAVERS.values():
        session.register_object(path, NODE.lookup_interface(name), None, None, None)
    own(system, LOGIND)
    for name, _path in SCREENSAVERS.values():
        own(session, name)

    def emit(connection, path, interface, member, value=None):
        connection.emit_signal(None, path, interface, member, value)
        connection.flush_sync(None)

    def command(line):
        if line in ("sleep", "wake"):
            emit(system, MANAGER_PATH, "org.freedesktop.login1.Manager", "PrepareForSleep",
                 GLib.Variant("(b)", (line == "sleep",)))
        elif line == "lock":
            emit(system, SESSION_PATH, "org.freedesktop.login1.Session", "Lock")
        elif line == "locked-hint":
            state["locked_hint"] = True
            changed = GLib.Variant("(sa{sv}as)", ("org.freedesktop.login1.Session",
                                                   {"LockedHint": GLib.Variant("b", True)}, []))
            emit(system, SESSION_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged", changed)
        elif line.startswith("watch "):
            state["watched"] = line.removeprefix("watch ")
        elif line.startswith("screensaver-"):
            name, path = SCREENSAVERS[line.removeprefix("screensaver-")]
            emit(session, path, name, "ActiveChanged", GLib.Variant("(b)", (True,)))
        elif line:
            say(f"unknown {line}")

    pending = b""

    def on_input(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096) if condition & GLib.IOCondition.IN else b""
        if not data:
            loop.quit()
            return False
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            command(line.decode().strip())
        return True

    loop = GLib.MainLoop()
    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          on_input)
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()
