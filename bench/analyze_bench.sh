#!/usr/bin/env bash
# ModaroVision "analyze" on 24 MP photos, cold (one process per sample, every model loaded
# in the run), beside the tesseract command alone (chi_sim+chi_tra+eng) on the same photo;
# alternated, medians with the spread of the per-pair ratios and each side's peak memory.
# Then one in-process run's steps, each with its models' loading, and their share; last,
# the text step alone ("roster-text") on a photographed roster beside tesseract on it.
# Run by hand after a build, not by CTest. The photos are made here from Debian packages'
# photos and removed after.
# Usage: bench/analyze_bench.sh [build folder] [samples]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
samples="${2:-5}"
vision="$build/Modaro/bin/ModaroVision"
stages="$build/vision/vision_stages"
export MODARO_MODELS="$build/Modaro/resources/models"
photo() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$root/tools/testkit'); import vision_photos as v; print(v.$1)"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A portrait: the astronaut enlarged to 6000 x 4000.
vips resize "$(photo 'astronaut()')" "$work/a.v" 11.72
vips crop "$work/a.v" "$work/portrait-24mp.jpg[Q=90]" 0 1000 6000 4000
# A full-length shot: the footballer enlarged onto a 6000 x 4000 frame.
vips resize "$(photo "opencv_photo('messi5.jpg')")" "$work/m.v" 11
vips embed "$work/m.v" "$work/full-length-24mp.jpg[Q=90]" 0 119 6000 4000 --extend copy
# An object photo: the coffee cup enlarged to 6000 x 4000.
vips resize "$(photo "skimage_photo('coffee.png')")" "$work/c.v" 10
vips crop "$work/c.v" "$work/object-24mp.jpg[Q=90]" 0 0 6000 4000

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Wall milliseconds and peak resident kilobytes of one run.
measure() {
    local s e
    s=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    echo "$(((e - s) / 1000000)) $(tail -n1 "$work/rss")"
}
# Alternates the two commands `samples` times; prints the medians, the ratios' spread and
# the peak memory.
compare() {
    local label=$1 ours_name=$2 our=() ref=() ratios=() our_kb=() ref_kb=() a b
    shift 2
    local split
    for split in $(seq 1 $#); do [[ ${!split} == -- ]] && break; done
    local ours_cmd=("${@:1:split-1}") ref_cmd=("${@:split+1}")
    for _ in $(seq "$samples"); do
        read -r a akb < <(measure "${ours_cmd[@]}")
        read -r b bkb < <(measure "${ref_cmd[@]}")
        our+=("$a") ref+=("$b") our_kb+=("$akb") ref_kb+=("$bkb")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}')")
    done
    local our_ms ref_ms
    our_ms=$(printf '%s\n' "${our[@]}" | median)
    ref_ms=$(printf '%s\n' "${ref[@]}" | median)
    printf '  %-22s %s %6d ms, peak %4d MB | tesseract %6d ms, peak %4d MB | ratio %s (pairs %s to %s)\n' \
        "$label" "$ours_name" "$our_ms" "$(($(printf '%s\n' "${our_kb[@]}" | median) / 1024))" "$ref_ms" \
        "$(($(printf '%s\n' "${ref_kb[@]}" | median) / 1024))" \
        "$(awk -v a="$our_ms" -v b="$ref_ms" 'BEGIN {printf "%.2f", a / b}')" \
        "$(printf '%s\n' "${ratios[@]}" | sort -n | head -n1)" "$(printf '%s\n' "${ratios[@]}" | sort -n | tail -n1)"
}

echo "analyze (cold) beside tesseract chi_sim+chi_tra+eng alone, alternated, median of $samples each:"
for image in portrait-24mp.jpg full-length-24mp.jpg object-24mp.jpg; do
    compare "$image" analyze "$vision" analyze "$work/$image" -- \
        tesseract "$work/$image" stdout -l chi_sim+chi_tra+eng
    printf '      %s\n' "$("$stages" analyze "$work/$image")"
done

# The text step alone: a 14-row roster (Simplified and Traditional names, pinyin, phone
# numbers) photographed: turned 2 degrees, blurred, noisy, JPEG.
convert=/usr/bin/convert
[[ -x $convert ]] || convert=convert
roster_args=()
y=150
for row in "1 王小明 Wang Xiaoming 三年二班 138-0013-8000" "2 陳志強 Chen Chih-chiang 高一甲班 0922-111-222" \
    "3 吳家豪 Wu Chia-hao 舞蹈隊 0939-223-344" "4 林美玲 Lin Mei-ling 合唱團 0933-456-789" \
    "5 张伟 Zhang Wei 模特组 150-1111-2222" "6 盧家豪 Lu Chia-hao 攝影部 0955-222-333" \
    "7 刘洋 Liu Yang 化妆组 186-3333-4444" "8 Emily Johnson Dance Team 0912-345-678" \
    "9 鍾怡君 Chung Yi-chun 初二三班 0937-555-666" "10 張淑芬 Chang Shu-fen 國中二年級 0988-777-666" \
    "11 James Smith Photo Club 0911-222-333" "12 錢冠宇 Chien Kuan-yu 高三理科班 0918-999-000" \
    "13 鄧雅婷 Teng Ya-ting 籃球隊 0921-876-543" "本名單僅供拍攝當天使用"; do
    roster_args+=(-annotate "+120+$y" "$row")
    y=$((y + 80))
done
"$convert" -size 2400x1400 xc:white -font Noto-Sans-CJK-TC -pointsize 38 -fill '#202020' "${roster_args[@]}" \
    -background white -rotate 2 -blur 0x1 -attenuate 0.4 +noise Gaussian -quality 70 "$work/roster.jpg"
echo "the text step alone on a roster:"
compare roster.jpg roster-text "$vision" roster-text "$work/roster.jpg" -- \
    tesseract "$work/roster.jpg" stdout -l chi_sim+chi_tra+eng
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
