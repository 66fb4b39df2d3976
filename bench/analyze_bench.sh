#!/usr/bin/env bash
# ModaroVision "analyze" on 24 MP photos, cold (one process per sample, every model loaded
# in the run), beside the tesseract command alone (chi_sim+chi_tra+eng) on the same photo;
# medians. Then one in-process run's steps, each with its models' loading, and their share.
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
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }

echo "analyze (cold) beside tesseract chi_sim+chi_tra+eng alone, median of $samples processes:"
for image in portrait-24mp.jpg full-length-24mp.jpg object-24mp.jpg; do
    ours=() reference=()
    for _ in $(seq "$samples"); do
        ours+=("$(ms "$vision" analyze "$work/$image")")
        reference+=("$(ms tesseract "$work/$image" stdout -l chi_sim+chi_tra+eng)")
    done
    our_ms=$(printf '%s\n' "${ours[@]}" | median)
    ref_ms=$(printf '%s\n' "${reference[@]}" | median)
    printf '  %-22s analyze %6d ms | tesseract %6d ms | ratio %s\n' "$image" "$our_ms" "$ref_ms" \
        "$(awk -v a="$our_ms" -v b="$ref_ms" 'BEGIN {printf "%.2f", a / b}')"
    printf '      %s\n' "$("$stages" analyze "$work/$image")"
done
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
