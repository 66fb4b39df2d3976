"""The text commands through the real binary with the real models, on images rendered here
with the Noto CJK fonts (never committed): what is read, where, and the regions' checks."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BINARY = os.environ.get("MODARO_VISION", "")
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

# (x, baseline y, text) on a 1800 x 1000 page; pointsize 44.
ROSTER = [
    (100, 120, "试装名单 第3组"),
    (100, 260, "1 王小明 Wang Xiaoming 三年二班"),
    (100, 400, "2 陳志強 Chen Chih-chiang 國中二年級"),
    (100, 540, "3 Emily Johnson Dance Team 0922-111-222"),
    (100, 800, "Please submit forms by Friday."),
]
WIDTH, HEIGHT = 1800, 1000


def render(path, lines, extra=()):
    args = [CONVERT, "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-font", "Noto-Sans-CJK-SC",
            "-pointsize", "44", "-fill", "#202020"]
    for x, y, text in lines:
        args += ["-annotate", f"+{x}+{y}", text]
    subprocess.run(args + list(extra) + ["-quality", "90", path], check=True, capture_output=True)


def run(*arguments):
    return subprocess.run([BINARY, *arguments], capture_output=True, timeout=300)


def read(*arguments):
    result = run(*arguments)
    if result.returncode != 0:
        raise AssertionError(f"{arguments}: {result.stderr.decode()}")
    return json.loads(result.stdout)


def line_with(records, text):
    found = [r for r in records if text in r["text"]]
    if not found:
        raise AssertionError(f"{text!r} not read; read: {[r['text'] for r in records]}")
    return found[0]


# Surnames the first recogniser's dictionary lacks; the second reading gives them back.
SURNAMES = "吳呂蕭鍾盧鄧蔣鄒龔陸凃錢譚駱饒"


def render_surname_roster(path, font):
    args = [CONVERT, "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-font", font, "-pointsize", "40",
            "-fill", "#202020"]
    for i, surname in enumerate(SURNAMES):
        x, y = 100 + (i // 8) * 850, 100 + (i % 8) * 110
        args += ["-annotate", f"+{x}+{y}", f"{i + 1} {surname}家豪"]
    subprocess.run(args + ["-quality", "92", path], check=True, capture_output=True)


def render_cells(path, cells):
    """Cells (font, x, baseline y, text) far enough apart to be read as lines of their own."""
    args = [CONVERT, "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-pointsize", "44", "-fill", "#202020"]
    for font, x, y, text in cells:
        args += ["-font", font, "-annotate", f"+{x}+{y}", text]
    subprocess.run(args + ["-quality", "90", path], check=True, capture_output=True)


class TextCommandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vision-text-")
        cls.roster = os.path.join(cls.folder, "roster.jpg")
        render(cls.roster, ROSTER)
        cls.turned = os.path.join(cls.folder, "turned.jpg")
        render(cls.turned, ROSTER, ["-rotate", "180"])
        cls.tilted = os.path.join(cls.folder, "tilted.jpg")
        render(cls.tilted, ROSTER, ["-background", "white", "-rotate", "3", "-blur", "0x1.2",
                                    "-attenuate", "0.5", "+noise", "Gaussian"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    # What the roster says, piece by piece. The recogniser reads some Traditional characters
    # in their Simplified form (強 as 强), so only the name's first two characters are asked.
    EXPECTED = ("王小明", "Wang Xiaoming", "陳志", "Chen Chih-chiang", "國中二年", "Emily Johnson",
                "0922-111-222", "Please submit forms by Friday.")

    def assertReadsRoster(self, records, allowed_misses=0):
        texts = [r["text"] for r in records]
        missed = [e for e in self.EXPECTED if not any(e in t for t in texts)]
        self.assertLessEqual(len(missed), allowed_misses, f"missed {missed} in {texts}")

    def test_roster_lines_text_confidence_and_box(self):
        result = run("roster-text", self.roster)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertFalse(result.stdout.endswith(b"\n"))
        records = json.loads(result.stdout)
        self.assertReadsRoster(records)
        for record in records:
            self.assertEqual(set(record), {"text", "confidence", "box"})
            self.assertTrue(0 < record["confidence"] <= 1)
            x, y, w, h = record["box"]
            self.assertTrue(0 <= x and 0 <= y and w > 0 and h > 0 and x + w <= 1 and y + h <= 1)
        # The last line, drawn from x 100 with its baseline at 800 of 1000 pixels, top-left origin.
        x, y, w, h = line_with(records, "Friday")["box"]
        self.assertAlmostEqual(x, 100 / WIDTH, delta=0.02)
        self.assertTrue(y < 0.8 < y + h, (y, h))
        self.assertTrue(0.02 < h < 0.1, h)
        # Reading order: top to bottom.
        order = [records.index(line_with(records, t)) for t in ("试装名单", "王小明", "Friday")]
        self.assertEqual(order, sorted(order))

    def test_upside_down_and_degraded_photos(self):
        self.assertReadsRoster(read("roster-text", self.turned))
        self.assertReadsRoster(read("roster-text", self.tilted), allowed_misses=1)
        # Turned halfway, the last line is now near the top.
        self.assertLess(line_with(read("roster-text", self.turned), "Friday")["box"][1], 0.3)

    def test_names_keep_surnames_the_first_recogniser_cannot_name(self):
        for font in ("Noto-Sans-CJK-TC", "Noto-Serif-CJK-TC"):
            with self.subTest(font=font):
                path = os.path.join(self.folder, f"surnames-{font}.jpg")
                render_surname_roster(path, font)
                records = read("roster-text", path)
                texts = [r["text"] for r in records]
                compact = "\n".join(t.replace(" ", "") for t in texts)
                # No name without a surname: every 家豪 read has a Chinese character before it.
                for record in records:
                    text = record["text"].replace(" ", "")
                    for at in [i for i in range(len(text)) if text.startswith("家豪", i)]:
                        self.assertTrue(at > 0 and "\u4e00" <= text[at - 1] <= "\u9fff",
                                        (record, texts))
                self.assertEqual(len(records), len(SURNAMES), texts)
                # Most come back exactly as written; the rest as look-alikes (凃 as 涂, 龔
                # as 襲), never without a surname.
                read_whole = [s for s in SURNAMES if s + "家豪" in compact]
                self.assertGreaterEqual(len(read_whole), 11, texts)

    def test_a_bold_serif_surname_comes_back_with_its_name(self):
        # The first recogniser gives 鄒 to the blank, and the second read it as nothing at
        # the line picture's own size in bold serif: "詩涵" came back without its surname.
        path = os.path.join(self.folder, "bold-serif-surname.jpg")
        args = [CONVERT, "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-font",
                "Noto-Serif-CJK-TC-Bold", "-fill", "#202020", "-pointsize", "44",
                "-annotate", "+100+120", "試裝名單 第4組"]
        for row, (point, name) in enumerate([(32, "鄒詩涵"), (42, "鄒詩涵"), (44, "鄒慧敏")]):
            args += ["-pointsize", str(point), "-annotate", f"+300+{260 + 140 * row}", name,
                     "-annotate", f"+900+{260 + 140 * row}", "五年級一班"]
        subprocess.run(args + ["-quality", "90", path], check=True, capture_output=True)
        records = read("roster-text", path)
        texts = [r["text"].replace(" ", "") for r in records]
        self.assertEqual(texts.count("鄒詩涵"), 2, records)
        self.assertIn("鄒慧敏", texts)

    def test_look_alike_surnames_are_told_apart_by_their_ink(self):
        # Neither recogniser names 凃, and both may read 龔, 蔣 and 盧 as look-alikes (冀, 將,
        # 慮) that are no surnames, or 凃 as one that is (涂). Names that really start with 涂,
        # 章 or 鍾 keep them.
        names = ["凃鴻文", "龔冠宇", "蔣建國", "盧寶儀", "涂靜儀", "章志強", "鍾怡君"]
        for font in ("Noto-Sans-CJK-TC", "Noto-Serif-CJK-TC"):
            with self.subTest(font=font):
                path = os.path.join(self.folder, f"look-alike-surnames-{font}.jpg")
                render_cells(path, [(font, 100, 120, "試裝名單 第5組")] +
                             [(font, 300 + 800 * (i % 2), 260 + 140 * (i // 2), name)
                              for i, name in enumerate(names)])
                texts = [r["text"].replace(" ", "") for r in read("roster-text", path)]
                for name in names:
                    self.assertIn(name, texts)

    def test_traditional_look_alikes_and_simplified_rows_of_a_mixed_roster(self):
        # 韋 and 隊 are missing from the first recogniser's dictionary, which reads them as
        # sure look-alikes (章, 隧): only reading every Traditional line again finds them.
        tc, sc = "Noto-Sans-CJK-TC", "Noto-Sans-CJK-SC"
        traditional = os.path.join(self.folder, "traditional-look-alikes.jpg")
        render_cells(traditional, [(tc, 100, 120, "試裝名單 第2組"),
                                   (tc, 300, 260, "宋韋廷"), (tc, 900, 260, "舞蹈隊"),
                                   (tc, 300, 400, "巫韋廷"), (tc, 900, 400, "籃球隊"),
                                   (tc, 300, 540, "陳志強"), (tc, 900, 540, "合唱團")])
        texts = [r["text"].replace(" ", "") for r in read("roster-text", traditional)]
        for expected in ("舞蹈隊", "籃球隊", "陳志強", "合唱團"):
            self.assertIn(expected, texts)
        self.assertTrue("宋韋廷" in texts or "巫韋廷" in texts, texts)
        # Whole rows as single lines, which the second recogniser reads poorly as a whole
        # but for the characters it is sure of.
        rows = os.path.join(self.folder, "traditional-rows.jpg")
        render_cells(rows, [(tc, 100, 120, "試裝名單 第2組"), (tc, 100, 260, "1 宋韋廷 舞蹈隊"),
                            (tc, 100, 400, "2 巫韋廷 籃球隊"), (tc, 100, 540, "3 陳志強 合唱團")])
        compact = "\n".join(r["text"].replace(" ", "") for r in read("roster-text", rows))
        for expected in ("舞蹈隊", "籃球隊", "陳志強合唱團"):
            self.assertIn(expected, compact)
        # Simplified and Traditional rows on one page: each row keeps its own script.
        mixed = os.path.join(self.folder, "mixed-scripts.jpg")
        render_cells(mixed, [(sc, 100, 120, "试装名单 Fitting Roster"),
                             (sc, 300, 260, "喻秀兰"), (sc, 900, 260, "舞蹈队"),
                             (tc, 300, 400, "陳志強"), (tc, 900, 400, "舞蹈隊"),
                             (sc, 300, 540, "屈军"), (sc, 900, 540, "合唱团"),
                             (tc, 300, 680, "葉俊傑"), (tc, 900, 680, "國中二年級"),
                             (tc, 300, 820, "于鴻文"), (tc, 900, 820, "籃球隊")])
        texts = [r["text"].replace(" ", "") for r in read("roster-text", mixed)]
        # The first recogniser reads 于鴻文 as 于 and 文 around unread ink, the second as
        # 於鴻文: 于 and 於 must stand for each other, or 鴻 is lost (于于文). The first reads
        # 籃球隊 as 篮球隧, sure of each: once 隊 comes from the second, the line is
        # Traditional and 篮 a misreading too.
        for expected in ("喻秀兰", "舞蹈队", "陳志強", "舞蹈隊", "屈军", "合唱团", "葉俊傑", "國中二年級",
                         "于鴻文", "籃球隊"):
            self.assertIn(expected, texts)

    def test_simplified_rows_keep_the_simplified_forms_read_surely(self):
        # The second reader holds Traditional forms only: a row's unsure 蹈 sent 舞蹈队 to it,
        # and its 隊 replaced the 队 the first recogniser was sure of.
        rows = [["试装名单 第4组"], ["1", "童浩然", "化妆组", "137-1111-2222"],
                ["2", "匡雪梅", "舞蹈队", "184-2697-2764"], ["3", "岳娜", "舞蹈队", "134-4234-4880"],
                ["4", "韩秀兰", "舞蹈队", "0961-324-469"], ["5", "阳娜", "三年二班", "0958-824-009"]]
        for point in (30, 42):
            with self.subTest(point=point):
                path = os.path.join(self.folder, f"simplified-rows-{point}.jpg")
                args = [CONVERT, "-size", f"2400x{270 + 2 * point * len(rows)}", "xc:white", "-font",
                        "Noto-Serif-CJK-SC", "-pointsize", str(point), "-fill", "#181818"]
                for r, row in enumerate(rows):
                    for c, cell in enumerate(row):
                        x = 120 + (0, 140, 700, 1300)[c] if len(row) > 1 else 120
                        args += ["-annotate", f"+{x}+{150 + 2 * point * r}", cell]
                subprocess.run(args + ["-quality", "92", path], check=True, capture_output=True)
                texts = [r["text"].replace(" ", "") for r in read("roster-text", path)]
                self.assertEqual(texts.count("舞蹈队"), 3, texts)

    def test_a_photographed_traditional_roster_out_of_focus_keeps_its_names(self):
        # Soft strokes, as a phone photo slightly out of focus gives them: the second reader
        # read 貞 as 頁 and 駱 as 矣 until it read such lines sharpened, and the first
        # recogniser was so unsure of 錢麗華 and 鄧詩涵 in the regular face that they were
        # dropped as noise.
        names = ["錢麗華", "蔣淑貞", "龔志強", "饒淑貞", "吳靜儀", "鄧詩涵", "盧國華", "駱承翰",
                 "陸振興", "鄒淑貞", "鍾鴻文", "蕭建國", "譚詩涵", "凃聖傑", "呂家豪"]
        groups = ["模特兒組", "化妝組", "籃球隊", "舞蹈隊", "高一甲班"] * 3
        for font in ("Noto-Serif-CJK-TC-Bold", "Noto-Serif-CJK-TC"):
            with self.subTest(font=font):
                path = os.path.join(self.folder, f"photographed-roster-{font}.jpg")
                args = [CONVERT, "-seed", "7", "-size", "1800x1300", "xc:white", "-font", font,
                        "-pointsize", "30", "-fill", "#181818", "-annotate", "+100+100",
                        "試裝名單 第8組"]
                for i, (name, group) in enumerate(zip(names, groups)):
                    y = 180 + 60 * i
                    args += ["-annotate", f"+100+{y}", str(i + 1), "-annotate", f"+240+{y}", name,
                             "-annotate", f"+800+{y}", group]
                args += ["-background", "white", "-rotate", "1.5", "-blur", "0x1.0", "-attenuate",
                         "0.4", "+noise", "Gaussian", "(", "+clone", "-sparse-color", "Barycentric",
                         "0,0 gray60 %[fx:w-1],%[fx:h-1] white", ")", "-compose", "Multiply",
                         "-composite", "-quality", "40", path]
                subprocess.run(args, check=True, capture_output=True)
                records = read("roster-text", path)
                texts = [r["text"].replace(" ", "") for r in records]
                # Every name's line is there (the names' column starts 240 px in)...
                self.assertEqual(sum(0.1 < r["box"][0] < 0.3 for r in records), len(names), texts)
                # ...and most read whole (12 in bold and 13 in the regular face; 10 in bold
                # before the sharpened reading).
                read_whole = [name for name in names if name in texts]
                self.assertGreaterEqual(len(read_whole), 11, texts)

    def test_card_regions_are_read_and_mapped_into_the_photo(self):
        # The band of the last line, then a blank region, then one that reaches past the
        # right edge and holds the first line's right part.
        regions = [[0.0, 0.7, 0.6, 0.15], [0.0, 0.88, 0.5, 0.1], [0.7, 0.05, 0.5, 0.1],
                   [0.1, 0.2, 0.3]]
        records = read("archive-card-text", self.roster, json.dumps(regions))
        self.assertEqual([r["text"] for r in records][0], "Please submit forms by Friday.")
        x, y, w, h = records[0]["box"]
        self.assertTrue(0 <= x and 0.7 <= y and x + w <= 0.6 + 1e-9 and y + h <= 0.85 + 1e-9)
        self.assertAlmostEqual(x, 100 / WIDTH, delta=0.02)
        for record in records[1:]:
            x, y, w, h = record["box"]
            self.assertTrue(x >= 0.7 and x + w <= 1 + 1e-9 and 0.05 <= y and y + h <= 0.15 + 1e-9)
        self.assertEqual(read("archive-card-text", self.roster, "[[0.1,0.2,0.3]]"), [])
        self.assertEqual(read("archive-card-text", self.roster, "[[0.5,0.5,0.005,0.2]]"), [])

    def test_region_argument_errors(self):
        for regions in ("[]", "[[0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1]]",
                        '{"x":[0,0,1,1]}', '[["0.1",0,1,1]]', "[1,2,3,4]"):
            with self.subTest(regions=regions):
                result = run("archive-card-text", self.roster, regions)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (1, b"", "名卡范围无效"))
        result = run("archive-card-text", self.roster, "[[0.1,0.2")
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertNotIn("名卡范围无效", result.stderr.decode())
        self.assertIn("parse error", result.stderr.decode())
        # The regions are checked before the photo is read.
        missing = os.path.join(self.folder, "missing.jpg")
        self.assertEqual(run("archive-card-text", missing, "[]").stderr.decode(), "名卡范围无效")
        self.assertEqual(run("archive-card-text", missing, "[[0,0,1,1]]").stderr.decode(),
                         "无法读取图像")
        self.assertEqual(run("roster-text", missing).stderr.decode(), "无法读取图像")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BINARY = sys.argv.pop(1)
    unittest.main()
