#!/usr/bin/env bash
# Writes the seed tables for the scores fuzzer into FOLDER: what the game
# writes (empty, one entry, ten, negative scores, names with spaces, no run),
# what a player might do to it (CRLF, no last line end, blank lines, edited
# scores), and damaged ones (binary, cut short, a name too long, eleven
# entries, another header).
# Usage: scoresseeds.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
seed() { printf '%b' "$2" > "$out/$1.txt"; }
top='evneb-scores 1\n'
entry='1631 4 2025-03-01T14:05 20250301-140211-4242.rec EV AND NEB\n'

seed header "$top"
seed one "$top$entry"
ten=$top
for i in 9 8 7 6 5 4 3 2 1 0; do ten="${ten}15${i}0 $((i % 9 + 1)) 2025-03-0${i}T1${i}:0${i} 20250301-14021${i}-42.rec PLAYER ${i}\n"; done
seed ten "$ten"
seed negative "${top}12 9 2025-03-01T14:05 - X\n-35 1 2025-12-31T23:59 - Y 2\n"
seed crlf "evneb-scores 1\r\n1631 4 2025-03-01T14:05 - EV\r\n"
seed nolastend "${top}1631 4 2025-03-01T14:05 - EV"
seed blanklines "${top}\n1631 4 2025-03-01T14:05 - EV\n\n"
seed edited "${top}9999 4 2025-03-01T14:05 run.rec BOASTER\n1500 4 2025-03-01T14:05 run.rec EV\n"
seed binary "${top}1631 4 2025-03-01T14:05 - EV\x00\x01\xff\n"
seed cutshort "${top}1500 4 2025-03-01T14:05 - EV\n1400 4 2025-03-0"
seed longname "${top}1500 4 2025-03-01T14:05 - ABCDEFGHIJKLM\n"
seed eleven "$ten${entry}"
seed otherheader 'evneb-scores 2\n1631 4 2025-03-01T14:05 - EV\n'
seed badrun "${top}1631 4 2025-03-01T14:05 ../../etc/passwd EV\n"
seed badspeed "${top}1631 0 2025-03-01T14:05 - EV\n"
seed empty ''

