#!/usr/bin/python3
"""Waits until the rows of the table in the window with the given title have descriptions
that match the given patterns, as a screen reader reads them through at-spi, and prints
each row as "name<TAB>description".
usage: row_descriptions.py TITLE SECONDS NAME=REGEX...  (NAME: the row's first cell)"""
import re
import sys
import time

import pyatspi


def find(accessible, role, depth=0):
    if accessible is None or depth > 12:
        return None
    if accessible.getRole() == role:
        return accessible
    for i in range(accessible.childCount):
        found = find(accessible.getChildAtIndex(i), role, depth + 1)
        if found is not None:
            return found
    return None


def rows(title):
    for app in pyatspi.Registry.getDesktop(0):
        for window in app or []:
            if window is None or window.name != title:
                continue
            window.clear_cache()
            table = find(window, pyatspi.ROLE_TABLE)
            if table is None:
                return []
            table.clear_cache()
            found = []
            for i in range(table.childCount):
                row = table.getChildAtIndex(i)
                row.clear_cache()
                found.append(((row.name or "").split(", ")[0], row.description or ""))
            return found
    return []


def main():
    title, seconds = sys.argv[1], float(sys.argv[2])
    wanted = [arg.split("=", 1) for arg in sys.argv[3:]]
    deadline = time.time() + seconds
    while True:
        found = dict(rows(title))
        if all(name in found and re.search(regex, found[name]) for name, regex in wanted):
            status = 0
            break
        if time.time() > deadline:
            status = 1
            break
        time.sleep(0.2)
    for name, description in sorted(found.items()):
        print("%s\t%s" % (name, description))
    return status


if __name__ == "__main__":
    sys.exit(main())
