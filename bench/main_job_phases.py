"""Where the main job's time goes: runs ./tools/run.sh from the repository's root
(arguments pass through), shows each line it prints with the seconds since the start,
then the time of each phase (Debian packages, models, build, launcher to screenshot)
beside the goals issue 21 set: a first run on a fresh 2-core machine within 600 s
(it took 988 s when the issue was filed), a second within 30 s.

    /usr/bin/python3 bench/main_job_phases.py

On a machine that has never run the set-up (a fresh container or chroot) it measures
a first run; run again, a second."""

import os
import re
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
NINJA_STEP = re.compile(r"^\[\d+/\d+\] ")
GOALS = {"first run": 600.0, "second run": 30.0}


def run_timed(argv):
    """Gives the exit status, the total time and when each phase began."""
    start = time.monotonic()
    began = {}
    build_end = None
    proc = subprocess.Popen(argv, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    for line in proc.stdout:
        now = time.monotonic() - start
        print(f"{now:7.1f} {line}", end="", flush=True)
        if line.startswith(("[setup] installing", "[setup] all Debian packages present")):
            began.setdefault("packages", 0.0)
        elif line.startswith("[setup] running tools/setup.d"):
            began.setdefault("models", now)
        elif NINJA_STEP.match(line) or line.startswith("ninja: no work to do"):
            began.setdefault("build", now)
            build_end = now
    status = proc.wait()
    total = time.monotonic() - start
    if build_end is not None:
        began["launcher to screenshot"] = build_end
    return status, total, began


def main():
    status, total, began = run_timed(["./tools/run.sh", *sys.argv[1:]])
    order = sorted(began.items(), key=lambda item: item[1])
    print(f"\n{'phase':<24}{'seconds':>10}")
    for n, (name, start) in enumerate(order):
        end = order[n + 1][1] if n + 1 < len(order) else total
        print(f"{name:<24}{end - start:>10.1f}")
    print(f"{'total':<24}{total:>10.1f}   exit status {status}")
    for name, goal in GOALS.items():
        print(f"{'goal, ' + name:<24}{goal:>10.1f}")
    return status


if __name__ == "__main__":
    sys.exit(main())
