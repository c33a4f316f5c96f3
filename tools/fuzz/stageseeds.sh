#!/usr/bin/env bash
# Writes the seed stage files for the stage fuzzer into FOLDER: the game's own
# stages (the campaign's four and any examples), the same with CRLF line ends,
# comments and no last line end, small stages of each kind of object, and
# near-misses: each a good stage with one line changed the way a player might
# get it wrong (a value past its limit, a name unknown or used twice, a list
# naming an object before its line, a laser's ends the wrong way round, a
# stage with no hero, a key without an exit, a byte that is not text).
# The stages of the tests (tests/stagefiles/) are seeds as the game's own are.
# Usage: stageseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
stage1="$root/data/stages/stage1.stage"
seed() { printf '%b' "$2" > "$out/$1.stage"; }
# A near-miss NAME: stage 1 with line N replaced by TEXT, for each N TEXT given.
miss() {
    local name=$1 script=()
    shift
    while [ $# -gt 0 ]; do script+=(-e "$1c\\$2"); shift 2; done
    sed "${script[@]}" "$stage1" > "$out/miss-$name.stage"
}

find "$root/data/stages" "$root/tests/stagefiles" -name '*.stage' | while read -r stage; do
    name=$(basename "$stage" .stage)
    cp "$stage" "$out/$name.stage"
    sed 's/$/\r/' "$stage" > "$out/$name-crlf.stage"
    printf '%s' "$(cat "$stage")" > "$out/$name-nolastend.stage"
    grep -v '^#' "$stage" > "$out/$name-nocomments.stage"
done

head='evneb-stage 1\nnumber 1\ntitle small\ncards stg1 lvl1\nbackground warehouse\nmusic none\nlives EV\n'
seed smallest "${head}goal countdown 5\nhero H 100 100 ev\n"
seed keyexit "${head}goal exit\nhero H 10 350 ev\nfloor F1 13 -10 400 warehousefloor\nkey K 30 350 key\nexit X 100 310 exit\nholdchain F1\ndraw F1 K X shield H lives\n"
seed everykind "${head}goal exit\nclosing 100\nintro every kind of object\nhero H 10 350 ev\npatroller P1 600 400 enemy1\nchaser C1 -600 900 enemy3\nlaser L1 320 -480 320 960 vertical 0\nlaser L2 -640 300 1280 300 horizontal 59\nspike T1 0 0 spike\nfadingspike S1 639 479 30 fadespike\nfloor F1 13 -640 429 warehousefloor\nfloor F2 1 639 -50 warehousefloor\nkey K 20 240 key\nexit X 440 190 exit\nholdlist F1 F2 F1\nholdchain F2 F1\nmove P1 up 50\nmove P1 right 0\nmove C1\nhazards L1 S1 L1\nlethal fall P1 C1 L1 L2 T1 S1 fall\ndraw F1 F2 K X S1 S1 H shield P1 C1 T1 L1.beam L2.beam L1.emitters L2.emitters lives lives\n"
seed survival "${head}goal countdown 9999\nhero H -30 -480 neb\nfadingspike S1 300 300 0 fadespike\nhazards S1\nlethal S1 fall\ndraw S1 H lives distance\n"
seed onlycomments '# a stage to come\n\n# evneb-stage 1\n'
seed empty ''

miss control 6 'title        ware\x01house'
miss utf8 6 'title        entrepôt'
miss longline 14 "#$(printf -- '-%.0s' {1..200})"
miss format 4 'evneb-stage 2'
miss unknownline 12 'closeing 2000'
miss twice 12 'number 2'
miss number 5 'number 5'
miss music 9 'music jazz'
miss goal 11 'goal countdown 0'
miss countdownkey 11 'goal countdown 200'
miss short 16 'hero H 10 350'
miss name 17 'patroller 1P 550 400 enemy1'
miss reserved 33 'exit fall 440 190 exit'
miss samename 18 'patroller P1 800 320 enemy1'
miss secondhero 19 'hero H2 20 20 neb'
miss heroright 16 'hero H 570 350 ev'
miss huge 18 'patroller P2 99999999999 320 enemy1'
miss keyoff 32 'key K -5 240 key'
miss zerotiles 26 'floor F1 0 20 400 warehousefloor'
miss floorlow 26 'floor F1 3 20 430 warehousefloor'
miss floorleft 26 'floor F1 3 -150 400 warehousefloor'
miss laserkind 22 'laser L1 320 200 320 400 diagonal 35'
miss laserslant 22 'laser L1 320 200 330 400 vertical 35'
miss laserup 22 'laser L1 320 400 320 200 vertical 35'
miss laseroff 22 'laser L1 700 200 700 400 vertical 35'
miss phase 22 'laser L1 320 200 320 400 vertical 60'
miss unknownname 44 'lethal P1 L2 P9'
miss before 14 'hazards L1'
miss emptylist 43 'hazards'
miss wrongkind 36 'holdlist F2 F1 K'
miss direction 39 'move P1 sideways 0'
miss extra 42 'move P4 left 51'
miss drawwhole 46 'draw L3 lives'
miss drawpart 46 'draw L3.emitters H.beam'
miss distance 46 'draw L3.emitters lives distance'
miss nohero 16 '#' 45 'draw F1 K X'
miss noexit 33 '#' 45 'draw K H'
miss nokey 32 '#' 45 'draw X H'
miss nogoal 32 '#' 33 '#' 45 'draw H'
miss nomusic 9 '#'

# The object limit: stage 1's 15 objects and 49 spikes make 64, one more is too many.
spikes() { for i in $(seq 1 "$1"); do echo "spike        T$i       300   300  spike"; done; }
{ sed -n '1,33p' "$stage1"; spikes 49; sed -n '34,$p' "$stage1"; } > "$out/mostobjects.stage"
{ sed -n '1,33p' "$stage1"; spikes 50; sed -n '34,$p' "$stage1"; } > "$out/miss-toomany.stage"
