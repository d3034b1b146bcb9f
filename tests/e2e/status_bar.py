# Reads the main window on the accessibility bus, as a screen reader does, and waits until
# what it asks for holds (printing what it saw), or says what it saw when the time runs out.
# usage (Debian's /usr/bin/python3, inside the session):
#   status_bar.py PATTERN SECONDS          the status bar's text matches PATTERN (a regex)
#   status_bar.py --rows N SECONDS         the list named "Gateways" has at least N rows
#   status_bar.py --text NAME VALUE SECONDS   the field named NAME shows VALUE
#   status_bar.py --focused NAME SECONDS   the object with the keyboard focus is named NAME
#   status_bar.py --cell TABLE ROW COL PATTERN SECONDS   that cell of the table named TABLE
#                                          matches PATTERN
#   status_bar.py --selected TABLE ROW SECONDS   row ROW of the table is its one selected row
#   status_bar.py --dialog TITLE PATTERN SECONDS   a window titled TITLE shows a text that
#                                          matches PATTERN (its labels joined by line ends)
import re
import sys
import time

import pyatspi


def walk(node, visit, depth=0):
    if node is None or depth > 14:
        return
    try:
        visit(node)
        for child in node:
            walk(child, visit, depth + 1)
    except Exception:  # a window that went away while it was read
        pass


def nodes(test):
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.startswith("tarnwick"):
            walk(app, lambda n: found.append(n) if test(n) else None)
    return found


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def status(pattern):
    pattern = re.compile(pattern)
    seen = [n.name for n in nodes(lambda n: n.getRole() == pyatspi.ROLE_STATUS_BAR)]
    return next((s for s in seen if pattern.fullmatch(s or "")), None), seen


def rows(count):
    lists = nodes(lambda n: n.name == "Gateways" and n.getRole() == pyatspi.ROLE_TABLE)
    seen = [n.childCount for n in lists]
    return next((str(c) for c in seen if c >= count), None), seen


def text(name, value):
    seen = [text_of(n) for n in nodes(lambda n: n.name == name)]
    return (value if value in seen else None), seen


def focused(name):
    seen = [n.name for n in nodes(lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))]
    return (name if name in seen else None), seen


def tables(name):
    return nodes(lambda n: n.name == name and n.getRole() == pyatspi.ROLE_TABLE)


def cell(table, row, col, pattern):
    pattern = re.compile(pattern)
    seen = []
    for t in tables(table):
        try:
            seen.append(t[row][col].name)
        except Exception:
            seen.append(None)
    return next((s for s in seen if s is not None and pattern.fullmatch(s)), None), seen


def selected(table, row):
    seen = []
    for t in tables(table):
        rows = [i for i in range(t.childCount)
                if t[i].getState().contains(pyatspi.STATE_SELECTED)]
        seen.append(rows)
    return (str(row) if [row] in seen else None), seen


def dialog(title, pattern):
    pattern = re.compile(pattern, re.S)
    seen = []
    for d in nodes(lambda n: n.name == title and n.getRole() in
                   (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_FRAME)):
        labels = []
        walk(d, lambda n: labels.append(n.name) if n.getRole() == pyatspi.ROLE_LABEL else None)
        seen.append("\n".join(labels))
    if not seen:  # what windows there are instead
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name.startswith("tarnwick"):
                seen += ["%s %r" % (w.getRoleName(), w.name) for w in app]
    return next((s for s in seen if pattern.search(s)), None), seen


args = sys.argv[1:]
if args[0] == "--rows":
    check, seconds = (lambda: rows(int(args[1]))), args[2]
elif args[0] == "--text":
    check, seconds = (lambda: text(args[1], args[2])), args[3]
elif args[0] == "--cell":
    check, seconds = (lambda: cell(args[1], int(args[2]), int(args[3]), args[4])), args[5]
elif args[0] == "--selected":
    check, seconds = (lambda: selected(args[1], int(args[2]))), args[3]
elif args[0] == "--dialog":
    check, seconds = (lambda: dialog(args[1], args[2])), args[3]
elif args[0] == "--focused":
    check, seconds = (lambda: focused(args[1])), args[2]
else:
    check, seconds = (lambda: status(args[0])), args[1]
deadline = time.time() + float(seconds)
seen = []
while time.time() < deadline:
    got, seen = check()
    if got is not None:
        print(got)
        sys.exit(0)
    time.sleep(0.1)
print("seen: %r" % (seen,))
sys.exit(1)
