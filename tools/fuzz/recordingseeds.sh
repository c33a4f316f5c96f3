#!/usr/bin/env bash
# Writes the seed recordings for the recording fuzzers into FOLDER: the demo
# (a whole campaign) and parts of it, short visits to every screen of the
# menu, a stage quit from the pause prompt, a lost campaign, comments, CRLF
# line ends, a quick retry, format 2's first lines, recordings of one stage,
# and recordings that are damaged or do not fit the game; then
# the kept recording fixtures.
# Usage: recordingseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
header='evneb-recording 1 game 1.1 speed 4'
seed() { printf '%b' "$2" > "$out/$1.rec"; }

demo="$root/data/demo.rec"
cp "$demo" "$out/demo.rec"
# The demo cut after its first stage, inside its second, and before its end.
head -n 60 "$demo" > "$out/demo-stage1.rec"
head -n 100 "$demo" > "$out/demo-stage2.rec"
head -n -1 "$demo" > "$out/demo-noesc.rec"
sed 's/$/\r/' "$demo" > "$out/demo-crlf.rec"
{ echo "# the demo, with notes"; sed 's/^end /# a stage ends\nend /' "$demo"; } > "$out/demo-comments.rec"
sed 's/^evneb-recording 1 game 1.1 speed 4$/evneb-recording 1 game 1.1 speed 9/' "$demo" > "$out/demo-speed9.rec"

seed header "$header\n"
seed menuesc "$header\nmenu ESC +3000\n"
seed help "$header\nmenu F1 +3100\nenter help +500\nmenu ESC +300\n"
seed credits "$header\nmenu F3 +3100\nenter credits +500\nmenu ESC +300\n"
seed setspeed "$header\nmenu F2 +3100\nspeed 9 +700\nmenu ESC +300\n"
seed allscreens "$header\nmenu F1 +3000\nenter help +10\nmenu F2 +10\nspeed 1 +10\nmenu F3 +10\nenter credits +10\nmenu ESC +10\n"
seed quit "$header\nmenu ENTER +3000\nenter story1 +10\nenter story2 +10\nenter intro1 +10\nframe R\nframe RU\nframe E\npause N +500\nframe -\nframe E\npause Y +400\nend 1 quit 5\nover quit in stage 1\nmenu ESC +10\n"
seed pausewait "$header\nmenu ENTER +3000\nenter story1 +10\nenter story2 +10\nenter intro1 +10\nframe LE\npause YN +100\nend 1 quit 1\nover quit in stage 1\n"
seed cutinstage "$header\nmenu ENTER +3000\nenter story1 +10\nenter story2 +10\nenter intro1 +10\nframe R\nframe R\n"
seed wrongend "$header\nmenu ENTER +3000\nenter story1 +10\nenter story2 +10\nenter intro1 +10\nframe -\nend 1 death 1\n"
seed lost "$header\nmenu ENTER +10\nenter story1 +10\nenter story2 +10\nenter intro1 +10\nframe -\nend 1 death 1\nover lost in stage 1\n"
seed scoreneg "$header\nover score -12\n"
seed moreafter "$header\nmenu ESC +10\nmenu ESC +10\n"
seed comments "# recorded by hand\n\n$header\n# the menu\n   \nmenu ESC +1\n"
seed tabs "evneb-recording\t1 game\t1.1 speed 4\nmenu\tESC\t+1\n"
seed nolastend "$header\nmenu ESC +3000"
seed notrecording 'P3\n1 1 255\n0 0 0\n'
seed binary "$header\n\x01\x02\n"
seed oldformat 'evneb-recording 0 game 1.1 speed 4\n'
seed othergame 'evneb-recording 1 game 2.0 speed 4\n'
seed badspeed 'evneb-recording 1 game 1.1 speed 0\n'
# A death in stage 1 (off the first floor's end) with quick retry: no story screens again.
right11=$(printf 'frame R\\n%.0s' {1..11})
seed quickretry "$header quickretry\nmenu ENTER +10\nenter story1 +10\nenter story2 +10\nenter intro1 +10\n${right11}end 1 death 11\nenter intro1 +10\nframe E\npause Y +10\nend 1 quit 1\nover quit in stage 1\n"
seed badoption 'evneb-recording 1 game 1.1 speed 4 quickretry quickretry slow\n'
seed badlines "$header\nmenu HOME +1\nspeed 10 +1\nenter nowhere +1\nframe LL\npause X +1\nend 5 death 1\nover score\n"
seed notime "$header\nmenu ESC\n"
seed bigtime "$header\nmenu ESC +999999999\n"
seed empty ''
# The first lines of format 2: the rules named apart from the game's version.
seed format2 'evneb-recording 2 rules 1 game 1.1 speed 4\nmenu ESC +10\n'
seed otherrules 'evneb-recording 2 rules 7 game 1.1 speed 4\n'
seed norules 'evneb-recording 2 game 1.1 speed 4\n'
# Recordings of one stage from its intro, and one naming a stage file.
cp "$root"/tests/routes/stage1.rec "$out/route1.rec"
cp "$root"/tests/earlier/custom.rec "$out/earlierstage.rec"
seed stageline "evneb-recording 2 rules 1 game 1.1 speed 4\nstage custom.stage $(printf '%064d' 0)\nenter intro2 +10\n"

cp "$root"/tests/recordingfiles/*.rec "$out"/ 2>/dev/null || true
