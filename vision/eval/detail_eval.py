#!/usr/bin/python3
"""Measures "detail" on hand and shoe close-ups assembled from Debian package photos.

Hands: the hand photos of opencv-doc's tutorials, as they are and mirrored, turned, tilted
and set smaller in the frame; close_hand should be true. Shoes: Messi's boots cut out of
opencv-doc's messi5.jpg (the only package photo whose shoes are large enough to make a
close-up), at several scales, mirrored, on grey and as a low-quality JPEG; "shoe" should be
high. Photos without hands or shoes (skimage, opencv-doc) are the other side of both.
Everything is made in a temporary folder and removed; nothing is committed.

Usage: detail_eval.py [path/to/ModaroVision]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))
import vision_photos  # noqa: E402

HTML = "usr/share/doc/opencv-doc/opencv4/html"
HAND_PHOTOS = ["handSrc.jpg", "Histogram_Comparison_Source_0.jpg",
               "Histogram_Comparison_Source_1.jpg", "Histogram_Comparison_Source_2.jpg",
               "Back_Projection_Theory0.jpg", "Hull_Original_Image.jpg"]
# Messi's boots in messi5.jpg (548 x 342), pixels: read off the photo by eye.
BOOTS = {"right-boot": "90x70+240+262", "left-boot": "90x70+380+230",
         "both-boots": "230x110+220+225"}
# Photos without a hand or a shoe in their upper part.
OTHERS = [("skimage", "coffee.png"), ("skimage", "chelsea.png"), ("skimage", "rocket.jpg"),
          ("skimage", "astronaut.png"), ("skimage", "camera.png"), ("opencv", "home.jpg"),
          ("opencv", "fruits.jpg"), ("opencv", "baboon.jpg")]


def convert(*arguments):
    subprocess.run(["convert", *arguments], check=True, timeout=120)


def assemble(folder):
    """Returns (name, path, kind) for every photo, kind "hand", "shoe" or "other"."""
    photos = []

    def out(name):
        return os.path.join(folder, name)

    for name in HAND_PHOTOS:
        source = vision_photos.package_photo("opencv-doc", f"{HTML}/{name}")
        base = os.path.splitext(name)[0]
        variants = {
            "": [],
            "-mirrored": ["-flop"],
            "-turned": ["-rotate", "90"],
            "-tilted": ["-background", "#b4b4b4", "-rotate", "-30"],
            "-smaller": ["-resize", "70%", "-gravity", "center", "-background", "#b4b4b4",
                         "-extent", "%[fx:w/0.7]x%[fx:h/0.7]"],
        }
        for suffix, options in variants.items():
            path = out(f"{base}{suffix}.jpg")
            if suffix == "-smaller":
                convert(source, "-resize", "70%", path + ".png")
                width, height = (int(v) for v in subprocess.run(
                    ["identify", "-format", "%w %h", source], capture_output=True,
                    text=True, check=True).stdout.split())
                convert(path + ".png", "-gravity", "center", "-background", "#b4b4b4",
                        "-extent", f"{width}x{height}", path)
                os.remove(path + ".png")
            else:
                convert(source, *options, path)
            photos.append((f"{base}{suffix}", path, "hand"))
    messi = vision_photos.opencv_photo("messi5.jpg")
    for name, region in BOOTS.items():
        cut = out(f"{name}.png")
        convert(messi, "-crop", region, "+repage", cut)
        for suffix, options in {"-x4": ["-resize", "400%"], "-x8": ["-resize", "800%"],
                                "-x4-mirrored": ["-resize", "400%", "-flop"],
                                "-on-grey": ["-resize", "300%", "-gravity", "north",
                                             "-background", "#808080", "-extent",
                                             "%[fx:w*2]x%[fx:h*2.5]"],
                                "-jpeg40": ["-resize", "400%", "-quality", "40"]}.items():
            path = out(f"{name}{suffix}.jpg")
            if suffix == "-on-grey":
                convert(cut, "-resize", "300%", path + ".png")
                width, height = (int(v) for v in subprocess.run(
                    ["identify", "-format", "%w %h", path + ".png"], capture_output=True,
                    text=True, check=True).stdout.split())
                convert(path + ".png", "-gravity", "north", "-background", "#808080",
                        "-extent", f"{width * 2}x{int(height * 2.5)}", path)
                os.remove(path + ".png")
            else:
                convert(cut, *options, path)
            photos.append((f"{name}{suffix}", path, "shoe"))
    for source, name in OTHERS:
        path = (vision_photos.skimage_photo(name) if source == "skimage"
                else vision_photos.opencv_photo(name))
        photos.append((os.path.splitext(name)[0], path, "other"))
    return photos


def detail(binary, path):
    started = time.monotonic()
    result = subprocess.run([binary, "detail", path], capture_output=True, timeout=300)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        raise SystemExit(f"detail {path}: {result.stderr.decode()}")
    return json.loads(result.stdout), elapsed


def ranked_above(positives, negatives):
    """The share of (positive, negative) pairs the positive scores higher (ties half)."""
    pairs = [(p > n) + 0.5 * (p == n) for p in positives for n in negatives]
    return sum(pairs) / len(pairs) if pairs else float("nan")


def main(argv):
    binary = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "build", "Modaro",
                                                         "bin", "ModaroVision")
    folder = tempfile.mkdtemp(prefix="detail-eval-")
    try:
        photos = assemble(folder)
        rows = []
        for name, path, kind in photos:
            result, seconds = detail(binary, path)
            labels = result["accessory_labels"]
            rows.append((name, kind, result["close_hand"], labels.get("shoe", 0.0),
                         labels.get("people", 0.0), len(result.get("faces", [])), seconds))
    finally:
        shutil.rmtree(folder)
    print(f"{'photo':36} {'kind':5} close_hand  shoe  people faces seconds")
    for name, kind, close, shoe, people, faces, seconds in rows:
        print(f"{name:36} {kind:5} {str(close):10} {shoe:5.2f} {people:6.2f} {faces:5d} "
              f"{seconds:7.2f}")
    by_kind = {k: [r for r in rows if r[1] == k] for k in ("hand", "shoe", "other")}
    print()
    for kind, group in by_kind.items():
        close = sum(r[2] for r in group)
        shoes = sum(r[3] >= 0.3 for r in group)
        print(f"{kind:5}: {len(group):2d} photos, close_hand {close}/{len(group)}, "
              f"shoe >= 0.3 {shoes}/{len(group)}, mean shoe {sum(r[3] for r in group) / len(group):.2f}")
    not_shoes = by_kind["hand"] + by_kind["other"]
    print(f"shoe close-ups ranked above photos without shoes: "
          f"{ranked_above([r[3] for r in by_kind['shoe']], [r[3] for r in not_shoes]):.2f}")
    seconds = sorted(r[6] for r in rows)
    print(f"seconds per photo: median {seconds[len(seconds) // 2]:.2f}, max {seconds[-1]:.2f}; "
          f"machine load {open('/proc/loadavg').read().split()[0]}")


if __name__ == "__main__":
    main(sys.argv)
