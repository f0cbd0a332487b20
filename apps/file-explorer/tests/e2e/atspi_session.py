#!/usr/bin/python3
"""Reads a running Files window the way a screen reader does, over AT-SPI, and reports what it
found as one JSON object on standard output.

Run inside a private session bus (dbus-run-session) with DISPLAY naming an X server:
    atspi_session.py PROGRAM FOLDER EMPTY_FOLDER

It starts PROGRAM on FOLDER with Qt's AT-SPI bridge switched on, finds the application on the
accessibility bus by its process id, walks its tree, moves the focus with real keys (xdotool) and
records the focus events, opens the main menu (F10) and the shortcuts sheet (F1), then navigates
to EMPTY_FOLDER and reads what the list says there.
"""

import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, folder, empty_folder = sys.argv[1:4]
result = {"errors": []}


def fail(text):
    result["errors"].append(text)


def role(obj):
    return obj.getRoleName()


def states(obj):
    return sorted(str(s).split("ATSPI_STATE_")[-1].split(" ")[0].lower() for s in obj.getState().getStates())


def walk(obj, match, depth=0):
    """The first descendant, depth first, that match() accepts."""
    if match(obj):
        return obj
    if depth > 12:
        return None
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        found = walk(child, match, depth + 1)
        if found is not None:
            return found
    return None


def pump(seconds, done=lambda: False):
    """Runs the event loop for up to `seconds`, or until done()."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end and not done():
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, capture_output=True, timeout=20)


def wait_for(seconds, probe):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        pump(0.1)
    return None


env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
app_process = subprocess.Popen([program, folder], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    def find_app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == app_process.pid:
                return a
        return None

    def find_table():
        a = find_app()
        if a is None:
            return None
        table = walk(a, lambda o: role(o) == "table")
        return table if table is not None and table.childCount > 0 else None

    table = wait_for(30, find_table)
    if table is None:
        fail("the application or its file table never appeared on the accessibility bus")
        raise SystemExit
    app = find_app()
    frame = app.getChildAtIndex(0)
    result["frame"] = {"role": role(frame), "name": frame.name}

    # The file table: columns, rows, cells.
    t = table.queryTable()
    result["table"] = {
        "name": table.name,
        "states": states(table),
        "rows": t.nRows,
        "columns": [t.getColumnDescription(c) for c in range(t.nColumns)],
        "header": t.getColumnHeader(0).name if t.getColumnHeader(0) is not None else None,
    }
    rows = []
    for r in range(t.nRows):
        cell = t.getAccessibleAt(r, 0)
        rows.append({"name": cell.name, "role": role(cell), "description": cell.description,
                     "row": t.getRowAtIndex(cell.getIndexInParent()),
                     "cells": [t.getAccessibleAt(r, c).name for c in range(1, t.nColumns)]})
    result["rows"] = rows
    places = walk(frame, lambda o: role(o) == "list" and o.name == "Places")
    result["places"] = None if places is None else {
        "states": states(places), "items": places.childCount,
        "first": places.getChildAtIndex(0).name if places.childCount else None}

    # Focus follows the keys.
    focus_events = []

    def on_focus(event):
        if event.detail1 == 1:
            focus_events.append({"name": event.source.name, "role": role(event.source)})

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(app_process.pid)], capture_output=True,
                            text=True, timeout=20).stdout.split()
    if not window:
        fail("no X window of the application")
        raise SystemExit
    xdotool("windowfocus", "--sync", window[-1])
    pump(0.5)
    focus_events.clear()
    xdotool("key", "Down")
    pump(5, lambda: len(focus_events) >= 1)
    xdotool("key", "Down")
    pump(5, lambda: len(focus_events) >= 2)
    result["focus_events"] = focus_events
    focused = walk(table, lambda o: "focused" in states(o) and role(o) == "table cell")
    result["focused_cell"] = None if focused is None else {"name": focused.name, "states": states(focused)}

    # The main menu on F10, closed with Escape.
    xdotool("key", "F10")
    menu = wait_for(5, lambda: walk(find_app(), lambda o: role(o) in ("popup menu", "menu") and o.childCount > 0))
    result["menu"] = None if menu is None else {
        "role": role(menu), "items": [menu.getChildAtIndex(i).name for i in range(menu.childCount)],
        "item_role": role(menu.getChildAtIndex(0))}
    xdotool("key", "Escape")
    pump(0.5)

    # A sheet: the keyboard shortcuts on F1.
    xdotool("key", "F1")
    sheet = wait_for(5, lambda: walk(find_app(), lambda o: role(o) == "dialog"))
    result["sheet"] = None if sheet is None else {"name": sheet.name, "states": states(sheet)}
    xdotool("key", "Escape")
    pump(0.5)

    # An empty folder: the list is still there and describes itself with the placeholder.
    xdotool("key", "ctrl+l")
    pump(0.3)
    xdotool("type", "--delay", "5", empty_folder)
    xdotool("key", "Return")
    empty = wait_for(10, lambda: walk(find_app(), lambda o: role(o) in ("list", "table") and o.name == table.name
                                       and o.childCount == 0 and o.description != ""))
    result["empty"] = None if empty is None else {"role": role(empty), "description": empty.description}
finally:
    app_process.terminate()
    try:
        app_process.wait(10)
    except subprocess.TimeoutExpired:
        app_process.kill()
    print(json.dumps(result))
