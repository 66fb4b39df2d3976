#!/usr/bin/env bash
# ModaroVision benchmarks, run by hand after a build (not by CTest):
#  1. decoding a 24 MP JPEG to 2200 px, side by side with libvips' own vipsthumbnail on the
#     same file (both as one process per sample, medians; goal: at most 1.05 x);
#  2. "faces" and "pose" end to end per photo, with the stage times of one run in-process,
#     so the model-loading share shows;
#  3. "detail" end to end per photo (a hand close-up, a portrait, a full-length shot and the
#     24 MP photo), beside "faces" on the same photo, with its stage times.
# Usage: bench/vision_bench.sh [build folder] [samples]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
samples="${2:-9}"
vision="$build/Modaro/bin/ModaroVision"
stages="$build/vision/vision_stages"
export MODARO_MODELS="$build/Modaro/resources/models"
photos() { /usr/bin/python3 -c "import sys; sys.path.insert(0, '$root/tools/testkit'); import vision_photos as v; print(v.astronaut()); print(v.opencv_photo('messi5.jpg')); print(v.opencv_photo('basketball1.png'))"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big="$work/24mp.jpg"
astronaut=$(photos | sed -n 1p)
vips resize "$astronaut" "$work/big.v" 11.72
vips crop "$work/big.v" "$big[Q=90]" 0 1000 6000 4000
echo "24 MP test photo: $(vipsheader "$big")"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Wall time of one command in milliseconds.
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }

ours=() ; reference=()
for _ in $(seq "$samples"); do
    reference+=("$(ms vipsthumbnail "$big" -s 2200 -o "$work/thumb.v")")
    ours+=("$(ms "$stages" decode "$big")")
done
ref_ms=$(printf '%s\n' "${reference[@]}" | median)
our_ms=$(printf '%s\n' "${ours[@]}" | median)
echo "decode 6000x4000 JPEG to 2200 px (median of $samples processes, start-up included;"
echo "ModaroVision's start-up also loads ONNX Runtime):"
printf '  ModaroVision %5d ms | vipsthumbnail %5d ms | ratio %s (goal <= 1.05)\n' \
    "$our_ms" "$ref_ms" "$(awk -v a="$our_ms" -v b="$ref_ms" 'BEGIN {printf "%.2f", a / b}')"

"$stages" decode-vs-vips "$big" "$((samples * 2 + 1))" | sed 's/^/  /'

echo "faces and pose end to end (median of $samples processes), then one run's stages:"
for photo in $(photos) "$big"; do
    for command in faces pose; do
        runs=()
        for _ in $(seq "$samples"); do runs+=("$(ms "$vision" "$command" "$photo")"); done
        printf '  %-5s %-16s %5d ms\n' "$command" "$(basename "$photo")" \
            "$(printf '%s\n' "${runs[@]}" | median)"
        printf '        %s\n' "$("$stages" "$command" "$photo")"
    done
done
hand=/usr/share/doc/opencv-doc/opencv4/html/handSrc.jpg
[[ -f "$hand" ]] || hand=$(/usr/bin/python3 -c "import sys; sys.path.insert(0, '$root/tools/testkit'); import vision_photos as v; print(v.package_photo('opencv-doc', 'usr/share/doc/opencv-doc/opencv4/html/handSrc.jpg'))")
echo "detail end to end beside faces (median of $samples processes), then one run's stages:"
for photo in "$hand" $(photos | sed -n 1,2p) "$big"; do
    detail_runs=() face_runs=()
    for _ in $(seq "$samples"); do
        detail_runs+=("$(ms "$vision" detail "$photo")")
        face_runs+=("$(ms "$vision" faces "$photo")")
    done
    printf '  detail %-16s %5d ms | faces %5d ms\n' "$(basename "$photo")" \
        "$(printf '%s\n' "${detail_runs[@]}" | median)" "$(printf '%s\n' "${face_runs[@]}" | median)"
    printf '        %s\n' "$("$stages" detail "$photo")"
done
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
