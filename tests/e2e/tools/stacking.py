#!/usr/bin/env python3
"""Prints the screen's mapped top-level windows, bottom first, one id a line.

usage: stacking.py
Under Xvfb no window manager reparents the windows: the root's children in
the X server's stacking order are the windows as the user would see them.
"""
from Xlib import X, display

d = display.Display()
for window in d.screen().root.query_tree().children:
    if window.get_attributes().map_state == X.IsViewable:
        print(window.id)
d.close()
