// Plays a stage headless on a script of one line per loop iteration, naming
// the keys held in it: L Left, R Right, U Up, E Esc, Y, N. While the pause
// prompt is up, each further poll of it reads the next line. The replay tool,
// the route finder and the tests all drive stages this way.
#pragma once

#include "stages/runner.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace evneb {

// The headless platform and the services above it back to their start:
// headless::reset(), the game's own data folder, no settings file at all
// (so a test never reads the developer's own) and the default controls.
void resetheadless();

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

// What holds a script's keys: the keyboard, or a gamepad of the usual layout
// (headless::plugpad() with its defaults, plugged in by the caller) on its
// default controls: Left on the d-pad, Right on the left stick, Up on the
// bottom face button, Esc on Back, Y and N on the top and right face
// buttons, Enter on Start.
enum class inputdevice { keyboard, gamepad };

// Runs stage `number` (1 to 4) from its intro, with Enter pressed there, on
// the script; calls `each` for every snapshot and returns them all. Stops
// after the stage ends or when the script runs out. Needs the headless
// platform with its window open; the game state is used as it stands.
std::vector<snapshot> playscript(int number, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each = {},
                                 inputdevice device = inputdevice::keyboard);
// The same on a stage made by the caller.
std::vector<snapshot> playscript(stage& s, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each = {});

// Stage `number` as the campaign plays it: from its intro on the script, and
// after a death, while lives and script lines are left, again from a fresh
// intro on the lines that follow. Frames count from 0 again in each attempt.
std::vector<snapshot> playattempts(int number, const std::vector<std::string>& lines,
                                   const std::function<void(const snapshot&)>& each = {},
                                   inputdevice device = inputdevice::keyboard);

// The whole program, from its title, on a session script: line k names the
// keys held from the start of the k-th rest on (see sessionkeys). `each` is
// called with k and the rest's length at the start of every rest, before the
// keys change, so the screen is what the player sees while the game rests.
// When the script runs out at a rest the player closes the window there.
// Returns the program's exit status; the program starts the headless
// platform itself.
int playsession(const std::vector<std::string>& lines, const std::function<void(int line, int ms)>& each);
// The keys a session line names, separated by spaces: left right up esc
// enter y n f1 f2 f3 and the digits 1 to 9; text after # is a note. Throws
// std::invalid_argument for any other name.
std::vector<int> sessionkeys(const std::string& line);
// The note after # on a session line, trimmed ("" when none).
std::string sessionnote(const std::string& line);

// A short fingerprint of a 16-bit memory bitmap's pixels: 64-bit FNV-1a over each
// pixel's two bytes, row by row, low byte first.
std::uint64_t picturehash(BITMAP* bitmap);
// The fingerprint as 16 hexadecimal digits.
std::string hexhash(std::uint64_t hash);

std::string tojson(const snapshot& s);

// Reads a script: one line per iteration.
std::vector<std::string> readscript(std::istream& in);
// The keys a script line holds, as KEY_ constants.
std::vector<int> keysof(const std::string& line);

// True when every pixel that the font sets for `text` at (x, y) is white on
// the bitmap; with `opaque`, also every other pixel of the text's box is black.
bool showstext(BITMAP* bitmap, int x, int y, const std::string& text, bool opaque = false);

}  // namespace evneb
