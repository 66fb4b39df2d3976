#!/usr/bin/env bash
# Builds the Debian package modaro_<version>_<arch>.deb from the bundle (build/Modaro):
#   /usr/lib/modaro/            the bundle: bin/ (the four programs), lib/ (ONNX Runtime),
#                               resources/ (models, the sample workbench, Info.json)
#   /usr/bin/modaro             the launcher on PATH
#   /usr/share/applications/    the desktop entry, handler of nimbra-modaro: links
#   /usr/share/icons/hicolor/   its icon
# The programs find their resources from their own location, so the bundle works from
# any prefix. The shared-library dependencies are computed by dpkg-shlibdeps.
#
# Usage: tools/package.sh [--output FOLDER]
# The package lands in the build folder (MODARO_BUILD_DIR, by default build/) unless
# --output names another folder; the path is printed on standard output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${MODARO_BUILD_DIR:-$root/build}"
output_dir="$build_dir"
templates="$root/tools/package"
maintainer="Modaro developers <modaro@nimbra.com>"
prefix=usr/lib/modaro

log() { printf '[package] %s\n' "$*" >&2; }
fail() {
    printf 'package.sh: %s\n' "$*" >&2
    exit 1
}
usage() { sed -n 's/^# Usage: //p' "${BASH_SOURCE[0]}"; }

while [[ $# -gt 0 ]]; do
    case "$1" in
        --output)
            [[ $# -ge 2 ]] || fail "--output needs a folder"
            output_dir="$2"
            shift 2
            ;;
        -h | --help)
            usage
            exit 0
            ;;
        *)
            usage >&2
            fail "unknown argument '$1'"
            ;;
    esac
done
[[ -d "$output_dir" ]] || fail "the output folder $output_dir does not exist"

# The package is made from what the sources build now: bring the bundle's programs up to
# date (nothing to do after a build) rather than pack a stale bundle.
[[ -f "$build_dir/CMakeCache.txt" ]] ||
    fail "no configured build in $build_dir: run ./tools/setup.sh first (it builds the bundle)"
cmake --build "$build_dir" --target ModaroLauncher ModaroVision ModaroPrint ModaroPicker \
    modaro_workbench_service >&2 ||
    fail "building the bundle in $build_dir failed (see the build output above)"

bundle="$build_dir/Modaro"
programs=(ModaroLauncher ModaroVision ModaroPrint ModaroPicker)
for needed in "${programs[@]/#/bin/}" lib/libonnxruntime.so.1 resources/Info.json \
    resources/com.nimbra.Modaro.desktop resources/com.nimbra.Modaro.svg \
    resources/ModaroWorkbench/app.py resources/models/SHA256SUMS; do
    [[ -e "$bundle/$needed" ]] ||
        fail "the bundle lacks $needed: build it with ./tools/setup.sh (models come from its set-up)"
done

version=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["CFBundleShortVersionString"])' \
    "$bundle/resources/Info.json") || fail "cannot read the version from $bundle/resources/Info.json"
[[ "$version" =~ ^[0-9][0-9A-Za-z.+~]*$ ]] ||
    fail "the version '$version' in $bundle/resources/Info.json is not a Debian version"
homepage=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["NimbraTeamWebsite"])' \
    "$bundle/resources/Info.json")
arch=$(dpkg --print-architecture)
deb="$output_dir/modaro_${version}_${arch}.deb"

work=$(mktemp -d "${TMPDIR:-/tmp}/modaro-package.XXXXXX")
partial="$output_dir/.modaro_${version}_${arch}.deb.partial"
trap 'rm -rf "$work" "$partial"' EXIT
# dpkg-shlibdeps reads the package names from debian/control and treats libraries under
# debian/<package>/ as the package's own.
stage="$work/debian/modaro"
mkdir -p "$stage/$prefix" "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/applications" \
    "$stage/usr/share/icons/hicolor/scalable/apps" "$stage/usr/share/doc/modaro" \
    "$stage/usr/share/man/man1" "$stage/usr/share/lintian/overrides"

log "staging the bundle $bundle"
cp -R "$bundle/bin" "$bundle/lib" "$bundle/resources" "$stage/$prefix/"
# The desktop entry and the icon are installed where desktops look for them; the bundle's
# own entry names the build folder.
rm -f "$stage/$prefix/resources/com.nimbra.Modaro.desktop" "$stage/$prefix/resources/com.nimbra.Modaro.svg"
find "$stage/$prefix" -name __pycache__ -type d -prune -exec rm -rf {} +
chmod -R u+rwX,go+rX,go-w "$stage"

elf_files=()
while IFS= read -r -d '' file; do
    if [[ "$(head -c 4 "$file" | tr -d '\0')" == $'\x7fELF' ]]; then
        elf_files+=("$file")
    fi
done < <(find "$stage/$prefix" -type f -print0 | sort -z)
for file in "${elf_files[@]}"; do
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
done

ln -s "../lib/modaro/bin/ModaroLauncher" "$stage/usr/bin/modaro"
entry="$stage/usr/share/applications/com.nimbra.Modaro.desktop"
sed 's|^Exec=.*/ModaroLauncher |Exec=modaro |' "$bundle/resources/com.nimbra.Modaro.desktop" >"$entry"
grep -qx 'Exec=modaro %u' "$entry" ||
    fail "the bundle's desktop entry has no 'Exec=…/ModaroLauncher %u' line to point at /usr/bin/modaro"
chmod 644 "$entry"
install -m 644 "$bundle/resources/com.nimbra.Modaro.svg" "$stage/usr/share/icons/hicolor/scalable/apps/"
install -m 644 "$templates/copyright" "$stage/usr/share/doc/modaro/copyright"
install -m 644 "$templates/lintian-overrides" "$stage/usr/share/lintian/overrides/modaro"
gzip -9n <"$templates/modaro.1" >"$stage/usr/share/man/man1/modaro.1.gz"
changed=$(git -C "$root" log -1 --format=%cd --date=rfc2822 2>/dev/null || date -R)
printf 'modaro (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$version" "$version" "$maintainer" "$changed" | gzip -9n >"$stage/usr/share/doc/modaro/changelog.gz"
chmod 644 "$stage/usr/share/man/man1/modaro.1.gz" "$stage/usr/share/doc/modaro/changelog.gz"

log "computing the shared-library dependencies"
printf 'Source: modaro\n\nPackage: modaro\nArchitecture: any\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O "${elf_files[@]/#$work\//-e}") ||
    fail "dpkg-shlibdeps could not compute the dependencies"
depends=${shlibs#shlibs:Depends=}
[[ -n "$depends" && "$depends" != "$shlibs" ]] || fail "dpkg-shlibdeps gave no dependencies: $shlibs"
# The sample workbench service runs on the system's Python; ModaroVision's second reading of
# text lines loads tesseract's Chinese data, which no library dependency brings.
depends="$depends, python3, tesseract-ocr-chi-sim, tesseract-ocr-chi-tra"
# The control template recommends fonts-noto-cjk: ModaroVision tells look-alike surnames
# (蔣 and 將) apart by drawing both in the installed CJK fonts, and skips that check without them.

install -m 755 "$templates/postinst" "$templates/postrm" "$stage/DEBIAN/"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" -e "s|@HOMEPAGE@|$homepage|" \
    "$templates/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

log "building $deb"
# Fast gzip: the models barely compress, and xz spends minutes on them for a few per cent
# (dpkg in Debian 12 builds zstd packages, but its archive tools do not accept them).
dpkg-deb --root-owner-group -Zgzip -z1 --build "$stage" "$partial" >/dev/null
mv -f "$partial" "$deb"
echo "$deb"
