// What the board checks in an upload before it keeps it: the player's name,
// a stage file (the game's own reader, and only the game's pictures), the
// stage a recording names, and free text (a report's reason).
#pragma once

#include "services/recordingformat.h"
#include "services/stagefiles.h"

#include <string>

namespace board {

// The largest stage file and recording the board takes: a stage file as the
// game reads one.
constexpr std::size_t largeststage = services::largeststagefile;
constexpr std::size_t largestrecording = services::largestsharedrun;
// The largest body of a request: a recording's bytes as a JSON string, with room.
constexpr std::size_t largestbody = 2 * largestrecording + (64 << 10);

// A name the high-score table can show: 1 to 12 letters, digits and spaces,
// not starting or ending with a space. "" when it is good, else why not.
std::string nameproblem(const std::string& name);

// A line of free text (a reason): valid UTF-8 of at most `most` bytes, with
// no control characters and none that are invisible or turn the direction of
// the text (zero-width spaces and joiners, direction marks and overrides, the
// soft hyphen, the byte-order mark). "" when it is good, else why not.
std::string textproblem(const std::string& text, std::size_t most);

// A stage file as the board takes it: the game's reader accepts it and it
// names only the game's own pictures (its music the reader checks).
struct stagecheck {
    std::string problem;  // "" when it is good
    std::string title;
};
stagecheck checkstage(const std::string& bytes);

// The stage a recording says it plays, from its `stage NAME HASH` line:
// the hash when it is a SHA-256 (64 hexadecimal digits, lower-cased), "" when
// the recording names none (a campaign, or a stage of the campaign).
// `problem` says why a stage line is not one the board can follow (an old
// recording that names its stage by a path and a 16-digit hash).
std::string recordedstage(const std::string& recording, std::string& problem);

}  // namespace board
