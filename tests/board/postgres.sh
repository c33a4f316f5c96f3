#!/usr/bin/env bash
# Starts a PostgreSQL of the tests' own in a temporary folder, listening on a
# socket in that folder only, runs the command with EVNEB_BOARD_DB naming it,
# and stops it and removes the folder, however the command ends.
# PostgreSQL will not run as root: as root it runs as Debian's postgres user
# (made by the postgresql package), else as the user running the tests.
# EVNEB_BOARD_PGCTL is the command that stops or starts it (with "stop" or
# "start" after it), for the tests of a board whose database goes away.
# Usage: postgres.sh PROGRAM [ARGS...]
set -euo pipefail
bin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "postgres.sh needs PostgreSQL (tools/setup.sh's boardtestpackages)" >&2; exit 2; }
folder=$(mktemp -d "${TMPDIR:-/tmp}/evneb-postgres-XXXXXX")
as=()
if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$folder"
    as=(setpriv --reuid=postgres --regid=postgres --clear-groups --)
fi
stop() {
    "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop > /dev/null 2>&1 || true
    rm -rf "$folder"
}
trap stop EXIT
cd "$folder"
"${as[@]}" "$bin/initdb" -D "$folder/data" -U board -A trust --no-sync -E UTF8 > "$folder/initdb.log" 2>&1 ||
    { cat "$folder/initdb.log" >&2; exit 1; }
"${as[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/postgres.log" -w -o "-k $folder -c listen_addresses=''" start \
    > /dev/null || { cat "$folder/postgres.log" >&2; exit 1; }
# The tests stop and start it again with this command and "stop" or "start".
EVNEB_BOARD_PGCTL="${as[*]} $bin/pg_ctl -D $folder/data -l $folder/postgres.log -w -o -k$folder -o -clisten_addresses=" \
    EVNEB_BOARD_DB="host=$folder port=5432 dbname=postgres user=board" "$@"
