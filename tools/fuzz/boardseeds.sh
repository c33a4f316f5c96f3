#!/usr/bin/env bash
# Writes the seeds of the board's fuzz target into FOLDER, each one byte
# choosing what it is (tools/fuzz/board.cpp) and then the input: requests of
# every call, unsigned (0) and signed by the target (1), with good bodies and
# near-misses (SQL and paths in every field, names with control, invisible and
# right-to-left characters, huge and negative numbers, broken JSON); the
# verifier's answers (4) and the prover's (5) as they give them and broken;
# settings files (6); recordings and free text (7).
# Usage: boardseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
n=0
seed() { n=$((n + 1)); printf '%b' "$1" > "$out/seed-$n"; }
# A JSON string of a file's text, by sed alone: backslashes, quotes, tabs, line ends.
jsontext() { sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' "$1" | awk '{printf "%s\\n", $0}'; }
stage=$(jsontext "$root/tests/board/stages/short.stage")
run=$(jsontext "$root/tests/board/stages/short.rec")
demo=$(jsontext "$root/data/demo.rec")
esc() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }

for get in /api/v1 /api/v1/ /api/v1/health '/api/v1/stages?order=played&limit=3&offset=1' '/api/v1/stages?order=par' \
    /api/v1/stages/67a113c6ae7768f4b1bb4c383703cf897b20dc9a868e7c1798dd17492b0745a2 \
    /api/v1/stages/67a113c6ae7768f4b1bb4c383703cf897b20dc9a868e7c1798dd17492b0745a2/board \
    /api/v1/stages/67a113c6ae7768f4b1bb4c383703cf897b20dc9a868e7c1798dd17492b0745a2/file \
    /api/v1/runs/1 /api/v1/runs/1/recording /api/v1/campaign /api/v1/records /api/v1/moderation \
    '/api/v1/stages/..%2f..%2fetc%2fpasswd' '/api/v1/runs/1%20OR%201=1' '/api/v1/stages?limit=-1&offset=99999999999999' \
    "/api/v1/stages?order=';DROP%20TABLE%20runs;--" '/api/v1/players/%00' '/%zz' '/api/v1/runs/9223372036854775808'; do
    seed "\x00GET $(esc "$get")\n\n"
done
# The pages, and the web folder's files.
for get in / /stages '/stages?order=played&offset=25' /stages/67a113c6ae7768f4b1bb4c383703cf897b20dc9a868e7c1798dd17492b0745a2 \
    '/stages/67a113c6ae7768f4b1bb4c383703cf897b20dc9a868e7c1798dd17492b0745a2?offset=50' /runs/1 /runs/0 \
    /players/3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29 /docs/board /docs/nothing \
    /web/board.css /web/pictures/ev.png '/web/..%2fboard.db' '/web/%2e%2e/%2e%2e/etc/passwd' '/stages/%3Cscript%3E' \
    '/stages?order=%3Cb%3E' '/runs/1?%3Cscript%3E=1'; do
    seed "\x00GET $(esc "$get")\n\n"
done
seed "\x00POST /stages\n\n"
seed "\x01POST /api/v1/stages\n\n{\"name\":\"ANN\",\"stage\":\"$(esc "$(printf '%s' "$stage" | sed "s/title        short/title        <script>alert(1)<\\/script>/")")\"}"
seed "\x01GET /api/v1/reports?limit=5\n\n"
seed "\x00DELETE /api/v1/stages\n\n"
seed "\x01POST /api/v1/stages\nContent-Type: application/json\n\n{\"name\":\"ANN\",\"stage\":\"$(esc "$stage")\"}"
seed "\x01POST /api/v1/stages\n\n{\"name\":\"ANN\",\"stage\":\"$(esc "$stage")\",\"run\":\"$(esc "$run")\"}"
seed "\x01POST /api/v1/runs\n\n{\"name\":\"ANN\",\"recording\":\"$(esc "$run")\"}"
seed "\x01POST /api/v1/runs\n\n{\"name\":\"ANN\",\"recording\":\"$(esc "$demo")\"}"
seed "\x00POST /api/v1/runs\nEvneb-Key: 3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29\nEvneb-Signature: 00\n\n{}"
seed "\x01POST /api/v1/runs\n\n{\"name\":\"A'; DROP TABLE runs; --\",\"recording\":\"x\"}"
seed "\x01POST /api/v1/runs\n\n{\"name\":\"\\\\u202eNNA\",\"recording\":\"evneb-recording 2 rules 1 game 1.1 speed 4\\\\nstage ../../x.stage 0\\\\n\"}"
seed "\x01POST /api/v1/runs\n\n{\"name\":\"ANN\",\"recording\":\"evneb-recording 2 rules 1 game 1.1 speed 4\\\\nstage x.stage $(printf 'a%.0s' {1..64})\\\\n\"}"
seed "\x01POST /api/v1/runs\n\n{\"name\":5,\"recording\":[1,2]}"
seed "\x01POST /api/v1/runs\n\n{\"name\":\"ANN\""
seed "\x01POST /api/v1/reports\n\n{\"what\":\"run\",\"id\":\"1\",\"reason\":\"odd\"}"
seed "\x01POST /api/v1/reports\n\n{\"what\":\"stage\",\"id\":\"../etc\",\"reason\":\"\\\\u200b\"}"
seed "\x01POST /api/v1/moderation\n\n{\"action\":\"hide\",\"what\":\"run\",\"id\":\"1\",\"reason\":\"reported\"}"
seed "\x01POST /api/v1/moderation\n\n{\"action\":\"restore\",\"what\":\"player\",\"id\":\"-1\",\"reason\":\"\"}"

seed '\x04\x00{"verified":true,"recording":"campaign","outcome":"won","score":1631,"frames":373,"deaths":0,"stages":[{"stage":1,"file":"stage1.stage","hash":"aa"}],"rules":1,"game":"1.1","verifier":"1.1"}'
seed '\x04\x01{"verified":false,"line":3,"reason":"cut short","verifier":"1.1","rules":null}'
seed '\x04\x00{"verified":true,"recording":"stage","outcome":"completion","score":null,"frames":-1,"deaths":1e99,"stages":{}}'
seed '\x04\x00{"verified":true'
seed '\x05\x00{"stage":"/job/stage.stage","sha256":"ab","verdict":"won","frames":13,"proof":"p","seconds":0.1,"replayed":true}'
seed '\x05\x01{"stage":"/job/stage.stage","sha256":"ab","verdict":"undecided","frames":0,"proof":"p","seconds":1}'
seed '\x05\x01{"stage":"/job/stage.stage","error":"it is not an EV & NEB stage file"}'
seed '\x06[board]\nport = 8080\nworkers = 2\n[sandbox]\nprove = 0.5\nreadonly = /opt /srv\n[moderators]\nkey = 3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29\n'
seed '\x06[board\nport = 99999999999\n'
{ printf '\x07'; cat "$root/tests/board/stages/short.rec"; } > "$out/recording-short"
{ printf '\x07'; cat "$root/data/demo.rec"; } > "$out/recording-demo"
seed '\x07evneb-recording 1 game 1.1 speed 4\nstage /home/me/x.stage 9c0e7a1d3f5b2e48\n'
