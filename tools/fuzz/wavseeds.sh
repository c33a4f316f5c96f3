#!/usr/bin/env bash
# Writes the seed sounds for the sound fuzzer into FOLDER: the game's own
# sounds, plain PCM of every kind the library reads (8 and 16 bits, mono and
# stereo, rates from 8000 to 96000 Hz), files with the chunks other programs
# write (a longer format chunk, LIST, fact, an odd chunk's pad byte), some the
# game refuses (other encodings, other sample sizes, more channels, chunks out
# of order or cut short) and the kept sound fixtures.
# Usage: wavseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Little-endian fields, as raw bytes.
le16() { printf '%b' "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# Sound to use as samples: the game's jump, past its 44-byte header.
tail -c +45 "$root/data/jump.wav" > "$work/pcm"
pcm() { head -c "$1" "$work/pcm"; }

# chunk ID FILE: a chunk holding the bytes of FILE, its length as it is.
chunk() { printf '%s' "$1"; le32 "$(stat -c %s "$2")"; cat "$2"; }
# fmt ENCODING CHANNELS RATE BITS [EXTRA]: a format chunk's body; EXTRA more
# bytes (a size field of their own first, as the longer chunk has them).
fmt() {
    local encoding=$1 channels=$2 rate=$3 bits=$4 extra=${5:-}
    local block=$((channels * (bits + 7) / 8))
    le16 "$encoding"; le16 "$channels"; le32 "$rate"; le32 $((rate * block)); le16 $block; le16 "$bits"
    if [ -n "$extra" ]; then
        le16 "$extra"
        head -c "$extra" /dev/zero
    fi
}
# riff FILE CHUNKFILE...: the chunks under a RIFF WAVE header.
riff() {
    local file=$1
    shift
    cat "$@" > "$work/body"
    { printf RIFF; le32 $(($(stat -c %s "$work/body") + 4)); printf WAVE; cat "$work/body"; } > "$out/$file"
}
# plain FILE CHANNELS RATE BITS BYTES: the usual two chunks, format and data.
plain() {
    fmt 1 "$2" "$3" "$4" > "$work/fmt"
    pcm "$5" > "$work/data"
    chunk "fmt " "$work/fmt" > "$work/c1"
    chunk data "$work/data" > "$work/c2"
    riff "$1" "$work/c1" "$work/c2"
}

# Every kind the library reads.
plain mono8-8000.wav 1 8000 8 400
plain mono8-11025.wav 1 11025 8 401
plain stereo8-22050.wav 2 22050 8 400
plain mono16-22050.wav 1 22050 16 400
plain stereo16-44100.wav 2 44100 16 400
plain stereo16-48000.wav 2 48000 16 800
plain mono16-96000.wav 1 96000 16 200
# The smallest: one frame.
plain mono8-oneframe.wav 1 22050 8 1
plain stereo16-oneframe.wav 2 22050 16 4

# Chunks other programs write around the sound.
fmt 1 1 22050 16 0 > "$work/fmt18"
chunk "fmt " "$work/fmt18" > "$work/c1"
pcm 300 > "$work/data"
chunk data "$work/data" > "$work/c2"
riff format18.wav "$work/c1" "$work/c2"
printf 'INFOISFT\x0e\x00\x00\x00Lavf58.76.100\x00' > "$work/list"
chunk LIST "$work/list" > "$work/c0"
fmt 1 1 22050 16 > "$work/fmt"
chunk "fmt " "$work/fmt" > "$work/c1"
riff list-before-data.wav "$work/c1" "$work/c0" "$work/c2"
le32 150 > "$work/fact"
chunk fact "$work/fact" > "$work/c3"
riff fact-and-list-after.wav "$work/c1" "$work/c3" "$work/c2" "$work/c0"
# An odd-length 8-bit data chunk, then its pad byte and a chunk after it.
fmt 1 1 11025 8 > "$work/fmt8"
chunk "fmt " "$work/fmt8" > "$work/c1"
pcm 301 > "$work/data"
{ chunk data "$work/data"; printf '\0'; } > "$work/c2"
riff odd-data-padded.wav "$work/c1" "$work/c2" "$work/c0"

# What the game refuses.
fmt 3 1 22050 32 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"; pcm 400 > "$work/data"
chunk data "$work/data" > "$work/c2"
riff float32.wav "$work/c1" "$work/c2"
fmt 2 1 22050 4 32 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"
riff adpcm.wav "$work/c1" "$work/c2"
fmt 7 1 8000 8 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"
riff mulaw.wav "$work/c1" "$work/c2"
fmt 65534 2 44100 16 22 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"
riff extensible.wav "$work/c1" "$work/c2"
fmt 1 1 22050 24 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"
riff pcm24.wav "$work/c1" "$work/c2"
fmt 1 4 22050 16 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"
riff quad16.wav "$work/c1" "$work/c2"
fmt 1 1 22050 16 > "$work/f"; chunk "fmt " "$work/f" > "$work/c1"
riff data-before-format.wav "$work/c2" "$work/c1"
riff two-data-chunks.wav "$work/c1" "$work/c2" "$work/c2"
riff format-only.wav "$work/c1"
: > "$work/empty"; chunk data "$work/empty" > "$work/c2"
riff empty-data.wav "$work/c1" "$work/c2"
head -c 20 "$work/f" > "$work/short"; chunk "fmt " "$work/short" > "$work/c1"
riff short-format.wav "$work/c1"
plain cut.wav 1 22050 16 400
head -c 300 "$out/cut.wav" > "$work/cut" && mv "$work/cut" "$out/cut.wav"
printf 'RIFF\x04\x00\x00\x00WAVE' > "$out/header-only.wav"
printf 'RIFX\x24\x00\x00\x00WAVE' > "$out/big-endian.wav"

# The game's own sounds and the kept fixtures, good and bad.
cp "$root"/data/*.wav "$out"/
cp "$root"/tests/wavfiles/*.wav "$out"/ 2>/dev/null || true
