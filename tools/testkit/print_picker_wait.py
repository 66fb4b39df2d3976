"""Waiting on a state, for the print and picker end-to-end tests: poll until a predicate
holds, and on timeout say what was awaited and the last value seen, so a failure on a
busy machine tells what the test was looking at."""

import time


class WaitTimeout(AssertionError):
    """Raised by wait_until; an AssertionError so unittest reports it as a failure."""


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls predicate() until it returns something true and returns that value. After
    `timeout` seconds raises WaitTimeout naming `what` and the last value returned (or the
    last exception raised, which counts as not yet)."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
        except Exception as error:  # noqa: BLE001 - a state not reached yet, kept for the message
            last = error
        else:
            if last:
                return last
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"waited {timeout:g} s for {what}; last seen: {last!r}")
        time.sleep(interval)


def wait_for_window_manager(desk, timeout=20):
    """Waits until a window manager runs on the desktop: it names its check window on the
    root window (_NET_SUPPORTING_WM_CHECK)."""
    def announced():
        shown = desk.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                         text=True, timeout=10).stdout
        return "window id" in shown and shown
    return wait_until(announced, timeout, "the window manager's check window")
