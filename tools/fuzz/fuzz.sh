#!/usr/bin/env bash
# Fuzzes every reader of outside input, then replays all that the fuzzers kept
# under valgrind.
#
# Each target is built twice: with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer to fuzz, and with g++ and no sanitizer beside a
# small replay driver (replay.cpp), because the libraries are not instrumented:
# only valgrind sees a bad read or write, or a use of uninitialised memory,
# inside them. Either finding fails the run.
#
# Usage: tools/fuzz/fuzz.sh [--runs N | --seconds S] [--replays N] [--out DIR] [--fresh] [TARGET...]
#   --runs N     executions per target (default 1000000, or the target's own)
#   --seconds S  fuzz each target for S seconds instead
#   --replays N  valgrind replays only the first N inputs of each target, seeds first
#   --out DIR    build folder (default build/fuzz); corpora are kept in DIR/corpus
#                from run to run, findings land in DIR/findings
#   --fresh      start from the seeds alone, in a scratch corpus (the quick test)
# The fuzzers run one after another, each on one core.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"

# The headless platform, as the tests link it (warnings recorded, no window):
# every file of the seam but the real window's, and the services over it.
headless=""
for file in "$root"/platform/*.cpp "$root"/services/*.cpp; do
    case $file in "$root"/platform/allegro* | "$root"/platform/network.cpp) ;; *) headless+="${file#"$root"/} " ;; esac
done
# The whole game without its entry point.
game="program.cpp options.cpp shell/*.cpp world/*.cpp stages/*.cpp"

# One line per reader of outside input: its name (tools/fuzz/NAME.cpp holds
# the target, tools/fuzz/NAME.dict its dictionary if there is one), the game
# sources it runs, the program that writes its seeds into the folder it is
# given, libFuzzer options of its own, if any (a -runs there is its
# default, which --runs and --seconds override), and the pkg-config modules
# it needs beyond Allegro, if any (a target whose modules are missing is
# passed over).
targets=(
    "pictures   | services/picturefiles.cpp services/datafiles.cpp services/words.cpp platform/files.cpp | tools/fuzz/bmpseeds.sh"
    "sounds     | $headless             | tools/fuzz/wavseeds.sh"
    "settings   | $headless             | tools/fuzz/settingsseeds.sh"
    "recordings | $headless             | tools/fuzz/recordingseeds.sh"
    "stages     | $headless world/*.cpp stages/*.cpp shell/stageedit.cpp | tools/fuzz/stageseeds.sh"
    "scores     | $headless             | tools/fuzz/scoresseeds.sh"
    "bests      | $headless             | tools/fuzz/bestsseeds.sh"
    "game       | $headless $game       | tools/fuzz/recordingseeds.sh | -runs=3000 -close_fd_mask=2"
    "pars       | $headless $game       | tools/fuzz/parseeds.sh"
    "board      | board/api.cpp board/front.cpp board/pages.cpp board/html.cpp board/targets.cpp board/jobs.cpp board/schema.cpp board/sql.cpp board/signing.cpp board/uploads.cpp board/verdicts.cpp board/settings.cpp board/sandbox.cpp services/stagefiles.cpp services/objectkinds.cpp services/stagefilebytes.cpp services/datafiles.cpp services/version.cpp services/words.cpp platform/files.cpp | tools/fuzz/boardseeds.sh | | sqlite3 libpq libsodium"
    "boardhttp  | board/api.cpp board/front.cpp board/pages.cpp board/html.cpp board/targets.cpp board/jobs.cpp board/schema.cpp board/sql.cpp board/signing.cpp board/uploads.cpp board/verdicts.cpp board/settings.cpp board/sandbox.cpp board/server.cpp services/stagefiles.cpp services/objectkinds.cpp services/stagefilebytes.cpp services/datafiles.cpp services/version.cpp services/words.cpp platform/files.cpp | tools/fuzz/boardhttpseeds.sh | | sqlite3 libpq libsodium cpp-httplib"
    "folders    | $headless $game       | tools/fuzz/folderseeds.sh | -close_fd_mask=2"
    "boardanswers | services/boardanswers.cpp services/datafiles.cpp services/words.cpp platform/files.cpp | tools/fuzz/boardanswerseeds.sh"
)

runs=""
seconds=""
replays=""
out="$root/build/fuzz"
fresh=no
chosen=()
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --replays) replays=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --fresh) fresh=yes; shift ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) chosen+=("$1"); shift ;;
    esac
done

for tool in clang++-14 g++ valgrind pkg-config; do
    command -v "$tool" > /dev/null || { echo "fuzz.sh needs $tool (tools/setup.sh lists the packages)" >&2; exit 2; }
done

# Readable stacks in the sanitizers' reports, where LLVM's symbolizer is installed.
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
allegro=$(pkg-config --cflags allegro libsodium libcurl)
allegrolibs=$(pkg-config --libs allegro libsodium libcurl)
failed=0
report=()

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; echo "${s%"${s##*[![:space:]]}"}"; }

# Compiles a source file for the fuzzer (fuzz) or the replay driver (replay)
# into $object, once per run (targets share the platform and the game), two
# at a time in the background: wait for them with finishcompiling.
declare -A compiled=()
object=""
compile() {
    local kind=$1 source=$2
    object="$out/obj/$kind/${source#"$root"/}.o"
    [ -n "${compiled[$object]:-}" ] && return 0
    compiled[$object]=yes
    mkdir -p "$(dirname "$object")"
    rm -f "$object"  # a source that fails leaves none, and the link stops
    while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n || compilefailed=1; done
    # $allegro and $moduleflags hold several words (and may hold none).
    # shellcheck disable=SC2086
    if [ "$kind" = fuzz ]; then
        clang++-14 -std=c++17 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
            -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined \
            -I"$root" $allegro $moduleflags -c "$source" -o "$object" &
    else
        g++ -std=c++17 -g -O1 -Wall -Wextra -I"$root" $allegro $moduleflags -c "$source" -o "$object" &
    fi
}
compilefailed=0
finishcompiling() {
    while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || compilefailed=1; done
    wait || compilefailed=1
    if [ $compilefailed -ne 0 ]; then echo "fuzz.sh: a source did not compile" >&2; exit 2; fi
}

moduleflags=""
fuzzone() {
    local name=$1 sources=$2 seedmaker=$3 ownoptions=$4 modules=$5 modulelibs=""
    if [ -n "$modules" ]; then
        # shellcheck disable=SC2086
        if ! pkg-config --exists $modules; then
            echo "== $name: passed over (it needs $modules)"
            report+=("$name: passed over, without $modules")
            return 0
        fi
        # shellcheck disable=SC2086
        moduleflags=$(pkg-config --cflags $modules)
        # shellcheck disable=SC2086
        modulelibs=$(pkg-config --libs $modules)
    else
        moduleflags=""
    fi
    local target="$root/tools/fuzz/$name.cpp" dict="$root/tools/fuzz/$name.dict"
    local sourcepaths=() source
    # Names in the table may be patterns (shell/*.cpp).
    # shellcheck disable=SC2206
    for source in $sources; do sourcepaths+=("$root"/$source); done

    echo "== $name: building"
    local fuzzobjects=() replayobjects=()
    for source in "$target" "${sourcepaths[@]}"; do
        compile fuzz "$source"
        fuzzobjects+=("$object")
        compile replay "$source"
        replayobjects+=("$object")
    done
    compile replay "$root/tools/fuzz/replay.cpp"
    replayobjects+=("$object")
    finishcompiling
    # $allegrolibs holds several words.
    # shellcheck disable=SC2086
    clang++-14 -fsanitize=fuzzer,address,undefined "${fuzzobjects[@]}" $allegrolibs $modulelibs -o "$out/fuzz-$name"
    # shellcheck disable=SC2086
    g++ "${replayobjects[@]}" $allegrolibs $modulelibs -o "$out/replay-$name"

    echo "== $name: seeds"
    local seeds="$out/seeds/$name"
    rm -rf "$seeds"
    "$root/$seedmaker" "$seeds"

    local corpus="$out/corpus/$name" findings="$out/findings"
    if [ $fresh = yes ]; then
        corpus=$(mktemp -d)
        trap 'rm -rf "$corpus"' RETURN
    fi
    mkdir -p "$corpus" "$findings"
    # A target's own -runs is its default; --runs and --seconds override it.
    local own=() option limit=()
    for option in $ownoptions; do
        case "$option" in
        -runs=*) [ -z "$runs$seconds" ] && limit=("$option") ;;
        *) own+=("$option") ;;
        esac
    done
    if [ -n "$seconds" ]; then limit=(-max_total_time="$seconds")
    elif [ -n "$runs" ]; then limit=(-runs="$runs")
    elif [ ${#limit[@]} -eq 0 ]; then limit=(-runs=1000000)
    fi
    local options=("${limit[@]}" "${own[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/$name-")
    [ -f "$dict" ] && options+=(-dict="$dict")

    echo "== $name: fuzzing (${limit[*]}) into $corpus"
    local log="$out/$name-fuzz.log" start end status=0 scratch
    # Targets write their inputs to files there: in memory where the machine
    # has it, and gone afterwards even when a fuzzer dies on a finding.
    if [ -d /dev/shm ]; then scratch=$(mktemp -d -p /dev/shm); else scratch=$(mktemp -d); fi
    start=$(date +%s)
    TMPDIR=$scratch UBSAN_OPTIONS=print_stacktrace=1 \
        "$out/fuzz-$name" "${options[@]}" "$corpus" "$seeds" > "$log" 2>&1 || status=$?
    end=$(date +%s)
    rm -rf "$scratch"
    local executions kept
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    kept=$(find "$corpus" -type f | wc -l)
    if [ $status -ne 0 ]; then
        grep -E "ERROR|runtime error|SUMMARY|Test unit written|check says" "$log" >&2 || tail -30 "$log" >&2
        echo "== $name: the fuzzer found a fault (log: $log)" >&2
        failed=1
    fi

    # Every seed and kept input, or with --replays the first N of them, seeds first.
    local inputs=("$seeds" "$corpus")
    if [ -n "$replays" ]; then
        mapfile -t inputs < <({ find "$seeds" -type f | sort; find "$corpus" -type f | sort; } | head -n "$replays")
    fi
    echo "== $name: valgrind over ${replays:+the first $replays of }the seeds and the $kept inputs kept"
    local vglog="$out/$name-valgrind.log" vgstatus=0
    valgrind -q --error-exitcode=99 --track-origins=yes --leak-check=full --errors-for-leak-kinds=definite \
        "$out/replay-$name" "${inputs[@]}" > "$vglog" 2>&1 || vgstatus=$?
    local replayed
    replayed=$(sed -n 's/^replayed \([0-9]*\) inputs$/\1/p' "$vglog")
    if [ $vgstatus -ne 0 ]; then
        head -60 "$vglog" >&2
        echo "== $name: valgrind reports errors (log: $vglog)" >&2
        failed=1
    fi
    local result="clean"
    [ $status -ne 0 ] && result="FUZZER FOUND A FAULT"
    [ $vgstatus -ne 0 ] && result="$result; VALGRIND ERRORS"
    report+=("$name: ${executions:-?} executions in $((end - start)) s, $kept inputs kept; valgrind replayed ${replayed:-?} inputs; $result")
}

for line in "${targets[@]}"; do
    IFS='|' read -r name sources seedmaker ownoptions modules <<< "$line"
    name=$(trim "$name")
    if [ ${#chosen[@]} -gt 0 ] && ! printf '%s\n' "${chosen[@]}" | grep -qx "$name"; then continue; fi
    fuzzone "$name" "$(trim "$sources")" "$(trim "$seedmaker")" "$(trim "${ownoptions:-}")" "$(trim "${modules:-}")"
done

printf '%s\n' "${report[@]}"
exit $failed
