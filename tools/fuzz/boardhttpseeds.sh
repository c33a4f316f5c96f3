#!/usr/bin/env bash
# Writes the seeds of the board's HTTP fuzz target into FOLDER
# (tools/fuzz/boardhttp.cpp): raw requests as a client sends them, with CRLF
# line ends: a GET of every call, with queries and percent-escapes, several
# kept alive on one connection, HEAD, OPTIONS and methods the board does not
# take, request lines and headers that are bad or too long, bodies by
# Content-Length (right, short and long: a body larger than announced runs
# into the next request) and chunked; and signed uploads ("SIGN\n" first) of
# every kind with good bodies and hostile fields.
# Usage: boardhttpseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
n=0
# seed TEXT: the text with \r\n for each \n (printf's %b escapes apply).
seed() { n=$((n + 1)); printf '%b' "$1" | perl -pe 's/\n/\r\n/g' > "$out/seed-$n"; }
# post [SIGN] PATH BODY: a POST with a right Content-Length.
post() {
    local sign="" path=$1 body=$2
    if [ "$1" = SIGN ]; then sign="SIGN\n"; path=$2; body=$3; fi
    n=$((n + 1))
    {
        printf '%b' "$sign"
        printf 'POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' \
            "$path" "${#body}" "$body"
    } > "$out/seed-$n"
}
jsontext() { sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' "$1" | awk '{printf "%s\\n", $0}'; }
stage=$(jsontext "$root/tests/board/stages/short.stage")
run=$(jsontext "$root/tests/board/stages/short.rec")
sha=67a113c6ae7768f4b1bb4c383703cf897b20dc9a868e7c1798dd17492b0745a2

for get in /api/v1 /api/v1/health "/api/v1/stages?order=played&limit=3&offset=1" "/api/v1/stages/$sha" \
    "/api/v1/stages/$sha/board?limit=2" "/api/v1/stages/$sha/file" /api/v1/runs/1 /api/v1/runs/1/recording \
    /api/v1/campaign /api/v1/records /api/v1/moderation "/api/v1/players/$(printf '3b6a27bc%.0s' 1 2 3 4 5 6 7 8)" \
    '/api/v1/stages/..%2f..%2fetc%2fpasswd' '/api/v1/../../etc/passwd' '/api/v1/runs/1%20OR%201=1' \
    "/api/v1/stages?order='%3BDROP%20TABLE%20runs%3B--" '/api/v1/stages?limit=-1&offset=99999999999999999999' \
    '/api/v1/players/%00' '/%zz' '/api/v1/stages?order=new&order=par' 'http://127.0.0.1:8080/api/v1'; do
    seed "GET $get HTTP/1.1\nHost: 127.0.0.1\n\n"
done
seed "GET /api/v1 HTTP/1.1\nHost: a\n\nGET /api/v1/stages HTTP/1.1\nHost: a\n\nGET /api/v1/campaign HTTP/1.1\nConnection: close\n\n"
seed "HEAD /api/v1/stages HTTP/1.1\nHost: a\n\n"
seed "OPTIONS /api/v1/runs HTTP/1.1\nHost: a\n\n"
seed "DELETE /api/v1/stages/$sha HTTP/1.1\nHost: a\n\n"
seed "BREW /api/v1 HTTP/1.1\nHost: a\n\n"
seed "GET /api/v1\n\n"
seed "GET /api/v1 HTTP/1.0\n\n"
seed "GET /api/v1 HTTP/1.1\nHost: a\nX-Forwarded-For: 203.0.113.9, 198.51.100.7\nEvneb-Key: zz\nEvneb-Signature:\n\n"
seed "GET /$(head -c 9000 /dev/zero | tr '\0' a) HTTP/1.1\nHost: a\n\n"
seed "GET /api/v1 HTTP/1.1\nHost: a\nX-Long: $(head -c 9000 /dev/zero | tr '\0' b)\n\n"
post /api/v1/runs '{}'
post /api/v1/runs '{"name":"ANN"'
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nContent-Length: 5\n\n{\"name\":\"ANN\",\"recording\":\"x\"}GET /api/v1 HTTP/1.1\n\n"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nContent-Length: 500\n\n{}"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nContent-Length: -1\n\n{}"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nContent-Length: 99999999999999999999\n\n{}"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nContent-Length: 3000000\n\n{}"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nTransfer-Encoding: chunked\n\n2\n{}\n0\n\n"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nTransfer-Encoding: chunked\nContent-Length: 2\n\nffffffffffffffff\n{}\n0\n\n"
seed "POST /api/v1/runs HTTP/1.1\nHost: a\nExpect: 100-continue\nContent-Length: 2\n\n{}"
post SIGN /api/v1/stages "{\"name\":\"ANN\",\"stage\":\"$stage\"}"
post SIGN /api/v1/stages "{\"name\":\"ANN\",\"stage\":\"$stage\",\"run\":\"$run\"}"
post SIGN /api/v1/runs "{\"name\":\"ANN\",\"recording\":\"$run\"}"
post SIGN /api/v1/runs '{"name":"A'"'"'; DROP TABLE runs; --","recording":"x"}'
post SIGN /api/v1/runs '{"name":"\u202eNNA","recording":"evneb-recording 2 rules 1 game 1.1 speed 4\nstage ../../x.stage 0\n"}'
post SIGN /api/v1/runs '{"name":"ANN\u0000","recording":"evneb-recording 2 rules 1 game 1.1 speed 4\nstage x.stage '"$sha"'\n"}'
post SIGN /api/v1/runs '{"name":12e99,"recording":-1}'
post SIGN /api/v1/reports '{"what":"run","id":"1","reason":"odd"}'
post SIGN /api/v1/reports '{"what":"stage","id":"../etc","reason":"\u200b"}'
post SIGN /api/v1/moderation '{"action":"hide","what":"run","id":"1","reason":"reported"}'
post SIGN /api/v1/moderation '{"action":"restore","what":"player","id":"-1","reason":""}'
n=$((n + 1))
printf 'SIGN\nGET /api/v1/reports?limit=5 HTTP/1.1\r\nHost: a\r\n\r\n' > "$out/seed-$n"
