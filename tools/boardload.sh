#!/usr/bin/env bash
# The board under load, on loopback only: starts boards, workers, PostgreSQL
# and nginx of its own in a temporary folder, drives them with the load tool
# (tools/boardload.cpp), injects the faults, prints every figure, and stops
# everything it started however it ends. Each scenario is bounded in time.
#
#   nginx       a stage's board read from one evneb-board (SQLite) and the
#               same answer as a static file from Debian's nginx, side by side
#               in one run of the load tool
#   sqlite      a launch day's mix on one evneb-board on SQLite (4 workers)
#   postgresql  the same mix on three evneb-board processes and four workers
#               (evneb-board --worker) sharing one PostgreSQL
#   faults      the mix on PostgreSQL, once per fault: a worker killed with
#               SIGKILL mid-job; a board process killed mid-upload; PostgreSQL
#               stopped and started again; a verifier hung (stopped with
#               SIGSTOP; its wall limit ends it); then the mix on SQLite with
#               the disk under its database full for a while (a tmpfs of its
#               own, which needs root); each of these alone is the scenario
#               killworker, killboard, bouncepostgres, hangverifier or diskfull
#
# The servers (boards, workers and their sandboxed children, PostgreSQL,
# nginx) run on the --cores processors and the load tool on --loadcores, so
# that the figures are those of a server of that many cores.
#
# Usage: tools/boardload.sh [--build DIR] [--seconds S] [--rate N] [--cores LIST]
#                           [--loadcores LIST] [--port P] [--readers R] [--workers N] SCENARIO...
#   --build DIR      a release build holding evneb-board, evneb, routefinder and
#                    boardload (default build/release)
#   --seconds S      how long each mix lasts (default 30; faults: 30 each)
#   --rate N         runs uploaded a second (default 20)
#   --cores LIST     processors of the servers, for taskset (default 0,1)
#   --loadcores LIST processors of the load tool (default 2,3)
#   --port P         the first of the ten loopback ports used (default 18200)
#   --readers R      reading players of the mix, each as fast as it is answered (default 8)
#   --workers N      workers in each of the four worker processes on PostgreSQL (default 1)
# The trap and the fault actions are called by name (fault NAME WHEN ACTION).
# shellcheck disable=SC2317
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$root/build/release
seconds=30
rate=20
cores=0,1
loadcores=2,3
port=18200
readers=8
workers=1
scenarios=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --loadcores) loadcores=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --readers) readers=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) scenarios+=("$1"); shift ;;
    esac
done
[ ${#scenarios[@]} -gt 0 ] || { echo "usage: tools/boardload.sh [options] nginx|sqlite|postgresql|faults..." >&2; exit 2; }
for program in evneb-board evneb routefinder boardload; do
    [ -x "$build/$program" ] || { echo "boardload.sh: no $build/$program (cmake --build $build)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/evneb-load-XXXXXX")
chmod 755 "$work"
pids=()
mounted=""
finish() {
    local pid
    # TERM first: nginx's master then takes its workers with it, a board its workers.
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    sleep 1
    for pid in "${pids[@]}"; do kill -9 "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    stoppostgres
    [ -n "$mounted" ] && umount "$mounted" 2> /dev/null
    rm -rf "$work"
}
trap finish EXIT

server() { taskset -c "$cores" "$@"; }
load() { taskset -c "$loadcores" "$build/boardload" "$@"; }
mix() { load mix --readers "$readers" --seconds "$seconds" --rate "$rate" --source "$root" "$@"; }
say() { printf '\n== %s\n' "$*"; }

# ---- PostgreSQL, as tests/board/postgres.sh starts it: a socket in its folder only.
pgbin=""
pgas=()
pgfolder=""
pgstarts=0
startpostgres() {
    pgbin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin 2> /dev/null | sort -V | tail -n 1)
    [ -x "$pgbin/initdb" ] || { echo "boardload.sh needs PostgreSQL (tools/setup.sh's boardtestpackages)" >&2; exit 2; }
    pgstarts=$((pgstarts + 1))
    pgfolder=$work/postgres$pgstarts
    mkdir -p "$pgfolder"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$pgfolder"
        pgas=(setpriv --reuid=postgres --regid=postgres --clear-groups --)
    fi
    "${pgas[@]}" "$pgbin/initdb" -D "$pgfolder/data" -U board -A trust -E UTF8 > "$pgfolder/initdb.log" 2>&1 ||
        { cat "$pgfolder/initdb.log" >&2; exit 1; }
    pgctl start
}
pgctl() {
    # shellcheck disable=SC2145
    server "${pgas[@]}" "$pgbin/pg_ctl" -D "$pgfolder/data" -l "$pgfolder/postgres.log" -w \
        -o "-k $pgfolder -c listen_addresses='' -c max_connections=200" "$@" > /dev/null
}
stoppostgres() {
    [ -n "$pgfolder" ] && [ -d "$pgfolder/data" ] && "${pgas[@]}" "$pgbin/pg_ctl" -D "$pgfolder/data" -m immediate stop \
        > /dev/null 2>&1
    pgfolder=""
}
pgurl() { echo "host=$pgfolder port=5432 dbname=postgres user=board"; }
psqlrun() { "$pgbin/psql" "$(pgurl)" -Atc "$1"; }

# ---- The board's processes. settings FOLDER PORT WORKERS: a settings file for them.
settings() {
    mkdir -p "$1"
    cat > "$1/board.cfg" << EOF
[board]
listen = 127.0.0.1
port = $2
workers = $3
# The load tool names each player's address as a proxy would.
trustproxy = yes
[sandbox]
# A killed worker's job goes back to the queue after 10 s; a hung child ends after 5 s.
lease = 10
wall = 5
cpu = 4
prove = 2
# The user the children run as may have other processes on a shared machine.
processes = 512
EOF
}
# board NAME FOLDER [ARGS...]: starts evneb-board in the background; its pid in $started.
started=0
board() {
    local name=$1 folder=$2
    shift 2
    # taskset itself in the background, not a function: $! is then the board's own process.
    taskset -c "$cores" "$build/evneb-board" --settings "$folder/board.cfg" --folder "$folder" "$@" \
        > "$work/$name.log" 2>&1 &
    started=$!
    pids+=("$started")
}
# waitfor PORT: until the board on the port answers its health.
waitfor() {
    local _
    for _ in $(seq 1 100); do
        curl -sf "http://127.0.0.1:$1/api/v1/health" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "boardload.sh: no board answers on port $1" >&2
    return 1
}
# The processes under PID, all the way down.
descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2> /dev/null); do
        echo "$child"
        descendants "$child"
    done
}

# ---- Scenarios

nginx() {
    say "a stage's board: one evneb-board on SQLite and nginx serving the same answer as a file"
    local folder=$work/nginx-board
    settings "$folder" "$port" 1
    board nginxboard "$folder"
    waitfor "$port"
    # A board with some runs on it: a short mix first.
    load mix --db "sqlite:$folder/board.db" --seconds 3 --rate 10 --readers 0 --forged 0 --stages 0 --players 30 \
        --source "$root" "http://127.0.0.1:$port" > "$work/seed.log" || { cat "$work/seed.log"; return 1; }
    local sha path
    sha=$(curl -s "http://127.0.0.1:$port/api/v1/stages?order=played&limit=1" | sed -n 's/.*"sha256":"\([0-9a-f]*\)".*/\1/p')
    path="/api/v1/stages/$sha/board?limit=20"
    mkdir -p "$work/www"
    curl -s "http://127.0.0.1:$port$path" > "$work/www/board.json"
    echo "the answer: $(wc -c < "$work/www/board.json") bytes, $(grep -o '"rank"' "$work/www/board.json" | wc -l) runs"
    cat > "$work/nginx.conf" << EOF
worker_processes $(echo "$cores" | tr ',' '\n' | wc -l);
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx-body;
    proxy_temp_path $work/nginx-proxy;
    fastcgi_temp_path $work/nginx-fastcgi;
    uwsgi_temp_path $work/nginx-uwsgi;
    scgi_temp_path $work/nginx-scgi;
    server {
        listen 127.0.0.1:$((port + 1));
        location / { root $work/www; default_type application/json; try_files /board.json =404; }
    }
}
EOF
    taskset -c "$cores" /usr/sbin/nginx -c "$work/nginx.conf" -g 'daemon off;' &
    pids+=("$!")
    for _ in $(seq 1 50); do curl -sf "http://127.0.0.1:$((port + 1))/" > /dev/null && break; sleep 0.1; done
    cmp -s <(curl -s "http://127.0.0.1:$((port + 1))$path") "$work/www/board.json" || { echo "nginx answers otherwise" >&2; return 1; }
    load read --connections 8 --seconds 5 --rounds 3 "board=http://127.0.0.1:$port$path" \
        "nginx=http://127.0.0.1:$((port + 1))$path"
}

sqlite() {
    say "a launch day on one evneb-board on SQLite, 4 workers: $seconds s, $rate runs a second"
    local folder=$work/sqlite
    settings "$folder" "$((port + 2))" 4
    board sqlite "$folder"
    waitfor "$((port + 2))"
    mix --db "sqlite:$folder/board.db" "http://127.0.0.1:$((port + 2))"
}

# Three boards on ports port+3..port+5 and four worker processes on one PostgreSQL.
boardpids=()
workerpids=()
startshared() {
    startpostgres
    local folder=$work/shared n
    settings "$folder" "$((port + 3))" 0
    boardpids=()
    workerpids=()
    for n in 0 1 2; do
        board "shared-board$n" "$folder" --db "$(pgurl)" --port "$((port + 3 + n))" --workers 0
        boardpids+=("$started")
        # The first makes the tables; the others find them.
        [ $n = 0 ] && waitfor "$((port + 3))"
    done
    for n in 0 1 2 3; do
        board "shared-worker$n" "$folder" --db "$(pgurl)" --worker --workers "$workers"
        workerpids+=("$started")
    done
    for n in 1 2; do waitfor "$((port + 3 + n))"; done
}
sharedurls() { echo "http://127.0.0.1:$((port + 3))" "http://127.0.0.1:$((port + 4))" "http://127.0.0.1:$((port + 5))"; }

postgresql() {
    say "a launch day on three evneb-board processes and four workers on one PostgreSQL: $seconds s, $rate runs a second"
    startshared
    # shellcheck disable=SC2046
    mix --db "$(pgurl)" $(sharedurls)
    stopshared
}
stopshared() {
    local pid
    for pid in "${boardpids[@]}" "${workerpids[@]}"; do kill "$pid" 2> /dev/null || true; done
    for pid in "${boardpids[@]}" "${workerpids[@]}"; do wait "$pid" 2> /dev/null || true; done
    stoppostgres
}

# fault NAME WHEN ACTION: the mix on the shared boards with ACTION run WHEN seconds in.
fault() {
    local name=$1 when=$2 action=$3 status=0
    say "fault: $name, $when s into $seconds s of load"
    startshared
    # shellcheck disable=SC2046
    mix --db "$(pgurl)" $(sharedurls) &
    local loader=$!
    sleep "$when"
    "$action"
    wait "$loader" || status=$?
    stopshared
    return "$status"
}
killworker() {
    local worker pid
    worker=$(psqlrun "SELECT worker FROM jobs WHERE state = 'running' ORDER BY id LIMIT 1")
    pid=$(echo "$worker" | cut -d: -f2)
    printf '%s\n' "${workerpids[@]}" | grep -qx "$pid" || { echo "no running job's worker is one of ours ($worker)"; return; }
    kill -9 "$pid"
    echo "killed worker process $pid with SIGKILL, holding job $(psqlrun "SELECT id FROM jobs WHERE worker = '$worker' AND state = 'running'")"
    # As its service manager would, a worker takes its place.
    board shared-worker-again "$work/shared" --db "$(pgurl)" --worker --workers "$workers"
    workerpids+=("$started")
}
killboard() {
    kill -9 "${boardpids[0]}"
    echo "killed board process ${boardpids[0]} with SIGKILL; started again after 2 s"
    sleep 2
    board shared-board-again "$work/shared" --db "$(pgurl)" --port "$((port + 3))" --workers 0
    boardpids[0]=$started
}
bouncepostgres() {
    pgctl -m fast stop
    echo "PostgreSQL stopped for 5 s: $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$((port + 4))/api/v1/health") from a board's health"
    sleep 5
    pgctl start
    echo "PostgreSQL started again"
}
hangverifier() {
    local pid child stopped=0 caught=" " _
    # A verify takes some 10 ms: look until two are caught running, under two workers.
    for _ in $(seq 1 400); do
        for pid in "${workerpids[@]}"; do
            [[ $caught == *" $pid:"* ]] && continue
            for child in $(descendants "$pid"); do
                if [ "$(ps -o comm= -p "$child" 2> /dev/null)" = evneb ] && kill -STOP "$child" 2> /dev/null; then
                    caught+="$pid:$child "
                    stopped=$((stopped + 1))
                    echo "stopped verifier $child (SIGSTOP) under worker process $pid"
                    break
                fi
            done
            [ "$stopped" -ge 2 ] && break 2
        done
        sleep 0.01
    done
    [ "$stopped" -gt 0 ] || echo "no verifier was running to stop"
}

diskfull() {
    say "fault: the disk of the SQLite board full for 8 s, 5 s into $seconds s of load"
    local folder=$work/full
    mkdir -p "$folder"
    if ! mount -t tmpfs -o size=64m tmpfs "$folder" 2> /dev/null; then
        echo "passed over: a disk of its own needs mount (root)"
        return 0
    fi
    mounted=$folder
    settings "$folder" "$((port + 6))" 4
    board full "$folder"
    waitfor "$((port + 6))"
    mix --db "sqlite:$folder/board.db" "http://127.0.0.1:$((port + 6))" &
    local loader=$! status=0
    sleep 5
    dd if=/dev/zero of="$folder/filler" bs=1M 2> /dev/null || true
    echo "the disk is full: $(df -h --output=avail "$folder" | tail -n 1 | tr -d ' ') left"
    sleep 8
    rm -f "$folder/filler"
    echo "room on the disk again"
    wait "$loader" || status=$?
    return "$status"
}

faults() {
    local status=0
    fault "a worker killed with SIGKILL mid-job" 8 killworker || status=1
    fault "a board process killed mid-upload" 8 killboard || status=1
    fault "PostgreSQL stopped and started again" 8 bouncepostgres || status=1
    fault "a worker's verifier hung" 8 hangverifier || status=1
    diskfull || status=1
    return "$status"
}

echo "boardload.sh: $(nproc) processors here; servers on $cores, the load tool on $loadcores"
failed=0
for scenario in "${scenarios[@]}"; do
    case $scenario in
    nginx) nginx || failed=1 ;;
    sqlite) sqlite || failed=1 ;;
    postgresql) postgresql || failed=1 ;;
    faults) faults || failed=1 ;;
    killworker) fault "a worker killed with SIGKILL mid-job" 8 killworker || failed=1 ;;
    killboard) fault "a board process killed mid-upload" 8 killboard || failed=1 ;;
    bouncepostgres) fault "PostgreSQL stopped and started again" 8 bouncepostgres || failed=1 ;;
    hangverifier) fault "a worker's verifier hung" 8 hangverifier || failed=1 ;;
    diskfull) diskfull || failed=1 ;;
    *) echo "unknown scenario $scenario" >&2; failed=1 ;;
    esac
done
exit $failed
