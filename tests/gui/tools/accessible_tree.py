#!/usr/bin/python3
"""Prints the accessible tree of the window with the given title, as a screen reader sees it
through at-spi: one object per line, "depth<TAB>role<TAB>name<TAB>states"."""
import sys

import pyatspi

from atspi_window import find_window

STATES = (("selected", pyatspi.STATE_SELECTED), ("focused", pyatspi.STATE_FOCUSED),
          ("editable", pyatspi.STATE_EDITABLE))


def walk(accessible, depth):
    states = accessible.getState()
    flags = ",".join(name for name, state in STATES if states.contains(state))
    name = (accessible.name or "").replace("\t", "\\t").replace("\n", "\\n")
    print("%d\t%s\t%s\t%s" % (depth, accessible.getRoleName(), name, flags))
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)


def main():
    window = find_window(sys.argv[1], 20)
    if window is None:
        print("no window titled %r on the accessibility bus" % sys.argv[1], file=sys.stderr)
        return 3
    walk(window, 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
