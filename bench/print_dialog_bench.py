"""Print benchmark: a 20-photo job through ModaroPrint and the same photos through `lp`
with fit-to-page, on one private cupsd, in the same run, alternating.

For ModaroPrint: exec -> print dialog visible (the layout happens before the dialog, so
a slow layout shows here), then Print pressed -> tool ended (pages drawn, job sent) and
-> job completed by the server. For lp: exec -> lp returned (job spooled) and -> job
completed (CUPS's own image filter lays the photos out). Both jobs go to the same queue
(a Canon-described queue with the generic PDF driver and a file device), so the server
side costs the same.

    /usr/bin/python3 bench/print_dialog_bench.py [--runs 3] [--photos 20]
        [--size 4000x3000] [--program build/Modaro/bin/ModaroPrint]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "testkit"))
from cups_server import GENERIC_PDF_MODEL, PrivateCups  # noqa: E402
from headless import HeadlessDesktop  # noqa: E402

QUEUE = "Canon_SELPHY_CP1500"
QUIET = {"GIO_USE_VFS": "local", "GIO_USE_VOLUME_MONITOR": "unix", "GSETTINGS_BACKEND": "memory"}


def make_photos(folder, count, size):
    base = os.path.join(folder, "base.jpg")
    width, height = size.split("x")
    subprocess.run(["convert", "-size", f"{width}x{height}", "gradient:#d04030-#2040c0",
                    "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "90", base],
                   check=True)
    photos = []
    for i in range(count):
        photo = os.path.join(folder, f"photo{i + 1:02d}.jpg")
        shutil.copyfile(base, photo)
        photos.append(photo)
    return photos


def completed(cups, job_id):
    result = subprocess.run(["lpstat", "-W", "completed", "-o", QUEUE], env=cups.env(),
                            capture_output=True, text=True, timeout=30)
    return any(line.startswith(f"{QUEUE}-{job_id} ") for line in result.stdout.splitlines())


def wait_completed(cups, job_id, timeout=600):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if completed(cups, job_id):
            return time.monotonic()
        time.sleep(0.05)
    raise RuntimeError(f"job {job_id} did not complete")


def new_job(cups, before):
    for _ in range(200):
        jobs = [job_id for job_id, _ in cups.job_ids() if job_id not in before]
        if jobs:
            return jobs[0]
        time.sleep(0.05)
    raise RuntimeError("the server received no job")


def run_modaro(desk, cups, program, photos, config):
    before = {job_id for job_id, _ in cups.job_ids()}
    env = dict(QUIET, XDG_CONFIG_HOME=config)
    start = time.monotonic()
    proc = desk.spawn([program, "A6"] + photos, env=env, stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, text=True)
    window = None
    while window is None:
        found = desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                         capture_output=True, text=True, timeout=10).stdout.split()
        if found:
            window = found[0]
        elif proc.poll() is not None or time.monotonic() - start > 120:
            raise RuntimeError("no print dialog: " + proc.stderr.read())
        else:
            time.sleep(0.02)
    visible = time.monotonic() - start
    time.sleep(0.8)  # let the printer list fill in, as a user would
    desk.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
    pressed = time.monotonic()
    desk.key("Return")
    out, err = proc.communicate(timeout=600)
    ended = time.monotonic() - pressed
    if proc.returncode != 0:
        raise RuntimeError(f"ModaroPrint ended with {proc.returncode}: {out} {err}")
    job_id = new_job(cups, before)
    done = wait_completed(cups, job_id) - pressed
    return visible, ended, done


def run_lp(cups, photos):
    before = {job_id for job_id, _ in cups.job_ids()}
    start = time.monotonic()
    subprocess.run(["lp", "-d", QUEUE, "-o", "fit-to-page", "-o", "media=A6",
                    "-t", "lp reference"] + photos, env=cups.env(), check=True,
                   capture_output=True, timeout=600)
    spooled = time.monotonic() - start
    job_id = new_job(cups, before)
    done = wait_completed(cups, job_id) - start
    return spooled, done


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--photos", type=int, default=20)
    parser.add_argument("--size", default="4000x3000")
    parser.add_argument("--program",
                        default=os.path.join(HERE, "..", "build", "Modaro", "bin", "ModaroPrint"))
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    work = tempfile.mkdtemp(prefix="modaro-print-bench-")
    try:
        photos = make_photos(work, args.photos, args.size)
        config = os.path.join(work, "config")
        with PrivateCups() as cups:
            cups.add_queue(QUEUE, GENERIC_PDF_MODEL, "Canon SELPHY CP1500", default=True,
                           device="file:" + cups.out_path("out.pdf"))
            with HeadlessDesktop(window_manager=True,
                                 extra_env={"CUPS_SERVER": cups.server}) as desk:
                modaro, lp = [], []
                for run in range(args.runs):
                    modaro.append(run_modaro(desk, cups, program, photos, config))
                    lp.append(run_lp(cups, photos))
                    print(f"run {run + 1}: ModaroPrint dialog {modaro[-1][0]:.2f} s, "
                          f"sent {modaro[-1][1]:.2f} s, completed {modaro[-1][2]:.2f} s | "
                          f"lp spooled {lp[-1][0]:.2f} s, completed {lp[-1][1]:.2f} s",
                          flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print()
    print(f"{args.photos} photos of {args.size} px, A6, median of {args.runs} runs")
    print(f"{'':34}{'ModaroPrint':>14}{'lp fit-to-page':>16}")
    print(f"{'exec -> dialog visible / spooled':34}{median([m[0] for m in modaro]):>12.2f} s"
          f"{median([r[0] for r in lp]):>14.2f} s")
    print(f"{'Print -> job sent (tool ended)':34}{median([m[1] for m in modaro]):>12.2f} s"
          f"{'-':>16}")
    print(f"{'to job completed by the server':34}{median([m[2] for m in modaro]):>12.2f} s"
          f"{median([r[1] for r in lp]):>14.2f} s")
    print("(ModaroPrint's completion is counted from Print; lp's from its exec.)")


if __name__ == "__main__":
    main()
