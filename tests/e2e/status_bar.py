# Reads the main window's status line on the accessibility bus, as a screen reader does:
# waits until the status bar's text matches PATTERN (a regular expression) and prints it.
# usage: status_bar.py PATTERN SECONDS   (Debian's /usr/bin/python3, inside the session)
import re
import sys
import time

import pyatspi


def status_bars(node, found, depth=0):
    if node is None or depth > 12:
        return
    try:
        if node.getRole() == pyatspi.ROLE_STATUS_BAR:
            found.append(node)
        for child in node:
            status_bars(child, found, depth + 1)
    except Exception:  # a window that went away while it was read
        pass


pattern = re.compile(sys.argv[1])
deadline = time.time() + float(sys.argv[2])
seen = []
while time.time() < deadline:
    bars = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name.startswith("tarnwick"):
            status_bars(app, bars)
    seen = [bar.name for bar in bars]
    for name in seen:
        if pattern.fullmatch(name or ""):
            print(name)
            sys.exit(0)
    time.sleep(0.2)
print("status bars seen: %r" % seen)
sys.exit(1)
