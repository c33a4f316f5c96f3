// A stage's state at one moment, after its intro or after one iteration of
// its frame loop, and that state as one line of JSON: what `evneb --verify
// --trace` writes for every frame, and what the replay tool, the tests and
// viewers outside the game compare frame by frame.
//
//   {"frame":3,"hero":{"x":60,"y":330,"jumping":0,"jumpcount":0,"jump":0,
//    "keypicked":false,"moved":1},"enemies":[[400,280]],"lasers":[12],
//    "spikes":[],"drawn":{"beams":[true],"spikes":[],"key":true,
//    "shield":false},"life":5,"level":1,"timebonus":1997,"end":null}
#pragma once

#include "stages/stage.h"

#include <string>
#include <utility>
#include <vector>

namespace evneb {

struct herostate {
    int x, y, jumping, jumpcount, jump;
    bool keypicked;
    int moved;
};

// The state after the intro (frame 0) or after one loop iteration.
struct snapshot {
    int frame = 0;
    herostate player{};
    std::vector<std::pair<int, int>> enemies;  // every patroller and chaser, in creation order
    std::vector<int> lasers, spikes;           // cycle phases, in creation order
    framereport drawn;
    int distance = 0;  // the backup distance this frame showed
    int life = 0, level = 0, timebonus = 0;
    ending end = ending::none;
};

// The stage's state as a watcher of the runner sees it (stages/runner.h).
snapshot snapshotof(const stage& s, const stagewatch& w);

std::string tojson(const snapshot& s);

}  // namespace evneb
