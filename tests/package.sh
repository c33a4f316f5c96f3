#!/usr/bin/env bash
# Builds the Debian package from a release build of the source tree, checks
# its metadata and contents, has lintian look at it, unpacks it into a
# temporary root and starts the unpacked program under Xvfb to the menu.
# Usage: package.sh SOURCE_FOLDER WORK_FOLDER SHOTS_FOLDER
set -euo pipefail
source=$(realpath "$1")
work=$(realpath -m "$2")
shots=$(realpath -m "$3")
mkdir -p "$work" "$shots"
# shellcheck source=xvfb.sh
source "$(dirname "$0")/xvfb.sh"

root=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'kill ${gamepid:-} 2>/dev/null || true; stopxvfb; rm -rf "$root" "$elsewhere"' EXIT

# The package is made the way a release is: a release build, then cpack. The
# build folder is kept between runs, so a second run only rebuilds changes.
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$work/build" -j2 --target evneb packagedocs >/dev/null
rm -f "$work"/out/*.deb
(cd "$work/build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(echo "$work"/out/evneb_*.deb)
check "cpack made one package" test -f "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
contents=$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
listed() { grep -qxF -- "$1" <<<"$contents"; }

check "it is the evneb package" test "$(field Package)" = evneb
check "of version 1.1" test "$(field Version)" = 1.1
check "for this machine's architecture" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "in the games section" test "$(field Section)" = games
check "with a maintainer" grep -q '<.*@.*>' <<<"$(field Maintainer)"
check "and a long description" test "$(field Description | wc -l)" -ge 3
depends=$(field Depends)
echo "Depends: $depends"
dependson() { tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$1"; }
for library in liballegro4.4 libc6 libstdc++6; do
    check "its dependencies, read from the binary, name $library" dependson "$library"
done

check "everything is under /usr" test -z "$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./' || true)"
check "nothing is under /usr/local" test -z "$(grep '^\./usr/local' <<<"$contents" || true)"
check "the program is in /usr/lib/evneb" listed ./usr/lib/evneb/evneb
check "/usr/games/evneb links to it, relatively" listed "./usr/games/evneb -> ../lib/evneb/evneb"
while IFS= read -r file; do
    check "data/$file is beside the program" listed "./usr/lib/evneb/data/$file"
done < <(cd "$source/data" && find . -type f | sed 's|^\./||' | sort)
check "the desktop entry is there" listed ./usr/share/applications/evneb.desktop
check "the XPM icon is there" listed ./usr/share/pixmaps/evneb.xpm
for size in 48 64 128 256; do
    check "the ${size}x$size icon is there" listed "./usr/share/icons/hicolor/${size}x$size/apps/evneb.png"
done
metainfo=$(grep -m1 '^\./usr/share/metainfo/.*\.metainfo\.xml$' <<<"$contents" || true)
check "the AppStream metainfo is there" test -n "$metainfo"
check "the manual page is there, compressed" listed ./usr/share/man/man6/evneb.6.gz
check "the copyright file is there" listed ./usr/share/doc/evneb/copyright
check "the changelog is there, compressed" listed ./usr/share/doc/evneb/changelog.gz

lintian=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
[ -z "$lintian" ] || echo "$lintian" >&2
check "lintian reports no errors or warnings" test -z "$lintian"

dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/evneb.desktop"
check "the desktop entry is valid" desktop-file-validate "$desktop"
check "the desktop entry starts /usr/games/evneb" grep -qx 'Exec=/usr/games/evneb' "$desktop"
check "the desktop entry names the icon" grep -qx 'Icon=evneb' "$desktop"
for size in 48 64 128 256; do
    check "the ${size}x$size icon is a PNG of that size" \
        test "$(identify -format '%m %wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/evneb.png")" = "PNG ${size}x$size"
done

metainfo="$root/${metainfo#./}"
check "appstreamcli accepts the metainfo" appstreamcli validate --no-net "$metainfo"
check "the metainfo launches the desktop entry" grep -q '<launchable type="desktop-id">evneb.desktop</launchable>' "$metainfo"
check "the metainfo has a description" grep -q '<description>' "$metainfo"
check "the metainfo lists the controls" grep -q 'Left and Right run' "$metainfo"
check "the metainfo shows six screenshots" test "$(grep -c '<image' "$metainfo")" -eq 6
for picture in menu story stage1 stage2 stage3 stage4; do
    check "the metainfo points at $picture.png" grep -q "/$picture.png</image>" "$metainfo"
    check "which is in docs/" test -f "$source/docs/$picture.png"
done

manual="$root/usr/share/man/man6/evneb.6.gz"
manwarnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null || true)
[ -z "$manwarnings" ] || echo "$manwarnings" >&2
check "man renders the manual page without warnings" test -z "$manwarnings"
page=$(MANWIDTH=80 MANPAGER=cat man -l "$manual" | col -b)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    check "the manual page has $section" grep -qx "$section" <<<"$page"
done
check "the manual page names the settings file" grep -q 'evneb/settings.cfg' <<<"$page"

game="$root/usr/games/evneb"
startxvfb
(cd "$elsewhere" && exec "$game" --scale 1) & gamepid=$!
check "the unpacked program shows the menu" shootuntil "$shots/menu.png" samepicture "$root/usr/lib/evneb/data/menu.bmp"
presskey Escape
check "Esc ends it" waitfor "$gamepid" 5
wait "$gamepid" && status=0 || status=$?
check "with status 0" test "$status" -eq 0
stopxvfb

# The unpacked program's own options: it needs no display to answer them.
version=$(cd "$elsewhere" && env -u DISPLAY timeout 10 "$game" --version 2>&1) && status=0 || status=$?
echo "--version: status $status, printed: $version"
check "--version prints \"EV & NEB 1.1\" and exits with 0" test "$status:$version" = "0:EV & NEB 1.1"
usage=$(cd "$elsewhere" && env -u DISPLAY timeout 10 "$game" --help 2>&1) && status=0 || status=$?
check "--help exits with 0 (got status $status)" test "$status" -eq 0
options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u)
check "--help names options" test -n "$options"
for option in $options; do
    check "the manual page explains $option" grep -qE -- "^ +(-[a-zA-Z], )?$option( |$)" <<<"$page"
done

echo "package test: all checks passed"
