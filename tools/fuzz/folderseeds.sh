#!/usr/bin/env bash
# Writes the seed stage folders for the folder fuzzer into FOLDER (the entry
# lines are described in folders.cpp): the example stages with their pars,
# a stage with pictures of its own, a link farm over its par, links to the
# player's file, the zero device and out of the folder, a FIFO and a 3 GB
# file under a stage's and a picture's names, a picture too large for the
# screen, a par that is a link, and a folder named as a stage.
# Usage: folderseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
extra="$root/data/stages/extra"
mkdir -p "$out"

# entry KIND NAME [TARGET] < content
entry() { printf "=== %s\n" "$*"; cat; echo; }
file() { entry file "$1" < "$2"; }

{ for stage in "$extra"/*.stage; do
      file "$(basename "$stage")" "$stage"
      file "$(basename "${stage%.stage}").par" "${stage%.stage}.par"
  done; } > "$out/examples"

# A stage with its own background and floor: small pictures of its own.
picture() {  # a W x H 24-bit picture of one grey
    convert -size "$1x$2" xc:gray50 -type truecolor BMP3:-
}
le32() { printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
header() {  # the headers alone of a W x H 24-bit picture
    printf 'BM'; le32 54; le32 0; le32 54; le32 40; le32 "$1"; le32 "$2"; printf '\x01\x00\x18\x00'; le32 0; le32 0
    le32 2835; le32 2835; le32 0; le32 0
}
{ file own.stage "$extra/beams.stage"
  picture 16 8 | entry file warehouse.bmp
  picture 50 50 | entry file warehousefloor.bmp; } > "$out/ownpictures"

{ file tower.stage "$extra/sparks.stage"
  for n in $(seq 1 200); do entry link "tower.par.new-$n" secret < /dev/null; done; } > "$out/linkfarm"

{ file tower.stage "$extra/sparks.stage"
  entry link tower.par secret < /dev/null
  entry link cave.bmp zero < /dev/null
  entry link cavefloor.bmp up < /dev/null
  entry link mirror.stage tower.stage < /dev/null
  entry link nowhere.stage nothing < /dev/null
  entry link here.stage folder < /dev/null; } > "$out/links"

{ file beams.stage "$extra/beams.stage"
  entry fifo warehouse.bmp < /dev/null
  entry big warehousefloor.bmp < /dev/null
  entry fifo fifo.stage < /dev/null
  entry big big.stage < /dev/null
  entry folder folder.stage < /dev/null
  entry fifo beams.par < /dev/null; } > "$out/specials"

{ file swarm.stage "$extra/swarm.stage"
  header 20000 20000 | entry file safe.bmp
  picture 641 480 | entry file stg1.bmp; } > "$out/toolarge"

printf '=== file broken.stage\nevneb-stage 1\nnumber 9\n=== file broken.par\nevneb-par 2\n' > "$out/broken"
