// Plays a stage headless on a script of one line per loop iteration, naming
// the keys held in it: L Left, R Right, U Up, E Esc, Y, N. While the pause
// prompt is up, each further poll of it reads the next line. The replay tool,
// the route finder and the tests all drive stages this way.
#pragma once

#include "stages/runner.h"

#include <functional>
#include <string>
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
    int distance = 0;                          // the backup distance this frame showed
    int life = 0, level = 0, timebonus = 0;
    ending end = ending::none;
};

// Runs stage `number` (1 to 4) from its intro, with Enter pressed there, on
// the script; calls `each` for every snapshot and returns them all. Stops
// after the stage ends or when the script runs out. Needs the headless
// platform with its window open; the game state is used as it stands.
std::vector<snapshot> playscript(int number, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each = {});
// The same on a stage made by the caller.
std::vector<snapshot> playscript(stage& s, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each = {});

std::string tojson(const snapshot& s);
const char* endingname(ending e);

// Reads a script: one line per iteration.
std::vector<std::string> readscript(std::istream& in);
// The keys a script line holds, as KEY_ constants.
std::vector<int> keysof(const std::string& line);

// True when every pixel that the font sets for `text` at (x, y) is white on
// the bitmap; with `opaque`, also every other pixel of the text's box is black.
bool showstext(BITMAP* bitmap, int x, int y, const std::string& text, bool opaque = false);

}  // namespace evneb
