// The sound part of the platform seam: effects for the events of play and a
// music loop per screen, read from WAV files in the data folder. Both
// backends share this interface; the window plays through Allegro's digital
// sound, the headless backend records what would be heard.
//
// Sound never changes timing: no call here rests, waits for a sample to end
// or reads a key, and each returns at once.
#pragma once

#include <array>
#include <string>

namespace platform {

// clang-format off
enum class effect {
    jump, land, key, shield, death, complete, pause, resume, quit, tick, alarm,  // in a stage
    choose, speed, leave, gameover, fanfare,                                   // outside stages
};
// clang-format on
constexpr int effectcount = 16;

enum class music { none, menu, story, warehouse, cave, lowercave, safe };
constexpr int musiccount = 6;  // the loops, without none

// Every sound file the game reads, as the game names it: the effects in the
// order of `effect`, then the loops in the order of `music` (after none).
// clang-format off
constexpr std::array<const char*, effectcount + musiccount> gamesounds = {
    "data/jump.wav",      "data/land.wav",      "data/key.wav",       "data/shield.wav",
    "data/death.wav",     "data/complete.wav",  "data/pause.wav",     "data/resume.wav",
    "data/quit.wav",      "data/tick.wav",      "data/alarm.wav",     "data/choose.wav",
    "data/speed.wav",     "data/leave.wav",     "data/gameover.wav",  "data/fanfare.wav",
    "data/music-menu.wav", "data/music-story.wav", "data/music-warehouse.wav",
    "data/music-cave.wav", "data/music-lowercave.wav", "data/music-safe.wav",
};
// clang-format on

// The file of an effect or a loop ("data/jump.wav"); none has no file (null).
const char* soundfile(effect e);
const char* soundfile(music m);
// Short names for messages and records: "jump", "menu", "none".
const char* soundname(effect e);
const char* soundname(music m);

// Thrown by startsound() when a sound file cannot be loaded: a broken
// installation, treated like a picture that cannot be loaded.
struct badsound {
    std::string file;    // e.g. "jump.wav"
    std::string folder;  // the data folder it was looked for in
    std::string reason;  // "missing", "truncated", "not a WAV sound", ...
};

// Why a sound file cannot be used ("" when it can); checks the file itself
// and that the library can read it.
std::string soundproblem(const std::string& path);

// Opens the sound device and loads every sound. False, with the reason, when
// there is no usable device: the game then plays silently (never fatal).
// Throws badsound when a file cannot be loaded.
bool startsound(std::string& problem);
// Stops everything, frees every sound and closes the device; safe to call at any time.
void stopsound();
// True between a successful startsound() and stopsound().
bool soundstarted();

// Plays an effect once, over whatever plays; nothing while muted or at volume 0.
void play(effect e);
// Sets the music loop: a different loop starts from its beginning and
// repeats; the loop already set goes on untouched; none stops the music.
void playmusic(music m);
// The loop last set with playmusic() (none at first).
music currentmusic();

// Muted, nothing is heard: the loop stops, and starts again from its
// beginning when sound is unmuted.
void setmuted(bool on);
bool muted();

// Loudness of the effects and of the music, 0 (silent) to 10 (full); values
// outside are clamped. A loop that plays takes its new loudness at once.
constexpr int defaultvolume = 10;
void setvolumes(int effects, int music);
int effectsvolume();
int musicvolume();

}  // namespace platform
