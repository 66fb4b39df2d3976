"""Switching the page's language again and again through the real launcher window:
each switch retitles the menus and the window, and must cost the same every time.
The page posts its preference message with the language alternating, in rounds; the
launcher's resident memory (from /proc) and the time each round takes must stay
flat once the first rounds have warmed up.

When run as root with unshare available, the test runs in its own network namespace,
so the workbench port it uses is its own."""

import os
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
# The launcher's own processor time in the last round against the second (the first
# warms up): a cost per switch that grows shows here. Processor time, not the clock: a
# machine busy with other work stretches a round's wall time, not what the launcher does.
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


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open(f"/proc/{pid}/stat") as stat:
        # The fields after the command's closing parenthesis; utime and stime are the
        # 14th and 15th of the whole line.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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
        cpu = []
        for _ in range(ROUNDS):
            before = cpu_seconds(run.proc.pid)
            elapsed = run_in_page(ROUND % SWITCHES_PER_ROUND, timeout=600)
            cpu.append(round(cpu_seconds(run.proc.pid) - before, 2))
            seconds.append(round(elapsed / 1000, 2))
            rss.append(resident_kb(run.proc.pid, "VmRSS"))
            anon.append(resident_kb(run.proc.pid, "RssAnon"))
        figures = (f"resident kB after each round {rss}, anonymous {anon}, seconds per round "
                   f"{seconds}, launcher processor seconds per round {cpu}")
        print(figures, file=sys.stderr)
        self.assertLess(anon[-1] - anon[-3], RSS_GROWTH_LIMIT_KB, figures)
        self.assertLess(cpu[-1], SLOWDOWN_LIMIT * cpu[1], figures)
        # Still working, and back in the language it started in.
        wait_until(lambda: self.desk.find_windows("^衣境 "), 20, "the Chinese title")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
