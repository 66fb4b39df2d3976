"""Switching the page's language again and again through the real launcher window:
each switch retitles the menus and the window, and must cost the same every time.
The page posts its preference message with the language alternating, in rounds; the
launcher's resident memory (from /proc) and the time each round takes must stay
flat once the first rounds have warmed up.

When run as root with unshare available, the test runs in its own network namespace,
so the workbench port it uses is its own."""

import sys
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase, records, wait_until  # noqa: E402
from page_steering import run_in_page  # noqa: E402

ROUNDS = 5
SWITCHES_PER_ROUND = 200
# The first rounds warm up (caches, the allocator's pools, fonts of both languages):
# memory is compared over the last two rounds, 400 switches, in anonymous resident
# memory, where a leak shows and mapped font files do not. A switch that keeps 34 kB
# adds about 13 MB there; a flat cost stays far below this bound.
RSS_GROWTH_LIMIT_KB = 3 * 1024
# The last round against the second (the first warms up): a cost per switch that grows
# shows here, while a machine busy with other work does not slow one round this much
# more than another.
SLOWDOWN_LIMIT = 1.5

# Posts the switches, then a message with a reply: the launcher handles the page's
# messages in order, so the reply comes once every switch has been applied. Ends in
# the language it started in (an even number of switches).
ROUND = """
    const handlers = window.webkit.messageHandlers;
    const started = performance.now();
    for (let i = 1; i <= %d; i++) {
        handlers.modaroPreferencesChanged.postMessage(
            { theme: "dark", language: i %% 2 ? "en" : "zh-CN" });
    }
    await handlers.modaroCameraCardPreference.postMessage(null);
    return performance.now() - started;"""


def resident_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for process {pid}")


class LanguageSwitchEndToEnd(LauncherTestCase):

    def test_switching_language_costs_the_same_each_time(self):
        self.service()
        run = self.launcher()
        wait_until(lambda: records("preferences"), 90,
                   lambda: "the workbench page to report its preferences; launcher log:\n" + run.log())
        wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the workbench window")
        rss = []
        anon = []
        seconds = []
        for _ in range(ROUNDS):
            elapsed = run_in_page(ROUND % SWITCHES_PER_ROUND, timeout=600)
            seconds.append(elapsed / 1000)
            rss.append(resident_kb(run.proc.pid, "VmRSS"))
            anon.append(resident_kb(run.proc.pid, "RssAnon"))
        figures = f"resident kB after each round {rss}, anonymous {anon}, seconds per round {seconds}"
        print(figures, file=sys.stderr)
        self.assertLess(anon[-1] - anon[-3], RSS_GROWTH_LIMIT_KB, figures)
        self.assertLess(seconds[-1], SLOWDOWN_LIMIT * seconds[1], figures)
        # Still working, and back in the language it started in.
        wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the Chinese title")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
