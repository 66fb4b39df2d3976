#!/usr/bin/env bash
# ModaroVision "roster-text" per image beside the tesseract command line on the same image
# (chi_sim+chi_tra+eng), one process per sample, medians; run by hand after a build, not
# by CTest. The images are rendered here (Noto CJK fonts, ImageMagick) and removed after.
# Goal: "roster-text" takes no more time per image than tesseract.
# Usage: bench/text_bench.sh [build folder] [samples]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
samples="${2:-5}"
vision="$build/Modaro/bin/ModaroVision"
convert=/usr/bin/convert
[[ -x $convert ]] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A roster of 14 rows (Simplified, Traditional, pinyin, phone numbers) photographed: turned
# 2 degrees, blurred, noisy, unevenly lit, JPEG.
roster_args=()
y=150
for row in "1 王小明 Wang Xiaoming 三年二班 138-0013-8000" "2 陳志強 Chen Chih-chiang 高一甲班 0922-111-222" \
    "3 李静 Li Jing 舞蹈队 139-2233-4455" "4 林美玲 Lin Mei-ling 合唱團 0933-456-789" \
    "5 张伟 Zhang Wei 模特组 150-1111-2222" "6 黃家豪 Huang Chia-hao 攝影部 0955-222-333" \
    "7 刘洋 Liu Yang 化妆组 186-3333-4444" "8 Emily Johnson Dance Team 0912-345-678" \
    "9 赵敏 Zhao Min 初二三班 137-5555-6666" "10 張淑芬 Chang Shu-fen 國中二年級 0988-777-666" \
    "11 James Smith Photo Club 0911-222-333" "12 周杰 Zhou Jie 高三理科班 188-9999-0000" \
    "备注：请于周五前交报名表。Please submit forms by Friday." "本名單僅供拍攝當天使用"; do
    roster_args+=(-annotate "+120+$y" "$row")
    y=$((y + 80))
done
"$convert" -size 2400x1400 xc:white -font Noto-Sans-CJK-SC -pointsize 38 -fill '#202020' "${roster_args[@]}" \
    -background white -rotate 2 -blur 0x1 -attenuate 0.4 +noise Gaussian \
    \( +clone -sparse-color Barycentric '0,0 gray60 %[fx:w-1],%[fx:h-1] white' \) -compose Multiply -composite \
    -quality 60 "$work/roster.jpg"
# The same roster as part of a 24 MP photo.
"$convert" "$work/roster.jpg" -resize 250% -gravity center -background '#6b625a' -extent 6000x4000 \
    -quality 85 "$work/roster-24mp.jpg"
# A name card on a table.
"$convert" -size 1800x1200 'xc:#8a7f74' -fill '#fbfaf6' -draw 'roundrectangle 300,220 1500,980 30,30' \
    -font Noto-Sans-CJK-TC -fill '#202020' -pointsize 96 -annotate +380+380 '陳志強' \
    -pointsize 52 -annotate +380+540 'Chen Chih-chiang' -annotate +380+650 '國中二年級 No. 12' \
    -annotate +380+760 '0922-111-222' -rotate 2 -quality 70 "$work/card.jpg"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }

echo "roster-text beside tesseract (chi_sim+chi_tra+eng), median of $samples processes each:"
for image in roster.jpg roster-24mp.jpg card.jpg; do
    ours=() reference=()
    for _ in $(seq "$samples"); do
        ours+=("$(ms "$vision" roster-text "$work/$image")")
        reference+=("$(ms tesseract "$work/$image" stdout -l chi_sim+chi_tra+eng)")
    done
    our_ms=$(printf '%s\n' "${ours[@]}" | median)
    ref_ms=$(printf '%s\n' "${reference[@]}" | median)
    printf '  %-16s %s | ModaroVision %6d ms | tesseract %6d ms | ratio %s (goal <= 1.0)\n' \
        "$image" "$(identify -format '%wx%h' "$work/$image")" "$our_ms" "$ref_ms" \
        "$(awk -v a="$our_ms" -v b="$ref_ms" 'BEGIN {printf "%.2f", a / b}')"
done
echo "lines read in roster.jpg: $("$vision" roster-text "$work/roster.jpg" | /usr/bin/python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')"
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
