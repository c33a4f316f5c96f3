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
buildpackages=(g++ make cmake pkg-config liballegro4-dev libsodium-dev nlohmann-json3-dev)
# The board (evneb-board): its libraries, and bubblewrap and prlimit (util-linux)
# for the sandbox its workers run the verifier and the prover in; read by
# board.sh and test.sh.
# shellcheck disable=SC2034
boardpackages=(libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libsodium-dev bubblewrap util-linux)
# The board's tests also start a real PostgreSQL.
# shellcheck disable=SC2034
boardtestpackages=(postgresql)
# libasound2 carries the ALSA file plugin the real-sound test plays into.
# shellcheck disable=SC2034
testpackages=(libgtest-dev libpng-dev libx11-dev xvfb xdotool imagemagick x11-utils desktop-file-utils
              dpkg-dev file lintian appstream man-db
              clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 cppcheck shellcheck valgrind
              openbox libasound2)
