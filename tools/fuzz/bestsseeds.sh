#!/usr/bin/env bash
# Writes the seed files for the bests fuzzer into FOLDER: what the game
# writes (segments only, practice bests of campaign stages and stage files,
# a personal-best campaign), what a player might do to it (CRLF, no last line
# end, blank lines), and damaged ones (binary, cut short, another header, two
# bests of a stage, a run outside runs/, five splits).
# Usage: bestsseeds.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
seed() { printf '%b' "$2" > "$out/$1.txt"; }
top='evneb-bests 1\n'

seed segments "${top}segments 0 0 0 0\n"
seed practice "${top}stage 1 47 best-1-20250301-140211.rec\nstage 3ac5112f98557cc2 53 -\nsegments 0 0 0 0\n"
seed campaign "${top}stage 4 201 -\ncampaign 47 49 76 201\nsegments 47 49 76 201\n"
seed crlf "evneb-bests 1\r\nstage 2 49 -\r\n"
seed nolastend "${top}stage 2 49 -"
seed blanklines "${top}\nstage 2 49 -\n\n"
seed binary "${top}stage 1 47 -\x00\x01\xff\n"
seed cutshort "${top}stage 1 47 -\ncampaign 47 49"
seed otherheader 'evneb-bests 2\nstage 1 47 -\n'
seed twice "${top}stage 1 47 -\nstage 1 48 -\n"
seed badrun "${top}stage 1 47 ../../etc/passwd\n"
seed fivesplits "${top}campaign 47 49 76 201 3\n"
seed empty ''
