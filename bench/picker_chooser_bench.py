"""Folder chooser benchmark: exec -> chooser window visible, for `ModaroPicker <title>` and
`zenity --file-selection --directory --title <title>`, alternating on one headless desktop
(Xvfb, openbox, private session bus). Each chooser is closed with Escape before the next.

    /usr/bin/python3 bench/picker_chooser_bench.py [--runs 7] [--program build/Modaro/bin/ModaroPicker]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "testkit"))
from headless import HeadlessDesktop  # noqa: E402


def visible(desk, title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            env=desk.env, capture_output=True, text=True)
    return result.stdout.split()


def time_to_window(desk, argv, title):
    started = time.perf_counter()
    process = subprocess.Popen(argv, env=desk.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while True:
            windows = visible(desk, title)
            if windows:
                elapsed = time.perf_counter() - started
                break
            if process.poll() is not None or time.perf_counter() - started > 60:
                raise RuntimeError(f"{argv[0]} showed no window")
            time.sleep(0.01)
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], env=desk.env,
                       capture_output=True, timeout=10)
        subprocess.run(["xdotool", "key", "Escape"], env=desk.env, timeout=10)
        process.wait(timeout=20)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "Modaro", "bin",
                                                          "ModaroPicker"))
    args = parser.parse_args()
    ours, theirs = [], []
    with HeadlessDesktop(window_manager=True) as desk:
        start = os.path.join(desk.home, "shoots")
        os.makedirs(start)
        for run in range(args.runs + 1):
            a = time_to_window(desk, [args.program, "Bench folder", "", start], "Bench folder")
            b = time_to_window(desk, ["zenity", "--file-selection", "--directory", "--title",
                                      "Bench folder", f"--filename={start}/"], "Bench folder")
            if run > 0:  # the first round warms the file cache for both
                ours.append(a)
                theirs.append(b)
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"{'exec -> chooser visible':28} {'ModaroPicker':>14} {'zenity':>10} {'ratio':>7}")
    print(f"{'median of ' + str(args.runs):28} {a * 1000:11.0f} ms {b * 1000:7.0f} ms "
          f"{a / b:6.2f}x")
    print(f"{'min':28} {min(ours) * 1000:11.0f} ms {min(theirs) * 1000:7.0f} ms")


if __name__ == "__main__":
    main()
