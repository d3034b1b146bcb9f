"""What the window tests' at-spi tools share: the window with a given title, once it is on
the accessibility bus."""
import time

import pyatspi


def find_window(title, seconds):
    """The top-level accessible named title, or None after seconds."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            for window in app or []:
                if window is not None and window.name == title:
                    return window
        time.sleep(0.2)
    return None
