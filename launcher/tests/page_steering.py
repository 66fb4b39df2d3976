"""Steering the sample workbench page from an end-to-end test: running a script as
the page's own, and reading the hooks the launcher called."""

from launcher_e2e import post_json, records, wait_until


def run_in_page(script, timeout=20):
    """Runs script as the page's own function body and gives its value; fails when the
    page never ran it or it threw."""
    command = post_json("__test/command", {"evaluate": script})["id"]
    done = wait_until(lambda: [r for r in records() if r.get("command") == command
                               and r.get("event") in ("evaluated", "evaluate-threw")], timeout,
                      f"the page to run {script!r}")
    if done[0]["event"] != "evaluated":
        raise AssertionError(f"the page's script threw: {done[0]}")
    return done[0]["value"]


def hook_calls(name):
    return [r for r in records("hook") or [] if r.get("name") == name]
