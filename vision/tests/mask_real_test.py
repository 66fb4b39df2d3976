#!/usr/bin/python3
"""ModaroVision "mask" on real photos of Debian packages against outlines traced by eye
(vision/eval/mask_real.json): the cut-out keeps the subject (never a near-empty or inverted
picture), person mode's edges are a soft matte, and a photo without a subject is refused.

Usage: mask_real_test.py ModaroVision
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "eval"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "testkit"))
import mask_eval  # noqa: E402
import mask_real_eval  # noqa: E402

BINARY = None
NO_SUBJECT = "没有找到可分离的主体"

# Photos that showed a fault, with the IoU the cut-out must reach.
CASES = [
    ("coffee", 0.85),           # subject mode kept 1 %: a few specks of the spoon
    ("apple", 0.9),             # refused although the subject is obvious
    ("apple greyscale", 0.9),   # a greyscale copy of a photo that works (0.75 on grey
                                # levels alone, and ten times as slow)
    ("box", 0.7),               # greyscale, fills the frame: refused, then 0.40 (0.81 by
                                # colour alone; 0.75 from the salient matte, which loses
                                # the part of the box along the frame's edge; 0.79 framed
                                # in grey)
    ("cat", 0.85),              # its face fills the frame: the salient matte dropped the
                                # fur along the edge (0.74; 0.93 framed in grey)
    # Person mode kept the cameraman's head and shoulders (0.24) and a blob of the
    # basketball player (0.45): the body matte the segmentation started from had lost them.
    ("cameraman", 0.7),
    ("basketball pair", 0.7),
    ("footballer beside cameraman", 0.85),  # 0.78
    # Head-and-shoulders portraits: the body matte kept the face and lost the shoulders
    # (0.52 and 0.48).
    ("portrait in a white shirt", 0.85),
    ("portrait in a jacket greyscale", 0.9),
    # His face, close to the camera, seeded a square ten face heights wide (twice the photo),
    # where the person matte saw nobody, and kept the person box that held it from seeding
    # him: person mode kept a figure on his screen instead, an empty cut-out (0.00), exit 0.
    ("man behind a chessboard", 0.55),
    # Five people side by side: both person mattes lost half of the chosen man's white shirt
    # (0.65); the salient matte's region that holds him brings it back (0.84), and below his
    # shoulders beyond the band around the matte (0.91).
    ("group of five", 0.87),
    # The body matte's square held the face of the man beside him, which the segmentation
    # kept (0.71; 0.90 without it).
    ("two portraits", 0.85),
    # Both person mattes lost the jacket below his shoulders and the trimap called it sure
    # background (0.52; 0.83 with the salient matte's region below the shoulders).
    ("portrait in a jacket", 0.75),
    # Subject mode: the rocket between its launch towers was cut inverted (the sky and the
    # towers kept, 0.007), five things on a table refused, the greyscale coffee (0.27) and
    # the motorcycle (0.28) mostly lost.
    ("rocket", 0.7),
    ("things on a table", 0.75),
    ("coffee greyscale", 0.85),
    ("motorcycle", 0.75),
    # A kitten lying on a light floor: the salient matte marks its body at a fifth to a half
    # of certainty, so the cut-out kept the head and a paw (0.74); the detector is sure of
    # the cat, and inside its box that evidence is the subject (0.82).
    ("kitten", 0.78),
]


class MaskRealTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-mask-real-")
        cls.photos, cls.montages = mask_real_eval.load_set()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def cut(self, name):
        """(known alpha, found alpha or None, the run) of one photo of the set."""
        if name in self.photos:
            spec = self.photos[name]
            photo, truth = mask_real_eval.photo_case(self.folder, name, spec)
        else:
            spec = self.montages[name]
            photo, truth = mask_real_eval.montage_case(self.folder, name, spec, self.photos)
        out = os.path.join(self.folder, name.replace(" ", "_") + ".cut.png")
        result, _ = mask_eval.run_mask(BINARY, photo, out, spec["mode"])
        found = mask_eval.read_alpha(out)[4] if result.returncode == 0 else None
        return truth, found, result

    def test_real_photos_keep_their_subject(self):
        for name, least in CASES:
            with self.subTest(photo=name):
                truth, found, result = self.cut(name)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                iou, _, _, wrong = mask_real_eval.judge(truth, found)
                self.assertEqual(wrong, "")
                self.assertGreaterEqual(iou, least)

    def test_person_edges_are_a_soft_matte_on_small_photos(self):
        # The astronaut at 512 px: the edge band holds alpha values between the two ends,
        # not only fully opaque and fully transparent pixels.
        truth, found, result = self.cut("astronaut")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        _, _, soft, _ = mask_real_eval.judge(truth, found)
        self.assertGreater(soft, 0.05)
        self.assertGreater(len(np.unique(np.round(found * 255))), 16)

    def test_a_photo_without_a_subject_is_refused(self):
        # Noise of one texture everywhere: no subject to find, so no speckled cut-out.
        rng = np.random.default_rng(7)
        noise = rng.integers(0, 256, (400, 600, 3), dtype=np.uint8)
        photo = os.path.join(self.folder, "noise.png")
        mask_eval.write_png(photo, noise)
        out = os.path.join(self.folder, "noise.cut.png")
        result = subprocess.run([BINARY, "mask", photo, out, "subject"], capture_output=True,
                                timeout=600)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), NO_SUBJECT)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
