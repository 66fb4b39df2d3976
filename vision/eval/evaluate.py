#!/usr/bin/python3
"""Measures ModaroVision's faces and pose against labels.json.

Photos come from installed Debian packages (or the set-up's unpacked copies); composites
(small faces in large full-length shots) are built from them in a temporary folder.
Faces: a detection matches a labelled face when each one's centre lies inside the other.
Pose: PCK@0.1, a labelled joint counts when the matched body has it within a tenth of
the person's longer side; "bodies" compares the joint maps with the labelled people
(persons turned away, marked "ignore" for faces, are not labelled as people either).

Usage: evaluate.py [path/to/ModaroVision]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))
import vision_photos  # noqa: E402


def run(binary, command, path):
    started = time.monotonic()
    result = subprocess.run([binary, command, path], capture_output=True, timeout=300)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        raise SystemExit(f"{command} {path}: {result.stderr.decode()}")
    return json.loads(result.stdout), elapsed


def size_of(path):
    out = subprocess.run(["vipsheader", "-f", "width", path], capture_output=True, text=True)
    width = int(out.stdout)
    out = subprocess.run(["vipsheader", "-f", "height", path], capture_output=True, text=True)
    return width, int(out.stdout)


def centre(box):
    return box[0] + box[2] / 2, box[1] + box[3] / 2


def inside(point, box):
    return box[0] <= point[0] <= box[0] + box[2] and box[1] <= point[1] <= box[1] + box[3]


def match_faces(found, labelled, ignore):
    hits = set()
    true_found = 0
    ignored = 0
    for box in found:
        match = [i for i, face in enumerate(labelled)
                 if inside(centre(box), face) and inside(centre(face), box)]
        if match:
            hits.add(match[0])
            true_found += 1
        elif any(inside(centre(box), region) for region in ignore):
            ignored += 1
    return len(hits), true_found, len(found) - ignored


def pose_scores(poses, people, width, height):
    correct = total = 0
    for person in people:
        box = person["box"]
        # The body with most joints inside the person's box is theirs.
        best = max(poses, default={}, key=lambda joints: sum(
            inside(p, box) for p in joints.values()))
        scale = max(box[2] * width, box[3] * height) * 0.1
        for name, (x, y) in person["joints"].items():
            total += 1
            if name in best:
                dx, dy = (best[name][0] - x) * width, (best[name][1] - y) * height
                correct += (dx * dx + dy * dy) ** 0.5 <= scale
    return correct, total


def transformed(label, place, photo_size, canvas):
    """A label of a photo placed (scaled) on a canvas, in the canvas's coordinates."""
    (pw, ph), (cw, ch) = photo_size, canvas
    s, (ax, ay) = place["scale"], place["at"]

    def point(x, y):
        return [(ax + x * pw * s) / cw, (ay + y * ph * s) / ch]

    def box(b):
        x, y = point(b[0], b[1])
        return [x, y, b[2] * pw * s / cw, b[3] * ph * s / ch]

    return {
        "faces": [box(b) for b in label["faces"]],
        "ignore": [box(b) for b in label.get("ignore", [])],
        "people": [{"box": box(p["box"]),
                    "joints": {k: point(*v) for k, v in p["joints"].items()}}
                   for p in label["people"]],
    }


def build_composite(name, spec, paths, labels, folder):
    cw, ch = spec["canvas"]
    canvas = os.path.join(folder, f"{name}-canvas.v")
    value = "255" if spec["background"] == "white" else "0"
    subprocess.run(["vips", "black", canvas, str(cw), str(ch), "--bands", "3"], check=True)
    subprocess.run(["vips", "linear", canvas, canvas + ".v", "1", value, "--uchar"], check=True)
    os.replace(canvas + ".v", canvas)
    merged = {"faces": [], "ignore": [], "people": []}
    for index, place in enumerate(spec["place"]):
        photo = paths[place["photo"]]
        part = os.path.join(folder, f"{name}-{index}.v")
        subprocess.run(["vips", "colourspace", photo, part + "c.v", "srgb"], check=True)
        subprocess.run(["vips", "resize", part + "c.v", part, str(place["scale"])], check=True)
        subprocess.run(["vips", "extract_band", part, part + "b.v", "0", "--n", "3"], check=True)
        subprocess.run(["vips", "insert", canvas, part + "b.v", canvas + ".v",
                        str(place["at"][0]), str(place["at"][1])], check=True)
        os.replace(canvas + ".v", canvas)
        label = transformed(labels[place["photo"]], place, size_of(photo), (cw, ch))
        for key in merged:
            merged[key] += label[key]
    out = os.path.join(folder, f"{name}.jpg")
    subprocess.run(["vips", "copy", canvas, out + "[Q=92]"], check=True)
    return out, merged


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        HERE, "..", "..", "build", "Modaro", "bin", "ModaroVision")
    data = json.load(open(os.path.join(HERE, "labels.json")))
    labels = data["photos"]
    paths = {name: vision_photos.package_photo(label["package"], label["path"])
             for name, label in labels.items()}
    totals = {"labelled": 0, "hits": 0, "found": 0, "true": 0, "correct": 0, "joints": 0,
              "people": 0, "bodies": 0}
    print(f"{'photo':<22} {'faces':>9} {'false':>6} {'joints':>9} {'bodies':>7} "
          f"{'faces s':>8} {'pose s':>7}")
    with tempfile.TemporaryDirectory(prefix="vision-eval-") as folder:
        cases = [(name, paths[name], label) for name, label in labels.items()]
        for name, spec in data["composites"].items():
            path, label = build_composite(name, spec, paths, labels, folder)
            cases.append((name, path, label))
        for name, path, label in cases:
            faces, faces_time = run(binary, "faces", path)
            pose, pose_time = run(binary, "pose", path)
            hits, true_found, counted = match_faces(faces, label["faces"], label.get("ignore", []))
            width, height = size_of(path)
            correct, joints = pose_scores(pose["poses"], label["people"], width, height)
            totals["labelled"] += len(label["faces"])
            totals["hits"] += hits
            totals["found"] += counted
            totals["true"] += true_found
            totals["correct"] += correct
            totals["joints"] += joints
            totals["people"] += len(label["people"])
            totals["bodies"] += len(pose["poses"])
            print(f"{name:<22} {hits:>4}/{len(label['faces']):<4} {counted - true_found:>6} "
                  f"{correct:>4}/{joints:<4} {len(pose['poses']):>3}/{len(label['people']):<3} "
                  f"{faces_time:>8.2f} {pose_time:>7.2f}")
    recall = totals["hits"] / max(totals["labelled"], 1)
    precision = totals["true"] / max(totals["found"], 1)
    pck = totals["correct"] / max(totals["joints"], 1)
    print(f"face recall {recall:.3f} ({totals['hits']}/{totals['labelled']}), "
          f"precision {precision:.3f} ({totals['true']}/{totals['found']}), "
          f"pose PCK@0.1 {pck:.3f} ({totals['correct']}/{totals['joints']}), "
          f"bodies {totals['bodies']} for {totals['people']} labelled people")


if __name__ == "__main__":
    main()
