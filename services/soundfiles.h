// The sound files: one WAV file in the data folder for each effect and each
// music loop, checked before the library reads them, and loaded into the
// seam's sound device (see platform.h for playing them).
#pragma once

#include "platform/platform.h"

#include <array>
#include <stdexcept>
#include <string>

namespace services {

// Every sound file the game reads, as the game names it: the effects in the
// order of `effect`, then the loops in the order of `music` (after none).
// clang-format off
constexpr std::array<const char*, platform::effectcount + platform::musiccount> gamesounds = {
    "data/jump.wav",      "data/land.wav",      "data/key.wav",       "data/shield.wav",
    "data/death.wav",     "data/complete.wav",  "data/pause.wav",     "data/resume.wav",
    "data/quit.wav",      "data/tick.wav",      "data/alarm.wav",     "data/choose.wav",
    "data/speed.wav",     "data/leave.wav",     "data/gameover.wav",  "data/fanfare.wav",
    "data/music-menu.wav", "data/music-story.wav", "data/music-warehouse.wav",
    "data/music-cave.wav", "data/music-lowercave.wav", "data/music-safe.wav",
};
// clang-format on

// The file of an effect or a loop ("data/jump.wav"); none has no file (null).
const char* soundfile(platform::effect e);
const char* soundfile(platform::music m);

// Thrown by startsound() when a sound file cannot be loaded: a broken
// installation, treated like a picture that cannot be loaded.
struct badsound : std::runtime_error {
    // what() is the whole message ("sound jump.wav in data: missing").
    badsound(const std::string& file, const std::string& folder, const std::string& reason);
    std::string file;    // e.g. "jump.wav"
    std::string folder;  // the data folder it was looked for in
    std::string reason;  // "missing", "truncated", "not a WAV sound", ...
};

// Why a sound file cannot be used ("" when it can), from its header and
// size: everything the library's reader needs to be true of the file.
std::string soundproblem(const std::string& path);

// Opens the sound device and loads every sound into it. False, with the
// reason, when there is no usable device: the game then plays silently
// (never fatal). Throws badsound when a file cannot be loaded.
bool startsound(std::string& problem);

}  // namespace services
