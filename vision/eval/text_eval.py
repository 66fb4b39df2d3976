#!/usr/bin/env python3
"""Text reading quality of ModaroVision "roster-text" beside the tesseract command line.

Renders rosters and name cards (Simplified and Traditional Chinese, English, mixed) and
Traditional rosters holding every one of 15 surnames the first recogniser's dictionary
lacks, in several fonts (sans and serif, regular and bold; Droid Sans Fallback has no
digits) and sizes, through ImageMagick, degrades them as photos are (a few degrees of
rotation, blur, noise, uneven light, JPEG compression), and reads each image with both
tools. The images go to a temporary folder and are removed afterwards (none is kept or
committed); the ground truth is the text that was drawn. A seed gives the same images, noise
included, on every run.

Figures per subset and degradation:
  token recall        ground-truth tokens found among the tokens read (as multisets)
  character precision characters read that occur in the ground truth (as multisets)
  s/image, cpu s      wall time and CPU time (user + system) of one process per image,
                      start-up and model loading included
  headless            Chinese names whose given name was read without their surname
Before comparing, both texts are NFKC-normalised (full-width forms to ASCII) and split
into tokens at white space and where CJK and other characters meet. A CJK token (a name, a
class) is found where its characters stand together in one line read, spaces ignored; any
other token must be read as a whole word, so "WangXiaoming" misses both "Wang" and
"Xiaoming".

Usage: text_eval.py [--binary build/Modaro/bin/ModaroVision] [--quick] [--keep FOLDER]
"""
import argparse
import collections
import json
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"

SIMPLIFIED_SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史黎贺顾毛郝龚邵万钱覃武戴孔汤庞樊兰殷施陶洪翟安颜倪严牛温芦季俞章鲁葛伍申尤毕聂柴焦向柳邢岳齐沿梅莫庄辛管祝左涂谷祁时舒耿牟卜路詹关苗凌费纪靳盛童欧甄项曲成游阳裴席卫查屈鲍位覃霍翁隋植甘景薄单包司柏宁柯阮桂闵欧阳解强丛华车冉房边辜吉饶刁瞿戚丘古米池滕晋苑邬臧畅宫来嵺苟全褚廉简娄盖符奚木穆党燕郎邸冀谈姬屠连郜晏栾郁商蒙计喻揭窦迟宇敖糜鄢冷卓花艾蓝都巩稽井练仲乐虞卞封竺冼原官衣楚佟栗匡宗应台巫鞠僧桑荆谌银扬明沙薄伏岑习胥保和蔺"
SIMPLIFIED_GIVEN = ["小明", "伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞", "平", "刚", "桂英", "晓东", "雪梅", "建华", "海燕", "志刚", "丹丹", "子涵", "欣怡", "梓轩", "浩然", "雨桐", "宇航"]
TRADITIONAL_SURNAMES = "陳林黃張李王吳劉蔡楊許鄭謝郭洪曾邱廖賴周葉蘇莊呂江何蕭羅高潘簡朱鍾游彭詹胡施沈余盧梁趙顏柯翁魏孫戴范方宋鄧杜傅侯曹薛丁卓阮馬董温唐藍石蔣古紀姚連馮歐程湯黄田康姜汪白鄒尤巫鐘黎涂龔嚴韓袁金童陸夏柳凃邵錢伍倪溫于譚駱熊任甘秦顧毛章史官萬俞雷粘饒張"
TRADITIONAL_GIVEN = ["志強", "美玲", "家豪", "淑芬", "俊傑", "雅婷", "建國", "麗華", "冠宇", "怡君", "偉倫", "詩涵", "承翰", "曉雯", "國華", "嘉慧", "宏達", "佩琪", "明輝", "淑貞", "振興", "麗娟", "鴻文", "靜儀", "聖傑", "慧敏", "韋廷", "寶儀", "凱翔", "書豪"]
SIMPLIFIED_CLASSES = ["三年二班", "高一甲班", "初二三班", "五年级一班", "高三理科班", "舞蹈队", "合唱团", "模特组", "化妆组", "摄影部"]
TRADITIONAL_CLASSES = ["三年二班", "高一甲班", "國中二年級", "五年級一班", "舞蹈隊", "合唱團", "模特兒組", "化妝組", "攝影部", "籃球隊"]
SIMPLIFIED_NOTES = ["备注：请于周五前交报名表。", "联系电话请写在表格右侧", "集合地点：体育馆东门", "服装尺码请在试穿后确认", "化妆间在二楼走廊尽头", "本名单仅供拍摄当天使用"]
TRADITIONAL_NOTES = ["備註：請於週五前繳交報名表。", "聯絡電話請寫在表格右側", "集合地點：體育館東門", "服裝尺碼請在試穿後確認", "化妝間在二樓走廊盡頭", "本名單僅供拍攝當天使用"]
# Surnames the first recogniser's dictionary lacks (it gives them to the blank or reads a
# look-alike); the "surnames" rosters hold each of them.
MISSING_SURNAMES = "吳呂蕭鍾盧鄧蔣鄒龔陸凃錢譚駱饒"
ENGLISH_FIRST = ["Emily", "James", "Olivia", "William", "Sophia", "Benjamin", "Chloe", "Daniel", "Grace", "Henry", "Isabella", "Lucas", "Mia", "Noah", "Ava", "Ethan", "Harper", "Jack", "Lily", "Oscar"]
ENGLISH_LAST = ["Johnson", "Smith", "Brown", "Taylor", "Anderson", "Thomas", "Jackson", "White", "Harris", "Martin", "Thompson", "Garcia", "Clark", "Lewis", "Walker", "Young", "Allen", "King", "Wright", "Scott"]
PINYIN = ["Wang Xiaoming", "Li Wei", "Zhang Fang", "Liu Yang", "Chen Jie", "Yang Lei", "Huang Min", "Zhao Jing", "Wu Tao", "Zhou Yan", "Chen Chih-chiang", "Lin Mei-ling", "Huang Chia-hao", "Chang Shu-fen", "Tsai Ya-ting"]
ENGLISH_GROUPS = ["Dance Team", "Choir", "Models", "Makeup Crew", "Photo Club", "Grade 10 A", "Class 3B", "Fitting Group 2"]
ENGLISH_NOTES = ["Please submit forms by Friday.", "Fitting room B is on the second floor.", "Bring your own shoes and a white shirt.", "Meet at the east gate of the gym at 9:30", "Call the front desk if you are running late."]

FONTS = {"simplified": ["Noto-Sans-CJK-SC", "Noto-Serif-CJK-SC"],
         "traditional": ["Noto-Sans-CJK-TC", "Noto-Serif-CJK-TC", "Noto-Sans-CJK-HK", "Noto-Serif-CJK-TC-Bold",
                         "Noto-Sans-CJK-TC-Bold"],
         "english": ["Noto-Sans-CJK-SC", "Noto-Serif-CJK-SC"],
         "mixed": ["Noto-Sans-CJK-SC", "Noto-Sans-CJK-TC"]}

DEGRADATIONS = {
    "clean": [],
    "rotated": ["-background", "white", "-rotate", "{angle}"],
    "blurred": ["-blur", "0x1.6"],
    "noisy": ["-attenuate", "0.6", "+noise", "Gaussian"],
    "uneven": ["(", "+clone", "-sparse-color", "Barycentric", "0,0 gray45 %[fx:w-1],%[fx:h-1] white",
               ")", "-compose", "Multiply", "-composite"],
    "photo": ["-background", "white", "-rotate", "{angle}", "-blur", "0x1.0", "-attenuate", "0.4",
              "+noise", "Gaussian", "(", "+clone", "-sparse-color", "Barycentric",
              "0,0 gray60 %[fx:w-1],%[fx:h-1] white", ")", "-compose", "Multiply", "-composite"],
}
JPEG_QUALITY = {"clean": 92, "rotated": 85, "blurred": 85, "noisy": 80, "uneven": 85, "photo": 40}


def phone(rng):
    return rng.choice(["1%02d-%04d-%04d" % (rng.randint(30, 89), rng.randint(0, 9999), rng.randint(0, 9999)),
                       "09%02d-%03d-%03d" % (rng.randint(10, 99), rng.randint(0, 999), rng.randint(0, 999))])


def person(subset, rng):
    if subset == "simplified":
        return rng.choice(SIMPLIFIED_SURNAMES) + rng.choice(SIMPLIFIED_GIVEN), rng.choice(SIMPLIFIED_CLASSES)
    if subset == "traditional":
        return rng.choice(TRADITIONAL_SURNAMES) + rng.choice(TRADITIONAL_GIVEN), rng.choice(TRADITIONAL_CLASSES)
    return rng.choice(ENGLISH_FIRST) + " " + rng.choice(ENGLISH_LAST), rng.choice(ENGLISH_GROUPS)


def roster_lines(subset, rng):
    """Rows of cells; each row is drawn as one line with wide gaps between the cells."""
    title = {"simplified": "试装名单 第%d组" % rng.randint(1, 9),
             "traditional": "試裝名單 第%d組" % rng.randint(1, 9),
             "english": "Fitting Roster Group %d" % rng.randint(1, 9),
             "mixed": "试装名单 Fitting Roster %d" % rng.randint(1, 9)}[subset]
    rows = [[title]]
    for number in range(1, rng.randint(10, 14)):
        if subset == "mixed":
            script = rng.choice(["simplified", "traditional"])
            name, group = person(script, rng)
            rows.append([str(number), name, rng.choice(PINYIN), group, phone(rng)])
        else:
            name, group = person(subset, rng)
            rows.append([str(number), name, group, phone(rng)])
    notes = {"simplified": SIMPLIFIED_NOTES, "traditional": TRADITIONAL_NOTES, "english": ENGLISH_NOTES,
             "mixed": SIMPLIFIED_NOTES + ENGLISH_NOTES}[subset]
    rows.append([rng.choice(notes)])
    return rows


def surname_lines(rng):
    """Every surname the first recogniser lacks, each with a given name, in a random order."""
    surnames = list(MISSING_SURNAMES)
    rng.shuffle(surnames)
    rows = [["試裝名單 第%d組" % rng.randint(1, 9)]]
    for number, surname in enumerate(surnames, 1):
        rows.append([str(number), surname + rng.choice(TRADITIONAL_GIVEN), rng.choice(TRADITIONAL_CLASSES),
                     phone(rng)])
    return rows


def card_lines(subset, rng):
    if subset == "mixed":
        name, group = person(rng.choice(["simplified", "traditional"]), rng)
        return [[name], [rng.choice(PINYIN)], [group + " " + rng.choice(ENGLISH_GROUPS)], [phone(rng)]]
    name, group = person(subset, rng)
    role = {"simplified": "编号 %d" % rng.randint(1, 99), "traditional": "編號 %d" % rng.randint(1, 99),
            "english": "No. %d" % rng.randint(1, 99)}[subset]
    return [[name], [group], [role], [phone(rng)]]


def render(path, kind, subset, degradation, rng):
    """Draws one image and returns its ground-truth lines."""
    font = rng.choice(FONTS[subset])
    if kind in ("roster", "surnames"):
        rows = roster_lines(subset, rng) if kind == "roster" else surname_lines(rng)
        width, point, x0, y0 = 2400, rng.choice([30, 36, 42]), 120, 150
        step = int(point * 2.0)
        height = y0 + step * len(rows) + 120
        columns = [0, 110, 560, 1110, 1720] if subset == "mixed" else [0, 140, 700, 1300]
        if subset == "mixed":
            point = min(point, 34)
        draw = []
        for r, row in enumerate(rows):
            y = y0 + r * step
            cells = [row[0]] if len(row) == 1 else row
            for c, cell in enumerate(cells):
                x = x0 + (columns[c] if len(row) > 1 else 0)
                draw += ["-annotate", "+%d+%d" % (x, y), cell]
        args = [CONVERT, "-size", "%dx%d" % (width, height), "xc:white", "-font", font,
                "-pointsize", str(point), "-fill", "#181818"] + draw
        truth = [" ".join(row) for row in rows]
    else:
        rows = card_lines(subset, rng)
        width, height = 1800, 1200
        args = [CONVERT, "-size", "%dx%d" % (width, height), "xc:#8a7f74", "-fill", "#fbfaf6",
                "-draw", "roundrectangle 300,220 1500,980 30,30", "-font", font, "-fill", "#202020"]
        y = 380
        name_point, other_point = rng.choice([(80, 44), (96, 52), (112, 60)])
        for r, row in enumerate(rows):
            point = name_point if r == 0 else other_point
            args += ["-pointsize", str(point), "-annotate", "+%d+%d" % (380, y), row[0]]
            y += int(point * 1.7)
        truth = [row[0] for row in rows]
    angle = "%.1f" % rng.choice([-3.5, -2.5, -1.5, 1.5, 2.5, 3.5])
    # ImageMagick's noise comes from its own generator: seeded from the image's state (without
    # drawing from `rng`, so the text stays what the seed always gave), a seed renders the
    # same photo every run, and two builds can be compared on it.
    noise_seed = zlib.crc32(repr(rng.getstate()).encode())
    args = args[:1] + ["-seed", str(noise_seed)] + args[1:]
    args += [a.replace("{angle}", angle) for a in DEGRADATIONS[degradation]]
    args += ["-quality", str(JPEG_QUALITY[degradation]), path]
    subprocess.run(args, check=True, capture_output=True)
    return truth


def is_wide(ch):
    c = ord(ch)
    return (0x2E80 <= c <= 0x9FFF) or (0xF900 <= c <= 0xFAFF) or (0xFE30 <= c <= 0xFE4F) or \
        (0xFF00 <= c <= 0xFF60) or (0xFFE0 <= c <= 0xFFEE) or c >= 0x20000


def normalise(text):
    return unicodedata.normalize("NFKC", text)


def tokens(text):
    """White-space words, split again where CJK and other characters meet."""
    result = []
    for word in normalise(text).split():
        current = ""
        for ch in word:
            if current and is_wide(ch) != is_wide(current[-1]):
                result.append(current)
                current = ""
            current += ch
        if current:
            result.append(current)
    return result


def characters(text):
    return [ch for ch in normalise(text) if not ch.isspace()]


def score(truth_lines, read_lines):
    """CJK tokens (names, classes) count as found where their characters stand together in
    a line read, spaces ignored: Chinese has no spaces between words, and tesseract puts one
    between every two characters. Other tokens must be read as whole words, so a lost or
    extra space counts against them."""
    truth_tokens = collections.Counter(tokens("\n".join(truth_lines)))
    read_tokens = collections.Counter(t for t in tokens("\n".join(read_lines)) if not is_wide(t[0]))
    compact = "\n".join("".join(normalise(line).split()) for line in read_lines)
    found = 0
    for token, count in truth_tokens.items():
        if is_wide(token[0]):
            found += min(count, compact.count(token))
        else:
            found += min(count, read_tokens[token])
    truth_chars = collections.Counter(characters("\n".join(truth_lines)))
    read_chars = collections.Counter(characters("\n".join(read_lines)))
    right = sum((truth_chars & read_chars).values())
    return {"tokens": sum(truth_tokens.values()), "found": found,
            "read_chars": sum(read_chars.values()), "right_chars": right,
            "truth_chars": sum(truth_chars.values())}


def headless_names(truth_lines, read_lines):
    """Chinese names (a surname character and a given name of the lists) not read whole
    whose given name was read with no Chinese character before it: a name that lost its
    surname (a look-alike surname counts as a miss in the recall, not here)."""
    compact_lines = ["".join(normalise(line).split()) for line in read_lines]
    compact = "\n".join(compact_lines)
    headless = 0
    for token in tokens("\n".join(truth_lines)):
        given = token[1:]
        if given not in TRADITIONAL_GIVEN + SIMPLIFIED_GIVEN or token in compact:
            continue
        starts = [i for line in compact_lines for i in range(len(line))
                  if line.startswith(given, i) and (i == 0 or not is_wide(line[i - 1]))]
        headless += 1 if starts else 0
    return headless


def missed_tokens(truth_lines, read_lines):
    compact = "\n".join("".join(normalise(line).split()) for line in read_lines)
    read_tokens = collections.Counter(tokens("\n".join(read_lines)))
    missed = []
    for token, count in collections.Counter(tokens("\n".join(truth_lines))).items():
        have = compact.count(token) if is_wide(token[0]) else read_tokens[token]
        missed += [token] * max(0, count - have)
    return missed


def timed(command):
    """Runs a command; gives its result, wall seconds and CPU seconds (user + system)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    result = subprocess.run(command, capture_output=True, timeout=600)
    seconds = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return result, (seconds, cpu)


def run_ours(binary, path):
    result, seconds = timed([binary, "roster-text", path])
    if result.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (binary, path, result.stderr.decode()))
    return [line["text"] for line in json.loads(result.stdout)], seconds


def run_tesseract(path, languages):
    result, seconds = timed(["tesseract", path, "stdout", "-l", languages])
    if result.returncode != 0:
        raise RuntimeError("tesseract failed on %s: %s" % (path, result.stderr.decode()))
    return [l for l in result.stdout.decode("utf-8").splitlines() if l.strip()], seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "Modaro", "bin", "ModaroVision"))
    parser.add_argument("--quick", action="store_true", help="one image per subset, kind and degradation "
                        "of a smaller set")
    parser.add_argument("--keep", help="write the images and readings to this folder and keep them")
    parser.add_argument("--tesseract", default="chi_sim+chi_tra+eng")
    parser.add_argument("--no-tesseract", action="store_true")
    parser.add_argument("--seed", type=int, default=9)
    parser.add_argument("--show-misses", action="store_true")
    parser.add_argument("--subsets", default="simplified,traditional,english,mixed",
                        help="comma-separated subsets to render and read (the images of a subset "
                        "depend on the seed only, not on the others chosen)")
    args = parser.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="text-eval-")
    os.makedirs(folder, exist_ok=True)
    subsets = [s for s in ["simplified", "traditional", "english", "mixed"] if s in args.subsets.split(",")]
    degradations = ["clean", "rotated", "photo"] if args.quick else list(DEGRADATIONS)
    tools = ["ours"] + ([] if args.no_tesseract else ["tesseract"])
    totals = collections.defaultdict(lambda: collections.Counter())
    times = collections.defaultdict(list)
    try:
        for subset in subsets:
            rng = random.Random("%d-%s" % (args.seed, subset))
            kinds = ("roster", "card", "surnames") if subset == "traditional" else ("roster", "card")
            for kind in kinds:
                for degradation in degradations:
                    path = os.path.join(folder, "%s-%s-%s.jpg" % (subset, kind, degradation))
                    truth = render(path, kind, subset, degradation, rng)
                    for tool in tools:
                        if tool == "ours":
                            lines, seconds = run_ours(args.binary, path)
                        else:
                            lines, seconds = run_tesseract(path, args.tesseract)
                        s = score(truth, lines)
                        s["headless"] = headless_names(truth, lines)
                        for key in (subset, degradation, kind, "all"):
                            totals[(tool, key)].update(s)
                            times[(tool, key)].append(seconds)
                        if args.show_misses:
                            missed = missed_tokens(truth, lines)
                            print("%-9s %-34s recall %3d/%3d  missed: %s" % (
                                tool, os.path.basename(path), s["found"], s["tokens"],
                                " ".join(sorted(missed))[:300]), flush=True)
                        if args.keep:
                            with open(path + "." + tool + ".txt", "w") as out:
                                out.write("\n".join(lines))
                    if args.keep:
                        with open(path + ".truth.txt", "w") as out:
                            out.write("\n".join(truth))
    finally:
        if not args.keep:
            shutil.rmtree(folder)
    print("%-12s %-9s %7s %7s %7s %8s %8s %8s" % ("subset", "tool", "recall", "c.prec", "c.rec", "s/image",
                                                "cpu s", "headless"))
    for key in subsets + ["roster", "card", "surnames"] + degradations + ["all"]:
        for tool in tools:
            t = totals[(tool, key)]
            if not t["tokens"]:
                continue
            runs = times[(tool, key)]
            print("%-12s %-9s %7.3f %7.3f %7.3f %8.2f %8.2f %8d" % (
                key, tool, t["found"] / t["tokens"], t["right_chars"] / max(1, t["read_chars"]),
                t["right_chars"] / max(1, t["truth_chars"]), sum(r[0] for r in runs) / len(runs),
                sum(r[1] for r in runs) / len(runs), t["headless"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
