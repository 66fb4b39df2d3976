"""Start-up benchmark: from exec to the workbench page loaded, and the peak memory of
the whole process tree (UI, web and network processes), for ModaroLauncher and for
WebKitGTK's MiniBrowser loading the same page from the same sample service, in the
same run, alternating, on one headless desktop.

    /usr/bin/python3 bench/launcher_startup_bench.py [--runs 5] [--bundle build/Modaro]
                                                     [--also OTHER_BUNDLE]

--also adds the launcher of another bundle (an earlier build, say) to the same
alternating runs, so a change is measured against its own past on one machine state.

The launcher waits 0.45 s on purpose before it starts (a URL that launched it may
still arrive), so the ratio is also shown with that pause taken away."""

import argparse
import fcntl
import json
import os
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "testkit"))
from headless import HeadlessDesktop, stop_process  # noqa: E402
from waiting import wait_until  # noqa: E402

WORKBENCH = "http://127.0.0.1:9786/"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser"
LAUNCH_PAUSE = 0.45
# The workbench port is one per machine: the launcher's tests take turns on it here.
PORT_LOCK = "/tmp/modaro-workbench-port.lock"


def request(path, data=None):
    req = urllib.request.Request(WORKBENCH + path, data=data,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=2) as answer:
        return answer.read().decode()


def loaded():
    try:
        records = json.loads(request("__test/records", b"{}"))
        return any(r.get("event") == "loaded" for r in records)
    except (OSError, ValueError):
        return False


def service_up():
    try:
        return bool(request("api/health"))
    except OSError:
        return False


def tree_rss_kib(root_pid):
    """Resident memory of a process and all its descendants, in KiB."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    total, stack = 0, [root_pid]
    while stack:
        pid = stack.pop()
        stack.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(desk, argv):
    request("__test/reset", b"{}")
    start = time.monotonic()
    proc = desk.spawn(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak, elapsed = 0, None
    while time.monotonic() - start < 60:
        peak = max(peak, tree_rss_kib(proc.pid))
        if elapsed is None and loaded():
            elapsed = time.monotonic() - start
            settle = time.monotonic() + 1.0  # memory still grows while the page paints
            while time.monotonic() < settle:
                peak = max(peak, tree_rss_kib(proc.pid))
                time.sleep(0.05)
            break
        time.sleep(0.01)
    stop_process(proc)
    time.sleep(0.5)
    if elapsed is None:
        raise RuntimeError(f"{argv[0]} never loaded the page")
    return elapsed, peak / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--bundle", default=os.path.join(HERE, "..", "build", "Modaro"))
    parser.add_argument("--also", help="another bundle whose launcher runs alongside")
    args = parser.parse_args()
    bundle = os.path.abspath(args.bundle)
    service = os.path.join(bundle, "resources", "ModaroWorkbench", "app.py")
    programs = {"ModaroLauncher": [os.path.join(bundle, "bin", "ModaroLauncher")]}
    if args.also:
        programs["ModaroLauncher (--also)"] = [
            os.path.join(os.path.abspath(args.also), "bin", "ModaroLauncher")]
    programs["MiniBrowser"] = [MINIBROWSER, WORKBENCH]
    if not os.path.exists(MINIBROWSER):
        sys.exit(f"{MINIBROWSER} is missing: install libwebkitgtk-6.0-4 (./tools/setup.sh does)")

    lock = open(PORT_LOCK, "a")
    fcntl.flock(lock, fcntl.LOCK_EX)
    with HeadlessDesktop(window_manager=True) as desk:
        server = desk.spawn(["/usr/bin/python3", "-B", service, "--port", "9786",
                             "--test-endpoints"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(service_up, 15, "the sample workbench to start")
        results = {name: [] for name in programs}
        # One warm-up of each so that none pays for a cold disk cache alone.
        for argv in programs.values():
            measure(desk, argv)
        for _ in range(args.runs):
            for name, argv in programs.items():
                results[name].append(measure(desk, argv))
        stop_process(server)

    def med(name, index):
        return statistics.median(r[index] for r in results[name])

    theirs, their_memory = med("MiniBrowser", 0), med("MiniBrowser", 1)
    print(f"runs: {args.runs} each, alternating, median; load average {os.getloadavg()[0]:.1f}")
    print(f"{'':24}{'exec → page loaded':>20}{'peak memory':>14}")
    for name in results:
        print(f"{name:24}{med(name, 0):>18.3f} s{med(name, 1):>11.1f} MiB")
    for name in (n for n in results if n != "MiniBrowser"):
        ours = med(name, 0)
        print(f"{name}, against MiniBrowser:")
        print(f"  ratio, time:                 {ours / theirs:.3f}")
        print(f"  ratio, time less the 0.45 s: {(ours - LAUNCH_PAUSE) / theirs:.3f}  (goal ≤ 1.0)")
        print(f"  ratio, peak memory:          {med(name, 1) / their_memory:.3f}")


if __name__ == "__main__":
    main()
