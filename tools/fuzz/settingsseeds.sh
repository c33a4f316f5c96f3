#!/usr/bin/env bash
# Writes the seed settings files for the settings fuzzer into FOLDER: what the
# game writes, what a player might ([window], [sound], [keys], [gamepad],
# comments, CRLF line ends, spaces, no last line end), values that are bad,
# lines that are not settings, and the kept settings fixtures.
# Usage: settingsseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
seed() { printf '%b' "$2" > "$out/$1.cfg"; }

seed empty ''
seed written '[window]\nfullscreen = yes\n\n[sound]\nmute = no\n'
seed everything '# EV & NEB settings\n[window]\nscale = 2\nfullscreen = no\n\n[sound]\nmute = no\neffects = 7\nmusic = 4\n'
seed keys '[keys]\nleft = LEFT\nright = RIGHT\njump = UP\npause = ESC\n\n[gamepad]\njump = button 1\npause = button 9\nleft = axis 0 -\nright = axis 0 +\n'
seed comments '; a comment\n# another\n[window] \n  scale=3   # three times\n\tfullscreen\t=\tyes\t# tab\n'
seed crlf '[window]\r\nscale = 1\r\nfullscreen = yes\r\n[sound]\r\nmute = yes\r\n'
seed nolastend '[sound]\nmusic = 10'
seed badvalues '[window]\nscale = 12\nfullscreen = perhaps\n[sound]\neffects = -1\nmusic = 5x\nmute = 2\n'
seed bignumbers '[window]\nscale = 99999999999999999999\n[sound]\neffects = +3\nmusic = 0x5\n'
seed emptyvalues '[window]\nscale =\nfullscreen = \n[sound]\nmute=\n'
seed nosection 'scale = 2\nfullscreen = yes\n[window]\nscale = 4\n'
seed duplicates '[window]\nscale = 2\nscale = 3\n[sound]\nmute = yes\n[window]\nfullscreen = yes\n'
seed spacedsection '[ window ]\nscale = 2\n[Sound]\nMute = yes\n'
seed notasetting '[window]\nscale 2\n'
seed unclosedsection '[window\nscale = 2\n'
seed emptysection '[]\nscale = 2\n'
seed equalsfirst '[window]\n= 2\n'
seed control '[window]\nscale = 2\x01\n'
seed longline "[keys]\nleft = $(printf 'A%.0s' {1..300})\n"
seed utf8 '# réglages\n[window]\nscale = 2\n[sound]\nmute = oui\n'
seed values '[sound]\nmute = On\neffects = 010\nmusic = 3 ; not a comment\n'

cp "$root"/tests/settingsfiles/*.cfg "$out"/ 2>/dev/null || true
