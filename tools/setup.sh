# shellcheck shell=bash
# Installs the Debian packages that are missing; sourced by play.sh and test.sh.
# Usage: installmissing PACKAGE...
installmissing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The two lists are read by play.sh and test.sh.
# shellcheck disable=SC2034
buildpackages=(g++ make cmake pkg-config liballegro4-dev libsodium-dev nlohmann-json3-dev libcurl4-openssl-dev)
# The board (evneb-board): its libraries, bubblewrap and prlimit (util-linux)
# for the sandbox its workers run the verifier, the prover and the picture
# drawer in, libpng for the pictures its pages show and cmark-gfm for its
# document pages; read by board.sh and test.sh.
# shellcheck disable=SC2034
boardpackages=(libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libsodium-dev bubblewrap util-linux
               libpng-dev cmark-gfm)
# The board's tests also start a real PostgreSQL.
# shellcheck disable=SC2034
boardtestpackages=(postgresql)
# The pages' browser tests (tests/web/): Debian's Chromium, and Node.js with
# npm where the machine has none of its own.
# shellcheck disable=SC2034
webtestpackages=(chromium curl)
command -v node > /dev/null || webtestpackages+=(nodejs)
command -v npm > /dev/null || webtestpackages+=(npm)

# The rules in the browser (web/, cmake/web.cmake): Debian's emscripten builds
# the core to WebAssembly, and its test runs it under Node; read by test.sh.
# shellcheck disable=SC2034
webcorepackages=(emscripten)
command -v node > /dev/null || webcorepackages+=(nodejs)

# The browser tests' npm packages, as tests/web/package-lock.json has them,
# in FOLDER/node_modules: installed (npm ci) only when one is missing or of
# another version, so a machine that has them runs the tests offline.
# Usage: webmodules FOLDER
webmodules() {
    (cd "$1" && node -e '
        const lock = require("./package-lock.json").packages;
        for (const [where, p] of Object.entries(lock))
            if (where && require("./" + where + "/package.json").version !== p.version) process.exit(1);' \
        2> /dev/null) && return 0
    (cd "$1" && npm ci --no-audit --no-fund --prefer-offline)
}

# libasound2 carries the ALSA file plugin the real-sound test plays into; curl
# asks the board of the online window test whether it is up; the package test
# checks the board's nginx example (nginx, openssl for its certificate) and
# systemd unit (systemd-analyze), and signs an upload's body made with jq.
# shellcheck disable=SC2034
testpackages=(libgtest-dev libpng-dev libx11-dev xvfb xdotool imagemagick x11-utils desktop-file-utils
              dpkg-dev file lintian appstream man-db
              clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 cppcheck shellcheck valgrind
              openbox libasound2 curl
              nginx openssl jq systemd)
