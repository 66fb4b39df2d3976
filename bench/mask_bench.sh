#!/usr/bin/env bash
# "mask person" and "mask subject" on 24 MP photos (6000 x 4000 JPEG, cut out at 4200 x 2800),
# run by hand after a build (not by CTest):
#  1. ModaroVision mask end to end, median wall time of N processes;
#  2. one in-process run's steps with their shares (bench/mask_stages.cpp);
#  3. beside them, the same work done by libvips' own tools: vipsthumbnail decoding the photo
#     to 4200 px, and vips writing the cut-out PNG at its default compression.
# Photos: skimage's astronaut twice on a grey backdrop (two people), a rendered product on a
# plain backdrop, both made here with vips, and skimage's coffee.png enlarged to 24 MP (an
# object on a table: no plain backdrop, so subject mode segments it by colour), and skimage's
# chelsea.png enlarged to 24 MP (a cat's face that fills the frame: subject mode looks at the
# photo a second time, framed in grey).
# With a reference build (another checkout's build folder, say the main branch's), its
# "mask" is timed in the same run, beside this one.
# Usage: bench/mask_bench.sh [build folder] [samples] [reference build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
samples="${2:-3}"
reference="${3:+$(cd "$3" && pwd)}"
vision="$build/Modaro/bin/ModaroVision"
stages="$build/vision/mask_stages"
export MODARO_MODELS="$build/Modaro/resources/models"
photo_of() {
    /usr/bin/python3 -c "import sys; sys.path.insert(0, '$root/tools/testkit'); import vision_photos as v; print(v.$1)"
}
astronaut=$(photo_of "astronaut()")
coffee=$(photo_of "skimage_photo('coffee.png')")
cat=$(photo_of "skimage_photo('chelsea.png')")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vips black "$work/black.v" 6000 4000 --bands 3
vips linear "$work/black.v" "$work/grey.v" 1 "150 150 155" --uchar
vips resize "$astronaut" "$work/large.v" 7.8125
vips resize "$astronaut" "$work/small.v" 4.6875
vips insert "$work/grey.v" "$work/large.v" "$work/one.v" 1900 0
vips insert "$work/one.v" "$work/small.v" "$work/two.v" 200 1600
vips copy "$work/two.v" "$work/people.jpg[Q=90]"
vips linear "$work/black.v" "$work/backdrop.v" 1 "236 236 232" --uchar
vips draw_rect "$work/backdrop.v" "190 30 35" 2400 1000 1200 2000 --fill
vips copy "$work/backdrop.v" "$work/product.jpg[Q=90]"
vips resize "$coffee" "$work/object.v" 10
vips copy "$work/object.v" "$work/object.jpg[Q=90]"
vips resize "$cat" "$work/filled.v" 13.3334
vips copy "$work/filled.v" "$work/filled.jpg[Q=90]"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }

median_of() {
    local runs=()
    for _ in $(seq "$samples"); do
        runs+=("$(ms "$@")")
    done
    printf '%s\n' "${runs[@]}" | median
}

for photo in people product object filled; do
    for mode in person subject; do
        [ "$photo/$mode" = object/person ] || [ "$photo/$mode" = filled/person ] && continue
        echo "mask $mode, $photo.jpg ($(vipsheader "$work/$photo.jpg" | cut -d: -f2 | cut -d, -f1)):" \
            "$(median_of "$vision" mask "$work/$photo.jpg" "$work/cut.png" "$mode") ms end to end" \
            "(median of $samples processes)"
        if [ -n "$reference" ]; then
            echo "    reference build ($reference):" \
                "$(MODARO_MODELS="$reference/Modaro/resources/models" median_of \
                    "$reference/Modaro/bin/ModaroVision" mask "$work/$photo.jpg" "$work/ref.png" "$mode") ms"
        fi
        "$stages" "$work/$photo.jpg" "$work/cut.png" "$mode" | sed 's/^/    /'
        echo "    reference, libvips' own tools on the same work:"
        printf '      vipsthumbnail to 4200 px  %7d ms\n' \
            "$(ms vipsthumbnail "$work/$photo.jpg" -s 4200 -o "$work/thumb.v")"
        printf '      vips pngsave of the cut-out (default compression) %7d ms\n' \
            "$(ms vips copy "$work/cut.png" "$work/again.png")"
    done
done
