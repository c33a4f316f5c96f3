// What `evneb --verify` tells of a recording played through: the lines a
// person reads, and one JSON object a program reads (--json), from what the
// journal kept as the recording played (services/journal.h).
//
//   {"verified":true,"recording":"campaign","outcome":"won","score":1631,
//    "frames":373,"deaths":0,
//    "attempts":[{"stage":1,"end":"completion","frames":47},...],
//    "stages":[{"stage":1,"file":"stage1.stage","hash":"…"},...],
//    "rules":1,"game":"1.1","speed":4,"quickretry":false,"verifier":"1.1"}
//
// "recording" is "campaign" (from the main menu) or "stage" (one stage from
// its intro). "outcome" is how the recording ends: a campaign's "won",
// "lost" or "quit" (with its "score" when won, null otherwise), or, for a
// recording of one stage that ends at an attempt's end, that end:
// "completion", "death" or "quit". "frames" counts every frame of every
// attempt, "deaths" the attempts that ended in a death. A refused recording
// gives "verified":false with the "line" at fault (0: the whole file) and
// the "reason", and what was played up to there.
#pragma once

#include "services/journal.h"

#include <string>
#include <vector>

namespace services {

// A stage file a recording played: its place in the campaign, its own name
// and its content hash.
struct stageplayed {
    int stage = 0;
    std::string file, hash;
};

// The lines --verify prints: each attempt's end and each campaign's result,
// in the order they happened ("stage 1: completion after 47 frames", "score 1631").
std::string verifiedlines(const playedrecording& played);

// The JSON object of --verify --json, on one line; `refused` is null for a
// recording that verified.
std::string verdictjson(const playedrecording& played, const std::vector<stageplayed>& stages,
                        const badrecording* refused);

}  // namespace services
