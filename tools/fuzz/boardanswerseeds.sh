#!/usr/bin/env bash
# Writes the seed answers for the board answers' fuzzer into FOLDER: a stage
# list, a stage's board and the answers to uploads as the board gives them,
# and answers that are cut, too deep, of the wrong kinds or hostile texts.
# Usage: boardanswerseeds.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
seed() { printf '%s' "$2" > "$out/$1.json"; }
sha=8e1a4a73716088e24b846621e262021fc407e505074748f0064eb96bdb7d9524
key=3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29
player="{\"key\":\"$key\",\"name\":\"ANN\",\"fingerprint\":\"139e3940\"}"
best="{\"run\":7,\"frames\":22,\"deaths\":0,\"atpar\":true,\"verified\":\"2027-01-01T10:00:00Z\",\"player\":$player}"
stage="{\"sha256\":\"$sha\",\"title\":\"test yard\",\"campaign\":0,\"author\":$player,\"proven\":true,\"par\":22,\"clears\":3,\"plays\":4,\"listed\":\"x\",\"state\":\"listed\",\"best\":$best,\"url\":\"/api/v1/stages/$sha\"}"
game="{\"sha256\":\"$sha\",\"title\":\"STAGE 1\",\"campaign\":1,\"author\":null,\"proven\":true,\"par\":47,\"clears\":0,\"plays\":0,\"best\":null}"
seed list "{\"items\":[$stage,$game],\"offset\":0,\"limit\":50,\"next\":null}"
seed emptylist '{"items":[],"offset":0,"limit":50,"next":null}'
seed board "{\"items\":[{\"rank\":1,\"run\":7,\"frames\":22,\"deaths\":0,\"atpar\":true,\"verified\":\"x\",\"player\":$player,\"recording\":\"/api/v1/runs/7/recording\"}],\"stage\":\"$sha\"}"
seed shared "{\"stage\":\"$sha\",\"state\":\"proving\",\"url\":\"/api/v1/stages/$sha\",\"run\":null}"
seed queued '{"run":12,"state":"queued","url":"/api/v1/runs/12"}'
seed error '{"error":"notlisted","message":"The stage is not listed."}'
seed cut "{\"items\":[$stage"
seed deep '[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]'
seed kinds '{"items":[{"sha256":1,"title":[],"campaign":"1","proven":0,"par":1.5,"clears":null}]}'
seed hostile "{\"items\":[{\"sha256\":\"$sha\",\"title\":\"\\u001b[2J\\u202e caf\\u00e9\",\"campaign\":0,\"author\":null,\"proven\":false,\"clears\":0,\"plays\":0,\"best\":{\"run\":7,\"frames\":1,\"deaths\":0,\"atpar\":false,\"player\":$player,\"recording\":\"/api/v1/runs/7/../../../x\"}}]}"
seed html '<html><body>502 Bad Gateway</body></html>'
