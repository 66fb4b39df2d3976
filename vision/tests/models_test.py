"""Faces and pose with the real models on real photos from Debian packages, through the
real binary; and a photo stored sideways analysed upright."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "testkit"))
import vision_photos  # noqa: E402

BINARY = os.environ.get("MODARO_VISION", "")


def vision(*arguments):
    result = subprocess.run([BINARY, *arguments], capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"{arguments}: {result.stderr.decode()}")
    return json.loads(result.stdout)


def inside(point, box, margin=0.0):
    x, y = point[0], point[1]
    return (box[0] - margin <= x <= box[0] + box[2] + margin
            and box[1] - margin <= y <= box[1] + box[3] + margin)


def centre(box):
    return (box[0] + box[2] / 2, box[1] + box[3] / 2)


# Where the faces and bodies are, read off the photos by eye (top-left normalized).
ASTRONAUT_FACE = [0.34, 0.10, 0.20, 0.28]
MESSI_FACE = [0.40, 0.26, 0.08, 0.14]
MESSI_BODY = [0.12, 0.20, 0.72, 0.80]


class RealModelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-models-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_faces_where_they_are(self):
        faces = vision("faces", vision_photos.astronaut())
        self.assertEqual(len(faces), 1)
        self.assertTrue(inside(centre(faces[0]), ASTRONAUT_FACE), faces)
        faces = vision("faces", vision_photos.opencv_photo("messi5.jpg"))
        self.assertEqual(len(faces), 1)
        self.assertTrue(inside(centre(faces[0]), MESSI_FACE), faces)
        for name in ("coffee.png", "chelsea.png"):
            with self.subTest(photo=name):
                self.assertEqual(vision("faces", vision_photos.skimage_photo(name)), [])

    def test_no_face_on_a_headlight(self):
        # The motorcycle's round headlight looked like a face to the finer tiles, at its own
        # size and enlarged, and then got a descriptor and a body of its own.
        photo = vision_photos.skimage_photo("motorcycle_left.png")
        for side in (741, 2200):
            with self.subTest(side=side):
                enlarged = os.path.join(self.folder, f"motorcycle-{side}.png")
                subprocess.run(["vips", "resize", photo, enlarged, str(side / 741)], check=True)
                self.assertEqual(vision("pose", enlarged), {"faces": [], "poses": []})

    def test_small_faces_in_a_large_photo(self):
        # A full-length player, a sixth of the height of a 6000 x 4000 photo: his face is
        # about 0.018 of the picture, less than the detector sees in one look.
        canvas = os.path.join(self.folder, "small.jpg")
        subprocess.run(["vips", "embed", vision_photos.opencv_photo("messi5.jpg"), canvas,
                        "2000", "1500", "6000", "4000", "--extend", "white"], check=True)
        faces = vision("faces", canvas)
        self.assertEqual(len(faces), 1, faces)
        expected = [(2000 + 0.40 * 548) / 6000, (1500 + 0.26 * 342) / 4000,
                    0.08 * 548 / 6000, 0.14 * 342 / 4000]
        self.assertTrue(inside(centre(faces[0]), expected), faces)

    def test_one_face_and_one_body_on_an_enlarged_portrait(self):
        # Enlarged to 2200 px and more, the finer tiles showed the astronaut's hair as a
        # second face, which then got a body of its own.
        for side in (2200, 3000):
            with self.subTest(side=side):
                photo = os.path.join(self.folder, f"astronaut-{side}.png")
                subprocess.run(["vips", "resize", vision_photos.astronaut(), photo,
                                str(side / 512)], check=True)
                result = vision("pose", photo)
                self.assertEqual(len(result["faces"]), 1, result["faces"])
                self.assertTrue(inside(centre(result["faces"][0]), ASTRONAUT_FACE))
                self.assertEqual(len(result["poses"]), 1)

    def test_joints_on_the_body(self):
        result = vision("pose", vision_photos.opencv_photo("messi5.jpg"))
        self.assertEqual(len(result["faces"]), 1)
        self.assertEqual(len(result["poses"]), 1)
        joints = result["poses"][0]
        for name in ("nose", "neck", "leftShoulder", "rightShoulder", "leftHip", "rightHip",
                     "leftKnee", "rightKnee", "leftAnkle"):
            with self.subTest(joint=name):
                self.assertIn(name, joints)
                x, y, confidence = joints[name]
                self.assertTrue(inside((x, y), MESSI_BODY), (name, x, y))
                self.assertGreaterEqual(confidence, 0.2)
        self.assertNotIn("leftEye", joints)
        # Upright body: head above shoulders above hips above knees.
        self.assertLess(joints["nose"][1], joints["neck"][1])
        self.assertLess(joints["neck"][1], joints["rightHip"][1])
        self.assertLess(joints["rightHip"][1], joints["rightKnee"][1])
        self.assertTrue(inside(joints["nose"], MESSI_FACE, margin=0.03))

    def test_person_without_a_face_gets_a_body(self):
        # basketball1: a player facing the camera and, on the right, one turned away; made
        # small in a large photo, only the object detector finds the second one.
        canvas = os.path.join(self.folder, "players.jpg")
        scaled = os.path.join(self.folder, "players.v")
        subprocess.run(["vips", "resize", vision_photos.opencv_photo("basketball1.png"), scaled,
                        "1.5"], check=True)
        subprocess.run(["vips", "embed", scaled, canvas, "2500", "2800", "6000", "4000",
                        "--extend", "black"], check=True)

        def placed(box):
            return [(2500 + box[0] * 960) / 6000, (2800 + box[1] * 720) / 4000,
                    box[2] * 960 / 6000, box[3] * 720 / 4000]

        facing, turned_away = placed([0.05, 0.15, 0.20, 0.85]), placed([0.68, 0.03, 0.32, 0.97])
        result = vision("pose", canvas)
        self.assertEqual(len(result["faces"]), 1)
        self.assertEqual(len(result["poses"]), 2, result["poses"])
        for body, person in zip(result["poses"], (facing, turned_away)):
            self.assertIn("neck", body)
            self.assertTrue(inside(body["neck"], person), (body["neck"], person))

    def test_portrait_pose(self):
        result = vision("pose", vision_photos.astronaut())
        self.assertEqual(len(result["poses"]), 1)
        joints = result["poses"][0]
        self.assertTrue(inside(joints["nose"], ASTRONAUT_FACE))
        # Her own left shoulder is on the right of the picture.
        self.assertGreater(joints["leftShoulder"][0], joints["rightShoulder"][0])
        for point in joints.values():
            self.assertTrue(0 <= point[0] <= 1 and 0 <= point[1] <= 1, joints)

    def test_sideways_photo_is_analysed_upright(self):
        sideways = os.path.join(self.folder, "sideways.jpg")
        # Stored turned a quarter to the left, with the tag that turns it back for viewing.
        subprocess.run(["vips", "rot", vision_photos.astronaut(), sideways + "[Q=95]", "d270"],
                       check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=6", sideways],
                       check=True)
        upright = vision("faces", vision_photos.astronaut())
        turned = vision("faces", sideways)
        self.assertEqual(len(turned), 1)
        for a, b in zip(upright[0], turned[0]):
            self.assertAlmostEqual(a, b, delta=0.03)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BINARY = sys.argv.pop(1)
    unittest.main()
