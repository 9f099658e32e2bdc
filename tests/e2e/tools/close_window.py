#!/usr/bin/env python3
"""Asks a window to close the way a window manager does: WM_DELETE_WINDOW.

usage: close_window.py WINDOW_ID
(xdotool windowclose destroys the X window instead, and GTK dies with an X
error rather than running the app's exit path.)
"""
import sys

from Xlib import X, display, protocol

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1], 0))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(event, event_mask=X.NoEventMask)
d.sync()  # a round trip: the server has handled the SendEvent before we disconnect
d.close()
