// Par files: the route finder's answer for a stage file, kept beside it (the
// par of NAME.stage in NAME.par) and keyed by the stage's play hash
// (services::playhash, the SHA-256 of what decides its play), so that a stage
// whose play has changed is never shown an old par, and one given a new title
// or pictures keeps its own. Par files of earlier builds name the SHA-256 or
// the 16-digit FNV-1a of the stage file's bytes (services/datafiles.h).
//
//   # The par of tower.stage, kept by the route finder.
//   evneb-par 1
//   hash         5d0c6ea1e0fd8e2f0c3b1a7d9a4c5e6f2b8d7c1e0a9f3b4c5d6e7f8091a2b3c4
//   par          112
//   route        R R R R RU R R R R - - - L L LU L
//   route        ...
//
// `par` is the fewest frames that win the stage, or `cannot` when it cannot
// be won. The `route` lines, when there are any, give a line that wins in
// those frames, the keys of each frame as a recording's frame line has them
// ("-" for none), sixteen frames to a line: practice draws it as a ghost.
//
// A par file is written whole beside the old one and renamed over it; one
// that cannot be read is left as it is. Two copies of the game that keep a
// par at once each write a file of their own and rename it into place, so
// the file is whole either way.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace services {

// Thrown when a par file cannot be read.
struct badparfile : std::runtime_error {
    // what() is the whole message ("par file a.par, line 2: ...").
    badparfile(const std::string& file, int line, const std::string& what);
    std::string file;
    int line = 0;  // 0 when it is about the whole file
    std::string what;
};

struct stagepar {
    std::string hash;  // the play hash of the stage it is for (or an earlier build's hash of the file's bytes)
    bool winnable = false;
    int frames = 0;  // the fewest frames that win the stage, when it is winnable
    // A line that wins in `frames`, as frame lines ("frame RU", "frame -");
    // empty when none is kept.
    std::vector<std::string> route;
};

// The most frames a par may say.
constexpr int mostparframes = 1000000;
// The longest route a par file keeps; a longer win is kept without its route.
constexpr int longestroute = 20000;

// Where the par of the stage file at `stagepath` is kept: beside it, NAME.par
// for NAME.stage (".par" added to any other name).
std::string parpath(const std::string& stagepath);

// Reads a par file's text; `name` names it in messages. Throws badparfile.
stagepar readparfile(const std::string& text, const std::string& name);
// The text of a par file, with a comment naming the stage file it is for.
std::string writeparfile(const stagepar& par, const std::string& stagename);

// Reads the par file at `path` into `par` (services::readnamed: a regular
// file, never through a link). False when it cannot: with `problem` empty
// when there is no file there, else why it cannot be read.
bool loadparfile(const std::string& path, stagepar& par, std::string& problem);

// Keeps `par` in the file at `path`, for the stage file named `stagename`,
// unless a file is there that cannot be read as a par file: that one is left
// as it is. False, with why in `problem`, when the par is not kept.
bool keepparfile(const std::string& path, const stagepar& par, const std::string& stagename, std::string& problem);

}  // namespace services
