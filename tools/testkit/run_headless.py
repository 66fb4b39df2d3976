"""The main job without a display: ModaroLauncher on Xvfb with a session bus and a
window manager, against the bundled sample workbench (or the workbench service that
already runs). Waits until the workbench window shows its page as a person would see
it, saves a screenshot, prints its path, and stops everything it started, the service
the launcher launched included.

The page is judged by what is on screen, not by asking the service: a real service
has no way to tell that its page was drawn, and the sample's test-only endpoints are
off in a normal run."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless import HeadlessDesktop, colour_count, stop_process, stop_processes_carrying  # noqa: E402
from waiting import WaitTimeout, wait_until  # noqa: E402

# The workbench window is titled with the product name and its version ("衣境 0.1.0",
# "Modaro 0.1.0"), as is the small start-up window before it; the workbench window is
# told apart by its size, never below the launcher's minimum content size of 640 × 460.
WORKBENCH_TITLE = "^(衣境|Modaro) [0-9]"
WORKBENCH_MINIMUM = (640, 460)
# A drawn page covers its window (a window not drawn yet shows black, as does the
# screen around it) and has text, which is drawn with many shades.
PAGE_COLOURS = 200
PAGE_COVERED = 0.9
PAGE_WAIT = float(os.environ.get("MODARO_RUN_WAIT", "120"))


class LauncherEnded(Exception):
    pass


def log_hints():
    state = os.environ.get("XDG_STATE_HOME") or os.path.join(os.path.expanduser("~"), ".local", "state")
    return ("Look at the launcher's log (above on this terminal, or "
            "`journalctl SYSLOG_IDENTIFIER=ModaroLauncher` where it writes to the journal) and "
            f"at the workbench service's log, {os.path.join(state, 'Modaro', 'Logs', 'Modaro.log')}.")


def page_state(desk, box, shot, scratch):
    """What the screenshot shot shows in the lower part of the window's box, where the
    page is (the title bar is at the top): the number of distinct colours and the
    share of pixels that are not black."""
    page = os.path.join(scratch, "page.png")
    top = box["Y"] + box["HEIGHT"] // 5
    desk.run(["convert", shot, "-crop", f"{box['WIDTH']}x{box['HEIGHT'] - box['HEIGHT'] // 5}"
              f"+{box['X']}+{top}", "+repage", page], timeout=30, check=True)
    covered = desk.run(["convert", page, "-colorspace", "gray", "-threshold", "0", "-format",
                        "%[fx:mean]", "info:"], capture_output=True, text=True, timeout=30,
                       check=True).stdout
    return colour_count(page), float(covered)


def wait_for_page(desk, launcher, shot, scratch):
    """Waits until the workbench window shows its drawn page, with the screenshot that
    shows it in shot: the whole screen, as a person sees it."""
    seen = ["no workbench window yet"]

    def shown():
        if launcher.poll() is not None:
            return True  # nothing more will come
        boxes = [desk.window_geometry(window) for window in desk.find_windows(WORKBENCH_TITLE)]
        boxes = [box for box in boxes if box.get("WIDTH", 0) >= WORKBENCH_MINIMUM[0]
                 and box.get("HEIGHT", 0) >= WORKBENCH_MINIMUM[1] and "Y" in box]
        if not boxes:
            return False
        desk.screenshot(shot)
        states = [page_state(desk, box, shot, scratch) for box in boxes]
        seen[0] = ", ".join(f"the page shows {colours} colours over {covered:.0%} of its window"
                            for colours, covered in states)
        return any(colours > PAGE_COLOURS and covered >= PAGE_COVERED
                   for colours, covered in states)

    try:
        wait_until(shown, PAGE_WAIT, interval=0.5)
    except WaitTimeout:
        raise WaitTimeout(f"waited {PAGE_WAIT:g} s for the workbench window to show its page; "
                          f"last seen: {seen[0]}") from None
    if launcher.poll() is not None:
        raise LauncherEnded(f"ModaroLauncher ended with status {launcher.returncode} "
                            "before the workbench page was shown.")


def main():
    launcher = os.path.abspath(sys.argv[1])
    shot = os.path.join(tempfile.gettempdir(), f"modaro-workbench-{time.strftime('%Y%m%d-%H%M%S')}.png")
    # The user's own home and preferences: this is a real run, not a test.
    with HeadlessDesktop(window_manager=True, private_home=False) as desk, \
            tempfile.TemporaryDirectory(prefix="modaro-run-") as scratch:
        proc = desk.spawn([launcher, *sys.argv[2:]])
        try:
            try:
                wait_for_page(desk, proc, shot, scratch)
            except (LauncherEnded, WaitTimeout) as failure:
                # Only a screenshot of the drawn page is the run's output.
                if os.path.exists(shot):
                    os.remove(shot)
                print(f"{str(failure).rstrip('.')}. {log_hints()}", file=sys.stderr)
                return 1
        finally:
            stop_process(proc)
            # The launcher leaves a service it launched running for the next launch; this
            # run launched it, so it goes too. It carries this desktop's session bus in
            # its environment; a service that was already running does not.
            stop_processes_carrying("DBUS_SESSION_BUS_ADDRESS=" + desk.env["DBUS_SESSION_BUS_ADDRESS"],
                                    ("python3",))
    print(shot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
