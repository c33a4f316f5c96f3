// Controls of the headless sound device: it records, on the virtual clock,
// everything a player would hear, and can stand for a machine without sound.
#pragma once

#include <string>
#include <vector>

namespace headless {

// One thing the device was told to do at virtual time `time`:
//   "effect NAME"  an effect starts (NAME as platform::soundname gives it)
//   "music NAME"   a loop starts from its beginning and repeats
//   "music off"    the loop stops
//   "music volume" the loop's loudness changes
// with the library's loudness, 0 to 255 ("music off": 0).
struct soundcall {
    long long time;
    std::string what;
    int volume;
};

// Everything since reset(), in order.
const std::vector<soundcall>& soundcalls();

// The next startsound() finds no device and gives `problem` as the reason.
void nosounddevice(const std::string& problem);

// Stops and frees the sound, forgets the calls, unmutes, sets the default
// volumes and brings the device back. Called by reset().
void resetsound();

}  // namespace headless
