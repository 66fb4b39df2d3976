#!/usr/bin/python3
"""Quality of "mask" on composites whose alpha is known.

People: the people of two Debian package photos (skimage's astronaut, opencv-doc's messi5),
cut along outlines traced by eye (mask_people.json; only what lies inside an outline is
kept, so the composite's alpha is exactly the outline's), scaled and placed on varied
backgrounds (plain studio grey, a gradient, and photos of Debian packages), run through
"mask person". Figures: IoU of the cut-out (alpha >= 128) with the known subject, and the
mean absolute alpha error on the edge band (pixels within 1% of the picture's shorter side
of the known outline).

Products: shapes rendered with shading, a highlight and a soft shadow on plain or
graduated backdrops (product-style shots), run through "mask subject"; the product must
be kept (IoU with its shape).

Usage: mask_eval.py [ModaroVision] [--keep FOLDER] [--only TEXT]
(--only: just the composites whose name contains TEXT)
Needs numpy and ImageMagick's convert (reading photos, scaling, reading the PNG's alpha).
Writes only into a temporary folder (or FOLDER with --keep).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import struct

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))
import vision_photos  # noqa: E402

CANVAS = (1800, 1200)  # width, height


def read_rgb(path, size=None):
    """The photo as an (h, w, 3) uint8 array, optionally scaled to exactly size (w, h)."""
    args = ["convert", path]
    if size:
        args += ["-resize", f"{size[0]}x{size[1]}!"]
    args += ["-depth", "8", "rgb:-"]
    w, h = size if size else photo_size(path)
    data = subprocess.run(args, capture_output=True, check=True).stdout
    return np.frombuffer(data, np.uint8).reshape(h, w, 3)


def photo_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], capture_output=True,
                         check=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


def read_alpha(path):
    """The PNG's size, colour type, bit depth and alpha channel."""
    with open(path, "rb") as f:
        head = f.read(33)
    width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
    data = subprocess.run(["convert", path, "-alpha", "extract", "-depth", "8", "gray:-"],
                          capture_output=True, check=True).stdout
    return (width, height, depth, colour,
            np.frombuffer(data, np.uint8).reshape(height, width).astype(np.float32) / 255)


def write_png(path, rgb):
    h, w, _ = rgb.shape
    vision_photos.write_rgb_png(path, w, h, lambda y: rgb[y].tobytes())


def polygon_alpha(points, w, h, samples=4):
    """Anti-aliased coverage of a polygon (even-odd) on a w x h grid."""
    pts = np.asarray(points, np.float64)
    ys = (np.arange(h * samples) + 0.5) / samples
    xs = (np.arange(w * samples) + 0.5) / samples
    inside = np.zeros((h * samples, w * samples), bool)
    x0, y0 = pts[:, 0], pts[:, 1]
    x1, y1 = np.roll(x0, -1), np.roll(y0, -1)
    for ax, ay, bx, by in zip(x0, y0, x1, y1):
        if ay == by:
            continue
        lo, hi = min(ay, by), max(ay, by)
        rows = np.nonzero((ys >= lo) & (ys < hi))[0]
        if rows.size == 0:
            continue
        cross = ax + (ys[rows] - ay) * (bx - ax) / (by - ay)
        inside[rows] ^= xs[None, :] < cross[:, None]
    return inside.reshape(h, samples, w, samples).mean(axis=(1, 3)).astype(np.float32)


def backgrounds():
    w, h = CANVAS
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    plain = np.full((h, w, 3), (128, 128, 132), np.float32)
    gradient = np.stack([60 + 150 * xx / w, 90 + 80 * yy / h, 200 - 120 * xx / w], axis=2)
    result = {"studio grey": plain, "gradient": gradient}
    for name in ("building.jpg", "fruits.jpg", "home.jpg", "starry_night.jpg"):
        result[name] = read_rgb(vision_photos.opencv_photo(name), (w, h)).astype(np.float32)
    return result


GRASS_MARGIN = 15


def grass(rgb):
    """Where a photo shows the pitch: green above both red and blue by GRASS_MARGIN."""
    r, g, b = rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]
    return (g > r + GRASS_MARGIN) & (g > b + GRASS_MARGIN)


def person_layers(people):
    """(name, rgb, alpha) of each person scaled and placed on the canvas."""
    w, h = CANVAS
    layers = []
    for name, spec in people.items():
        path = vision_photos.package_photo(spec["package"], spec["path"])
        sw, sh = photo_size(path)
        placements = ([(1.0, 0.5), (0.7, 0.3)] if spec["bottom_cut"]
                      else [(1.1, 0.5), (0.75, 0.65)])
        for height_share, centre in placements:
            scale = height_share * h / sh
            pw, ph = round(sw * scale), round(sh * scale)
            ox = round(centre * w - pw / 2)
            oy = h - ph if spec["bottom_cut"] else round((h - ph) / 2)
            rgb = np.zeros((h, w, 3), np.float32)
            alpha = np.zeros((h, w), np.float32)
            photo = read_rgb(path, (pw, ph)).astype(np.float32)
            shape = polygon_alpha([(x * scale, y * scale) for x, y in spec["outline"]], pw, ph)
            if "grass_from_row" in spec:
                pitch = grass(photo)
                pitch[:round(spec["grass_from_row"] * scale)] = False
                shape[pitch] = 0
            # Clip to the canvas.
            cx0, cy0 = max(0, ox), max(0, oy)
            cx1, cy1 = min(w, ox + pw), min(h, oy + ph)
            rgb[cy0:cy1, cx0:cx1] = photo[cy0 - oy:cy1 - oy, cx0 - ox:cx1 - ox]
            alpha[cy0:cy1, cx0:cx1] = shape[cy0 - oy:cy1 - oy, cx0 - ox:cx1 - ox]
            layers.append((f"{name} {height_share:.2f}h", rgb, alpha))
    return layers


def product_scenes():
    """(name, rgb, alpha) of rendered products on product-style backdrops."""
    w, h = CANVAS
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    scenes = []
    backdrops = {
        "white": np.full((h, w, 3), 246, np.float32),
        "warm grey sweep": np.stack([225 - 40 * yy / h, 220 - 40 * yy / h, 212 - 40 * yy / h], 2),
        "pale blue": np.stack([np.full_like(xx, 200), np.full_like(xx, 222), np.full_like(xx, 240)], 2),
    }
    cx, cy = w / 2, h / 2
    shapes = {
        # A bottle: body and neck.
        "bottle": [(cx - 130, cy + 380), (cx - 130, cy - 120), (cx - 60, cy - 220), (cx - 50, cy - 400),
                   (cx + 50, cy - 400), (cx + 60, cy - 220), (cx + 130, cy - 120), (cx + 130, cy + 380)],
        # A shoe in profile.
        "shoe": [(cx - 420, cy + 160), (cx - 420, cy + 20), (cx - 330, cy - 40), (cx - 250, cy - 180),
                 (cx - 120, cy - 200), (cx - 60, cy - 90), (cx + 150, cy - 20), (cx + 360, cy + 40),
                 (cx + 430, cy + 110), (cx + 420, cy + 170)],
        # A box seen from the front corner.
        "box": [(cx - 320, cy - 200), (cx - 60, cy - 280), (cx + 320, cy - 200), (cx + 320, cy + 260),
                (cx - 60, cy + 340), (cx - 320, cy + 260)],
    }
    colours = {"bottle": (40, 110, 70), "shoe": (180, 40, 40), "box": (210, 160, 60)}
    for backdrop_name, backdrop in backdrops.items():
        for shape_name, points in shapes.items():
            alpha = polygon_alpha(points, w, h)
            # Shading across the product and a highlight stripe.
            base = np.array(colours[shape_name], np.float32)
            shade = 0.75 + 0.4 * (xx - cx + 400) / 800
            shade += 0.5 * np.exp(-(((xx - cx + 60) / 25) ** 2))
            rgb = np.clip(base[None, None, :] * shade[:, :, None], 0, 255)
            # A soft shadow on the backdrop under the product.
            bottom = max(p[1] for p in points)
            shadow = 0.35 * np.exp(-(((xx - cx) / 380) ** 2) - (((yy - bottom - 10) / 30) ** 2))
            ground = backdrop * (1 - shadow[:, :, None])
            scenes.append((f"{shape_name} on {backdrop_name}", rgb, alpha, ground))
    return scenes


def edge_band(alpha, width):
    """Pixels within `width` of the known outline."""
    inside = alpha >= 0.5
    grown, shrunk = inside.copy(), inside.copy()
    for _ in range(width):
        g, s = grown.copy(), shrunk.copy()
        for axis in (0, 1):
            for shift in (1, -1):
                g |= np.roll(grown, shift, axis)
                s &= np.roll(shrunk, shift, axis)
        grown, shrunk = g, s
    return grown & ~shrunk


def score(truth, found):
    t, f = truth >= 0.5, found >= 0.5
    union = (t | f).sum()
    iou = (t & f).sum() / union if union else 1.0
    band = edge_band(truth, max(2, round(min(CANVAS) * 0.01)))
    mae = float(np.abs(found[band] - truth[band]).mean())
    outside = float((found[truth == 0] > 0).mean())
    return iou, mae, outside


def run_mask(binary, photo, out, mode):
    start = time.monotonic()
    result = subprocess.run([binary, "mask", photo, out, mode], capture_output=True, timeout=600)
    return result, time.monotonic() - start


def main(argv):
    keep = only = None
    if "--only" in argv:
        only = argv[argv.index("--only") + 1]
        del argv[argv.index("--only"):argv.index("--only") + 2]
    if "--keep" in argv:
        keep = argv[argv.index("--keep") + 1]
        del argv[argv.index("--keep"):argv.index("--keep") + 2]
    root = os.path.join(HERE, "..", "..")
    binary = argv[1] if len(argv) > 1 else os.path.join(root, "build", "Modaro", "bin", "ModaroVision")
    folder = keep or tempfile.mkdtemp(prefix="mask-eval-")
    os.makedirs(folder, exist_ok=True)
    people = json.load(open(os.path.join(HERE, "mask_people.json")))
    del people["about"]
    rows = []
    try:
        grounds = backgrounds()
        print(f"{'person mode':44} {'IoU':>6} {'edge MAE':>9} {'alpha>0 outside':>16} {'s':>6}")
        for layer_name, rgb, alpha in person_layers(people):
            for ground_name, ground in grounds.items():
                composite = rgb * alpha[:, :, None] + ground * (1 - alpha[:, :, None])
                name = f"{layer_name} on {ground_name}"
                if only and only not in name:
                    continue
                photo = os.path.join(folder, name.replace(" ", "_") + ".png")
                out = photo[:-4] + ".person.png"
                write_png(photo, np.clip(composite + 0.5, 0, 255).astype(np.uint8))
                result, seconds = run_mask(binary, photo, out, "person")
                if result.returncode != 0:
                    print(f"{name:44} failed: {result.stderr.decode()}")
                    rows.append(("person", 0.0, 1.0))
                    continue
                _, _, _, _, found = read_alpha(out)
                iou, mae, outside = score(alpha, found)
                rows.append(("person", iou, mae))
                print(f"{name:44} {iou:6.3f} {mae:9.3f} {outside:16.3f} {seconds:6.1f}")
        print(f"\n{'subject mode (products)':44} {'IoU':>6} {'edge MAE':>9} {'alpha>0 outside':>16} {'s':>6}")
        for name, rgb, alpha, ground in product_scenes():
            if only and only not in name:
                continue
            composite = rgb * alpha[:, :, None] + ground * (1 - alpha[:, :, None])
            photo = os.path.join(folder, name.replace(" ", "_") + ".png")
            out = photo[:-4] + ".subject.png"
            write_png(photo, np.clip(composite + 0.5, 0, 255).astype(np.uint8))
            result, seconds = run_mask(binary, photo, out, "subject")
            if result.returncode != 0:
                print(f"{name:44} failed: {result.stderr.decode()}")
                rows.append(("product", 0.0, 1.0))
                continue
            _, _, _, _, found = read_alpha(out)
            iou, mae, outside = score(alpha, found)
            rows.append(("product", iou, mae))
            print(f"{name:44} {iou:6.3f} {mae:9.3f} {outside:16.3f} {seconds:6.1f}")
        for kind in ("person", "product"):
            ious = [r[1] for r in rows if r[0] == kind]
            maes = [r[2] for r in rows if r[0] == kind]
            if ious:
                print(f"\n{kind}: {len(ious)} composites, mean IoU {np.mean(ious):.3f} "
                      f"(min {np.min(ious):.3f}, {sum(i >= 0.9 for i in ious)} at 0.9 or more), "
                      f"mean edge MAE {np.mean(maes):.3f}")
    finally:
        if not keep:
            shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
