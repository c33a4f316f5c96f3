// Plays a stage, or the whole program, headless on a script: what the player
// pressed, in the lines of a recording (services/recordingformat.h). The
// replay tool, the route finder, the demo, the soak and the tests all drive
// the game this way.
#pragma once

#include "stages/runner.h"
#include "stages/snapshot.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace evneb {

// The headless platform and the services above it back to their start:
// headless::reset(), the game's own data folder, no settings file and no
// player's folder at all (so a test never reads or writes the developer's
// own: no runs, no high-score table), no verifier, and the default controls.
void resetheadless();

// A script: the lines of a recording. Its first line, the recording's
// header, may be left out (the game then starts at speed 4).
using script = std::vector<std::string>;

// Reads a script: one line per line of the stream.
script readscript(std::istream& in);
// The whole text of a recording of the script.
std::string recordingtext(const script& lines);
// The keys of each of the script's frame lines, in order (KEY_LEFT, KEY_RIGHT,
// KEY_UP, KEY_ESC): what a player holds frame by frame.
std::vector<std::vector<int>> framekeys(const script& lines);

// How a script's keys reach the game.
enum class inputdevice {
    // Played back by the journal, as `evneb --verify` plays a recording: the
    // game reads the lines, and no key is ever down.
    recording,
    // Held on the headless keyboard, line by line, and read live: the intro's
    // Enter, then each frame line's keys from the top of its iteration, and a
    // pause line's from the prompt's second poll.
    keyboard,
    // The same on a gamepad of the usual layout (headless::plugpad() with its
    // defaults, plugged in by the caller) on its default controls: Left on
    // the d-pad, Right on the left stick, Up on the bottom face button, Esc
    // on Back, Y and N on the top and right face buttons, Enter on Start.
    gamepad,
};

// Runs stage `number` (1 to 4) from its intro on the script: the intro's
// "enter introN" line (left out, Enter is pressed at once), then a frame line
// per iteration and a pause line for each answer at the pause prompt. Calls
// `each` for every snapshot and returns them all. Stops after the stage ends or when the
// script runs out. Needs the headless platform with its window open; the
// game state is used as it stands.
std::vector<snapshot> playscript(int number, const script& lines, const std::function<void(const snapshot&)>& each = {},
                                 inputdevice device = inputdevice::recording);
// The same on a stage made by the caller.
std::vector<snapshot> playscript(stage& s, const script& lines, const std::function<void(const snapshot&)>& each = {},
                                 inputdevice device = inputdevice::recording);

// Stage `number` as the campaign plays it: from its intro on the script, and
// after a death, while lives and script lines are left, again from a fresh
// intro on the lines that follow. Frames count from 0 again in each attempt.
std::vector<snapshot> playattempts(int number, const script& lines,
                                   const std::function<void(const snapshot&)>& each = {},
                                   inputdevice device = inputdevice::recording);
// The same for the stage in a stage file (`evneb --stage FILE`): each
// attempt builds it afresh from the file, read once, with its pictures
// looked for beside the file first. Throws services::badstagefile.
std::vector<snapshot> playattempts(const std::string& stagefile, const script& lines,
                                   const std::function<void(const snapshot&)>& each = {});

// The whole program, from its title, on the script, played back by the
// journal at once: each line as soon as the game reads, so the virtual clock
// moves only with the game's rests. `each` is called at the start of every
// rest with its number (from 1), its length and the note standing there in
// the script, so the screen is what the player sees while the game rests.
// `args` is the command line. Returns the program's exit status; the
// program starts the headless platform itself.
int playsession(const script& lines, const std::function<void(int rest, int ms, const std::string& note)>& each = {},
                const std::vector<std::string>& args = {});

// The same, paced as a replay in the window is: each decision once its
// "+ms" have passed since the line before on the virtual clock, polling the
// keys as the player's own reads would. As after any replay in the window,
// the player plays on where the script ends; here the player holds Esc from
// then on, which ends the program from the menu, so a paced script ends there.
int playpaced(const script& lines, const std::vector<std::string>& args = {});

// Runs a part of the game that reads the player's keys (a screen, a
// campaign) on the script, played back at once as playsession plays the
// whole program. Throws std::runtime_error when the part reads past the end
// of the script, when a line does not fit what the part reads, or when a
// line is left unread.
void playpart(const script& lines, const std::function<void()>& part);

// A short fingerprint of a 16-bit memory bitmap's pixels: 64-bit FNV-1a over each
// pixel's two bytes, row by row, low byte first.
std::uint64_t picturehash(BITMAP* bitmap);
// The fingerprint as 16 hexadecimal digits.
std::string hexhash(std::uint64_t hash);

// True when every pixel that the font sets for `text` at (x, y) is white
// (or `colour`, when it is given) on the bitmap; with `opaque`, also every
// other pixel of the text's box is black.
bool showstext(BITMAP* bitmap, int x, int y, const std::string& text, bool opaque = false, int colour = -1);

}  // namespace evneb
