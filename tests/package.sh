#!/usr/bin/env bash
# Builds the Debian packages from a release build of the source tree, checks
# their metadata and contents, has lintian look at them, unpacks them into a
# temporary root and starts the unpacked program under Xvfb to the menu; then
# the board's package (evneb-board, when the board is built): its systemd
# unit and nginx example checked by their own tools, and the unpacked board
# started on loopback, verifying a run with the unpacked game.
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
trap 'kill ${gamepid:-} ${boardpid:-} 2>/dev/null || true; stopxvfb; rm -rf "$root" "$elsewhere"' EXIT

# The package is made the way a release is: a release build, then cpack. The
# build folder is kept between runs, so a second run only rebuilds changes.
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DEVNEB_TESTS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
board=no
targets=(evneb packagedocs)
if grep -q '^EVNEB_BOARD:INTERNAL=ON' "$work/build/CMakeCache.txt"; then
    board=yes
    targets+=(evneb-board routefinder stagepicture webpages boarddocs)
    # The browser's core, where emscripten is there to build it (grep reads all: pipefail).
    cmake --build "$work/build" --target help | grep -w webcore > /dev/null && targets+=(webcore)
fi
cmake --build "$work/build" -j2 --target "${targets[@]}" >/dev/null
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

lintian=$(lintian "$work"/out/*.deb 2>&1 | grep -E '^[EW]: ' || true)
[ -z "$lintian" ] || echo "$lintian" >&2
check "lintian reports no errors or warnings on the packages" test -z "$lintian"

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

if [ $board = no ]; then
    echo "package test: all checks passed (the board is not built here: no evneb-board package)"
    exit 0
fi

# ---- evneb-board
boarddeb=$(echo "$work"/out/evneb-board_*.deb)
check "cpack made the board's package" test -f "$boarddeb"
bfield() { dpkg-deb -f "$boarddeb" "$1"; }
check "it is the evneb-board package, of version 1.1" test "$(bfield Package) $(bfield Version)" = "evneb-board 1.1"
check "in the net section" test "$(bfield Section)" = net
depends=$(bfield Depends)
echo "evneb-board Depends: $depends"
check "it depends on the game of its own version, whose program verifies" grep -qF 'evneb (= 1.1)' <<<"$depends"
for library in bubblewrap libsqlite3-0 libpq5 libsodium23; do
    check "and on $library" dependson "$library"
done
boardcontents=$(dpkg-deb -c "$boarddeb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
blisted() { grep -qxF -- "$1" <<<"$boardcontents"; }
for program in evneb-board routefinder stagepicture; do
    check "$program is beside the game's program" blisted "./usr/lib/evneb/$program"
done
check "/usr/bin/evneb-board links to it" blisted "./usr/bin/evneb-board -> ../lib/evneb/evneb-board"
check "the pages' folder is beside it" blisted ./usr/lib/evneb/web/board.css
if [[ " ${targets[*]} " == *" webcore "* ]]; then
    for file in evneb-core.wasm evneb-core.mjs evneb.js viewer.js play.js; do
        check "the browser's $file is in it" blisted "./usr/lib/evneb/web/$file"
    done
fi
check "the systemd unit is there" blisted ./lib/systemd/system/evneb-board.service
check "the settings file is there" blisted ./etc/evneb-board/board.cfg
check "and is a conffile" test "$(dpkg-deb -I "$boarddeb" conffiles)" = /etc/evneb-board/board.cfg
check "the manual page is there, compressed" blisted ./usr/share/man/man1/evneb-board.1.gz
for doc in copyright changelog.gz board.md examples/nginx.conf examples/board.cfg; do
    check "/usr/share/doc/evneb-board/$doc is there" blisted "./usr/share/doc/evneb-board/$doc"
done
check "nothing is in both packages" test -z "$(comm -12 <(grep -v '/$' <<<"$contents" | sort) \
    <(grep -v '/$' <<<"$boardcontents" | sort))"

dpkg-deb -x "$boarddeb" "$root"
boardmanual="$root/usr/share/man/man1/evneb-board.1.gz"
manwarnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$boardmanual" 2>&1 >/dev/null || true)
[ -z "$manwarnings" ] || echo "$manwarnings" >&2
check "man renders the board's manual page without warnings" test -z "$manwarnings"
boardpage=$(MANWIDTH=80 MANPAGER=cat man -l "$boardmanual" | col -b)
boardusage=$(env -u DISPLAY timeout 10 "$root/usr/bin/evneb-board" --help 2>&1) && status=0 || status=$?
check "evneb-board --help exits with 0 (got status $status)" test "$status" -eq 0
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$boardusage" | sort -u) keygen sign backup; do
    check "its manual page explains $option" grep -qE -- "^ +(-[a-zA-Z], )?$option( |$)" <<<"$boardpage"
done
unit=$root/lib/systemd/system/evneb-board.service
# systemd-analyze reads the unit with the system's own targets, its program the unpacked one.
unitcopy=$(mktemp -d -p "$elsewhere")/evneb-board.service
sed "s|^ExecStart=/usr/bin/evneb-board|ExecStart=$root/usr/lib/evneb/evneb-board|" "$unit" > "$unitcopy"
analysis=$(systemd-analyze verify --man=no "$unitcopy" 2>&1 || true)
[ -z "$analysis" ] || echo "$analysis" >&2
check "systemd-analyze finds nothing to say of the unit" test -z "$analysis"
for setting in DynamicUser=yes ProtectSystem=strict StateDirectory=evneb-board NoNewPrivileges=yes; do
    check "the unit has $setting" grep -qx "$setting" "$unit"
done

# The nginx example, with a certificate of its own and its ports on loopback, as nginx reads it.
nginxroot=$(mktemp -d)
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=board.example.org \
    -keyout "$nginxroot/key.pem" -out "$nginxroot/cert.pem" 2>/dev/null
sed -e "s|/etc/letsencrypt/live/board.example.org/fullchain.pem|$nginxroot/cert.pem|" \
    -e "s|/etc/letsencrypt/live/board.example.org/privkey.pem|$nginxroot/key.pem|" \
    -e "s|/var/cache/nginx/evneb-board|$nginxroot/cache|" \
    -e "s|listen 80;|listen 127.0.0.1:80;|; s|listen 443|listen 127.0.0.1:443|; /listen \[::\]/d" \
    "$root/usr/share/doc/evneb-board/examples/nginx.conf" > "$nginxroot/board.conf"
printf 'pid %s/nginx.pid;\nerror_log stderr;\nevents {}\nhttp { include %s/board.conf; }\n' \
    "$nginxroot" "$nginxroot" > "$nginxroot/nginx.conf"
check "nginx accepts the example" /usr/sbin/nginx -t -q -p "$nginxroot" -c "$nginxroot/nginx.conf"
rm -rf "$nginxroot"

# The unpacked board on loopback, on a port free here, verifying the demo
# with the unpacked game (the sandbox reads the unpacked tree as nobody).
chmod 755 "$root"
folder=$(mktemp -d -p "$elsewhere")
# The user the children run as may have other processes on a shared machine.
printf '[sandbox]\nprocesses = 512\n' > "$folder/board.cfg"
port=""
for candidate in $(seq 18260 18269); do
    "$root/usr/bin/evneb-board" --folder "$folder" --port "$candidate" > "$folder/board.log" 2>&1 &
    boardpid=$!
    for _ in $(seq 1 50); do
        curl -sf "http://127.0.0.1:$candidate/api/v1/health" >/dev/null 2>&1 && { port=$candidate; break; }
        kill -0 "$boardpid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] && break
    kill "$boardpid" 2>/dev/null || true
    wait "$boardpid" 2>/dev/null || true
done
[ -n "$port" ] || cat "$folder/board.log" >&2
check "the unpacked board serves" test -n "$port"
check "and finds its programs and pages" test -z "$(grep warning "$folder/board.log" || true)"
"$root/usr/bin/evneb-board" keygen "$folder/key" >/dev/null
jq -Rs '{name: "PKG", recording: .}' "$root/usr/lib/evneb/data/demo.rec" > "$folder/body.json"
"$root/usr/bin/evneb-board" sign "$folder/key" POST /api/v1/runs "$folder/body.json" > "$folder/headers.txt"
run=$(curl -s -H @"$folder/headers.txt" -H 'Content-Type: application/json' --data-binary @"$folder/body.json" \
    "http://127.0.0.1:$port/api/v1/runs" | jq -r .run)
state=""
for _ in $(seq 1 150); do
    state=$(curl -s "http://127.0.0.1:$port/api/v1/runs/$run" | jq -r .state)
    [ "$state" = queued ] || [ "$state" = waiting ] || break
    sleep 0.2
done
[ "$state" = verified ] || cat "$folder/board.log" >&2
check "the demo uploaded to it is verified by the unpacked game (got $state)" test "$state" = verified
check "evneb-board backup copies its database while it runs" \
    "$root/usr/bin/evneb-board" backup --folder "$folder" "$folder/copy.db"
kill "$boardpid"
wait "$boardpid" && status=0 || status=$?
check "SIGTERM ends the board with status 0 (got $status)" test "$status" -eq 0

echo "package test: all checks passed"
