#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does, to the window with the given
title, and prints one line per event until the file STOP exists:
"time<TAB>type<TAB>role<TAB>name<TAB>detail1<TAB>child role<TAB>child name".
Before it listens it prints what the list's table offers through its Table and Selection
interfaces ("table<TAB>...") and then "ready"; at the end the table again, and the button's
name and description ("button<TAB>...")."""
import sys
import os
import time

import pyatspi
from gi.repository import GLib

EVENTS = ("object:state-changed:focused", "object:state-changed:selected",
          "object:state-changed:showing", "object:active-descendant-changed",
          "object:selection-changed", "object:children-changed", "object:visible-data-changed")


def find_window(title, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            for window in app or []:
                if window is not None and window.name == title:
                    return window
        time.sleep(0.2)
    return None


def find_role(accessible, role):
    if accessible.getRole() == role:
        return accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        found = find_role(child, role) if child is not None else None
        if found is not None:
            return found
    return None


def clean(text):
    return (text or "").replace("\t", "\\t").replace("\n", "\\n")


def describe(accessible):
    try:
        return "%s\t%s" % (accessible.getRoleName(), clean(accessible.name))
    except Exception:  # gone already
        return "gone\t"


def print_table(table):
    """The table as its interfaces give it: counts, headers, a cell tied to its header."""
    if table is None:
        print("table\tnone")
        return
    grid = table.queryTable()
    headers = [clean(grid.getColumnHeader(c).name) for c in range(grid.nColumns)]
    print("table\tsize\t%d\t%d" % (grid.nRows, grid.nColumns))
    print("table\theaders\t%s" % "\t".join(headers))
    if grid.nRows > 0 and grid.nColumns > 1:
        cell = grid.getAccessibleAt(0, 1)
        tied = [clean(h.name) for h in cell.queryTableCell().columnHeaderCells]
        print("table\tcell\t%s\t%s" % (clean(cell.name), "\t".join(tied)))
    selection = table.querySelection()
    chosen = [clean(selection.getSelectedChild(i).name) for i in range(selection.nSelectedChildren)]
    print("table\tselected\t%d\t%s" % (selection.nSelectedChildren, "\t".join(chosen)))
    sys.stdout.flush()


def main():
    title, stop = sys.argv[1], sys.argv[2]
    window = find_window(title, 20)
    if window is None:
        print("no window titled %r on the accessibility bus" % title, file=sys.stderr)
        return 3
    print_table(find_role(window, pyatspi.ROLE_TABLE))

    def on_event(event):
        child = event.any_data if isinstance(event.any_data, pyatspi.Accessible) else None
        print("%.3f\t%s\t%s\t%d\t%s" % (time.time(), event.type, describe(event.source),
                                        event.detail1, describe(child) if child else "\t"))
        sys.stdout.flush()

    pyatspi.Registry.registerEventListener(on_event, *EVENTS)

    def check_stop():
        if os.path.exists(stop):
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(100, check_stop)
    print("ready")
    sys.stdout.flush()
    pyatspi.Registry.start()
    print_table(find_role(window, pyatspi.ROLE_TABLE))
    button = find_role(window, pyatspi.ROLE_PUSH_BUTTON)
    if button is not None:
        print("button\t%s\t%s" % (clean(button.name), clean(button.description)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
