"""Logo raster benchmark: `ModaroPicker --logo-pdf` against `pdftoppm -png -scale-to 3200`
on the same PDFs, alternating, in the same run. Both render page 1 with its longer side
at 3200 px and write a PNG; the figure is wall time per file (median of the runs).

    /usr/bin/python3 bench/picker_logo_bench.py [--runs 7] [--program build/Modaro/bin/ModaroPicker]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "testkit"))
from picker_fixtures import LOGO_CONTENT, make_pdf  # noqa: E402


def busy_logo_content(shapes=4000, seed=7):
    """A vector-heavy logo: overlapping filled curves in many colours."""
    rng = random.Random(seed)
    parts = []
    for _ in range(shapes):
        x, y = rng.uniform(20, 575), rng.uniform(20, 822)
        points = " ".join(f"{x + rng.uniform(-60, 60):.1f} {y + rng.uniform(-60, 60):.1f}"
                          for _ in range(3))
        parts.append(f"{rng.random():.2f} {rng.random():.2f} {rng.random():.2f} rg "
                     f"{x:.1f} {y:.1f} m {points} c h f")
    return " ".join(parts).encode()


def timed(argv):
    started = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "Modaro", "bin",
                                                          "ModaroPicker"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="picker-logo-bench-")
    try:
        cases = {
            "simple A4 logo": make_pdf(os.path.join(work, "simple.pdf"), content=LOGO_CONTENT),
            "busy A4 logo (4000 curves)": make_pdf(os.path.join(work, "busy.pdf"),
                                                   content=busy_logo_content()),
            "square logo, turned page": make_pdf(os.path.join(work, "square.pdf"),
                                                 media=(300, 300), rotate=90,
                                                 content=busy_logo_content(800)),
        }
        print(f"{'PDF':30} {'ModaroPicker':>14} {'pdftoppm':>10} {'ratio':>7}")
        for name, pdf in cases.items():
            ours, theirs = [], []
            for run in range(args.runs):
                ours.append(timed([args.program, "--logo-pdf", pdf,
                                   os.path.join(work, "ours.png")]))
                theirs.append(timed(["pdftoppm", "-png", "-singlefile", "-scale-to", "3200",
                                     pdf, os.path.join(work, "ref")]))
            a, b = statistics.median(ours), statistics.median(theirs)
            print(f"{name:30} {a * 1000:11.0f} ms {b * 1000:7.0f} ms {a / b:6.2f}x")
        print(f"(median of {args.runs} runs each, alternating; goal: ratio <= 1.0)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
