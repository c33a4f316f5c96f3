#!/usr/bin/env bash
# Writes the seed par files for the par fuzzer into FOLDER: the example
# stages' own, one for the fuzzer's small stage (its play hash, and the
# hashes of its bytes earlier builds kept), a stage that
# cannot be won, comments, CRLF line ends, and files that are damaged.
# Usage: parseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
seed() { printf '%b' "$2" > "$out/$1.par"; }

for par in "$root"/data/stages/extra/*.par; do cp "$par" "$out/"; done
seed small '# The par of small.stage.\nevneb-par 1\nhash         8e1a4a73716088e24b846621e262021fc407e505074748f0064eb96bdb7d9524\npar          24\n'
# The same par as this build keeps it, under the small stage's play hash.
seed smallplay '# The par of small.stage.\nevneb-par 1\nhash         2c673d8294325b2f998eca4dabb258f286a47f8f9cad18eabbf1ad4475bd17ff\npar          24\n'
# The same par as earlier builds kept it, under the SHA-256 and the 16-digit hash of its bytes.
seed smallearlier '# The par of small.stage.\nevneb-par 1\nhash         a5d7ba2724884a3c\npar          24\n'
seed cannot 'evneb-par 1\nhash 0123456789abcdef\npar cannot\n'
seed crlf 'evneb-par 1\r\nhash 0123456789abcdef\r\npar 47\r\n'
seed reordered '# first the par\nevneb-par 1\npar 201\n\n\thash\t0123456789abcdef\n'
seed empty ''
seed noversion 'evneb-par\nhash 0123456789abcdef\npar 5\n'
seed later 'evneb-par 2\nhash 0123456789abcdef\npar 5\n'
seed badhash 'evneb-par 1\nhash 0123456789ABCDEF\npar 5\n'
seed twice 'evneb-par 1\nhash 0123456789abcdef\npar 5\npar 6\n'
seed range 'evneb-par 1\nhash 0123456789abcdef\npar 1000001\n'
seed negative 'evneb-par 1\nhash 0123456789abcdef\npar -1\n'
seed binary 'evneb-par 1\nhash 0123456789abcdef\npar 5\x00\n'
