# Reads the main window on the accessibility bus, as a screen reader does, and waits until
# what it asks for holds (printing what it saw), or says what it saw when the time runs out.
# usage (Debian's /usr/bin/python3, inside the session):
#   status_bar.py PATTERN SECONDS          the status bar's text matches PATTERN (a regex)
#   status_bar.py --rows N SECONDS         the list named "Gateways" has at least N rows
#   status_bar.py --text NAME VALUE SECONDS   the field named NAME shows VALUE
#   status_bar.py --focused NAME SECONDS   the object with the keyboard focus is named NAME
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


args = sys.argv[1:]
if args[0] == "--rows":
    check, seconds = (lambda: rows(int(args[1]))), args[2]
elif args[0] == "--text":
    check, seconds = (lambda: text(args[1], args[2])), args[3]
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
