#!/usr/bin/python3
"""Quality of "mask" on real photos of Debian packages, against outlines traced by eye
(mask_real.json, which says how they were traced).

Each photo runs in its own mode: person mode on the people photos (the known answer is the
person with the largest traced area), subject mode on the object photos (every traced
subject). Figures per photo: IoU of the cut-out (alpha >= 128) with the traced subject, the
mean absolute alpha error on the edge band (pixels within 1% of the picture's shorter side of
the outline), the share of that band whose alpha lies strictly between 0.02 and 0.98 (a soft
matte has one; a two-valued cut-out has none), and whether the run wrote a wrong kind of
cut-out:
  empty     the cut-out keeps less than a tenth of the subject's area;
  inverted  it keeps a larger share of the background than of the subject;
  refused   the run failed (exit 1), which counts as IoU 0 but is not a wrong cut-out.
Per mode: photos at IoU 0.9 or more, mean IoU, mean edge error, empty or inverted runs.

Usage: mask_real_eval.py [ModaroVision] [--keep FOLDER] [--only TEXT] [--mode MODE]
[--overlay FOLDER] (--mode: only the photos of that mode; --overlay: also write each photo with its traced outline drawn over it, for checking the
tracing by eye). Needs numpy and ImageMagick's convert. Writes only into a temporary folder
(or FOLDER with --keep).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))
import mask_eval  # noqa: E402
import vision_photos  # noqa: E402

PASS_IOU = 0.9
EMPTY_SHARE = 0.1


def load_set():
    data = json.load(open(os.path.join(HERE, "mask_real.json")))
    people = json.load(open(os.path.join(HERE, "mask_people.json")))
    photos = data["photos"]
    for spec in photos.values():
        if "people_from" in spec:
            spec["people"] = [people[spec["people_from"]]["outline"]]
    return photos, data["montages"]


def polygons_alpha(polygons, w, h):
    alpha = np.zeros((h, w), np.float32)
    for polygon in polygons:
        alpha = np.maximum(alpha, mask_eval.polygon_alpha(polygon, w, h))
    return alpha


def known_alpha(spec, w, h, scale=1.0):
    """The traced answer of a photo in its mode, its outlines scaled by `scale`."""
    scaled = lambda polygons: [[(x * scale, y * scale) for x, y in p] for p in polygons]
    if spec["mode"] == "subject":
        return polygons_alpha(scaled(spec["subject"]), w, h)
    people = [polygons_alpha(scaled([p]), w, h) for p in spec["people"]]
    return max(people, key=lambda a: float(a.sum()))


def photo_case(folder, name, spec):
    """(input path, known alpha) of one photo."""
    path = vision_photos.package_photo(spec["package"], spec["path"])
    w, h = mask_eval.photo_size(path)
    if spec.get("grey"):
        grey = os.path.join(folder, name.replace(" ", "_") + ".png")
        subprocess.run(["convert", path, "-colorspace", "Gray", grey], check=True)
        path = grey
    return path, known_alpha(spec, w, h)


def montage_case(folder, name, montage, photos):
    """(input path, known alpha) of whole photos side by side at one height; in person mode
    the answer is the largest person of any of them."""
    height = montage["height"]
    pieces, people = [], []
    for part in montage["parts"]:
        spec = photos[part]
        path = vision_photos.package_photo(spec["package"], spec["path"])
        w, h = mask_eval.photo_size(path)
        scale = height / h
        width = round(w * scale)
        pieces.append(mask_eval.read_rgb(path, (width, height)))
        people.append([[(x * scale, y * scale) for x, y in p] for p in spec["people"]])
    rgb = np.concatenate(pieces, axis=1)
    total = rgb.shape[1]
    best, offset = None, 0
    for piece, polygons in zip(pieces, people):
        for polygon in polygons:
            shifted = [(x + offset, y) for x, y in polygon]
            alpha = mask_eval.polygon_alpha(shifted, total, height)
            if best is None or alpha.sum() > best.sum():
                best = alpha
        offset += piece.shape[1]
    path = os.path.join(folder, name.replace(" ", "_") + ".png")
    mask_eval.write_png(path, rgb)
    return path, best


def judge(truth, found):
    """(IoU, edge error, soft share of the edge band, wrong kind of cut-out or '')."""
    iou, _, _ = mask_eval.score(truth, found)
    band = mask_eval.edge_band(truth, max(2, round(min(truth.shape) * 0.01)))
    mae = float(np.abs(found[band] - truth[band]).mean())
    soft = float(((found[band] > 0.02) & (found[band] < 0.98)).mean())
    subject, background = truth >= 0.5, truth < 0.5
    kept = found >= 0.5
    subject_share = kept[subject].mean() if subject.any() else 0.0
    background_share = kept[background].mean() if background.any() else 0.0
    if (kept & subject).sum() < EMPTY_SHARE * subject.sum():
        wrong = "empty"
    elif background_share > subject_share:
        wrong = "inverted"
    else:
        wrong = ""
    return iou, mae, soft, wrong


def write_overlay(path, truth, folder_out, name):
    """The photo with the traced answer's outline in red, for checking the tracing."""
    edge = mask_eval.edge_band(truth, 1)
    rgb = mask_eval.read_rgb(path).copy() if truth.shape == mask_eval.photo_size(path)[::-1] \
        else None
    if rgb is None:
        return
    rgb[edge] = (255, 0, 0)
    mask_eval.write_png(os.path.join(folder_out, name.replace(" ", "_") + ".overlay.png"), rgb)


def main(argv):
    options = {}
    for flag in ("--keep", "--only", "--mode", "--overlay"):
        if flag in argv:
            options[flag] = argv[argv.index(flag) + 1]
            del argv[argv.index(flag):argv.index(flag) + 2]
    root = os.path.join(HERE, "..", "..")
    binary = argv[1] if len(argv) > 1 else os.path.join(root, "build", "Modaro", "bin",
                                                         "ModaroVision")
    folder = options.get("--keep") or tempfile.mkdtemp(prefix="mask-real-eval-")
    os.makedirs(folder, exist_ok=True)
    only = options.get("--only")
    photos, montages = load_set()
    cases = [(name, spec["mode"], lambda n=name, s=spec: photo_case(folder, n, s))
             for name, spec in photos.items()]
    cases += [(name, m["mode"], lambda n=name, m=m: montage_case(folder, n, m, photos))
              for name, m in montages.items()]
    rows = []
    try:
        print(f"{'photo':32} {'mode':8} {'IoU':>6} {'edge MAE':>9} {'soft':>5} {'':9} {'s':>5}")
        for name, mode, make in cases:
            if (only and only not in name) or options.get("--mode", mode) != mode:
                continue
            photo, truth = make()
            if "--overlay" in options:
                os.makedirs(options["--overlay"], exist_ok=True)
                write_overlay(photo, truth, options["--overlay"], name)
            out = os.path.join(folder, name.replace(" ", "_") + f".{mode}.png")
            result, seconds = mask_eval.run_mask(binary, photo, out, mode)
            if result.returncode != 0:
                message = result.stderr.decode().strip()
                print(f"{name:32} {mode:8} {0.0:6.3f} {'':9} {'':5} {'refused':9} "
                      f"{seconds:5.1f}  {message}")
                rows.append((mode, 0.0, 1.0, "refused"))
                continue
            _, _, _, _, found = mask_eval.read_alpha(out)
            if found.shape != truth.shape:
                print(f"{name:32} {mode:8} cut-out {found.shape} is not the photo's size")
                rows.append((mode, 0.0, 1.0, "size"))
                continue
            iou, mae, soft, wrong = judge(truth, found)
            rows.append((mode, iou, mae, wrong))
            print(f"{name:32} {mode:8} {iou:6.3f} {mae:9.3f} {soft:5.2f} {wrong:9} {seconds:5.1f}")
        print()
        for mode in ("person", "subject"):
            chosen = [r for r in rows if r[0] == mode]
            if not chosen:
                continue
            ious = [r[1] for r in chosen]
            wrong = sum(r[3] in ("empty", "inverted") for r in chosen)
            refused = sum(r[3] == "refused" for r in chosen)
            print(f"{mode}: {len(chosen)} photos, {sum(i >= PASS_IOU for i in ious)} at IoU "
                  f"{PASS_IOU} or more, mean IoU {np.mean(ious):.3f}, mean edge error "
                  f"{np.mean([r[2] for r in chosen]):.3f}, empty or inverted {wrong}, "
                  f"refused {refused}")
    finally:
        if "--keep" not in options:
            shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
