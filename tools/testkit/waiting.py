"""Waiting on a state, for every end-to-end test: poll until a predicate holds, and on
timeout say what was awaited and the last value seen, so a failure on a busy machine
tells what the test was looking at."""

import inspect
import time


class WaitTimeout(AssertionError):
    """Raised by wait_until; an AssertionError so unittest reports it as a failure."""


def wait_until(predicate, timeout=30.0, what=None, interval=0.1):
    """Polls predicate() until it returns something true and returns that value. After
    `timeout` seconds raises WaitTimeout naming `what` (by default the predicate's own
    source; a callable is asked then, so it can add a log) and the last value returned,
    or the last exception raised, which counts as not yet."""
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
            awaited = what() if callable(what) else what
            raise WaitTimeout(f"waited {timeout:g} s for {awaited or describe(predicate)}; "
                              f"last seen: {last!r}")
        time.sleep(interval)


def wait_until_gone(predicate, timeout=30.0, what=None, interval=0.1):
    """Waits until predicate() returns something false (a window closed, a port freed)."""
    def gone():
        value = predicate()
        return (not value) or None
    return wait_until(gone, timeout, what or "no longer: " + describe(predicate), interval)


def negative_window(seconds):
    """A deliberate pause in which something must NOT happen (a second start, a refused
    close). The caller checks afterwards that the state stayed as it was; every positive
    state is awaited with wait_until instead."""
    time.sleep(seconds)


def describe(predicate):
    try:
        return " ".join(inspect.getsource(predicate).split())
    except (OSError, TypeError):
        return repr(predicate)
