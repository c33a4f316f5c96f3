// What mute, the volumes and a change of loop mean, shared by both backends.
// The backend's device (sounddevice.h) only plays what it is told.
#include "platform/platform.h"
#include "platform/sounddevice.h"

#include <algorithm>

namespace platform {

namespace {

struct soundstate {
    bool open = false;     // the device is open
    bool started = false;  // and plays the samples
    bool muted = false;
    int effects = defaultvolume, music = defaultvolume;
    platform::music wanted = music::none;
    bool looping = false;  // the wanted loop sounds on the device
    soundset samples{};
};

soundstate state;

constexpr int slot(effect e) { return static_cast<int>(e); }
constexpr int slot(music m) { return effectcount + static_cast<int>(m) - 1; }

// The library's loudness (0 to 255) for a setting of 0 to 10.
int loudness(int setting) { return setting * 255 / 10; }

void freesamples()
{
    for (SAMPLE*& sample : state.samples) {
        if (sample) destroy_sample(sample);
        sample = nullptr;
    }
}

void startwanted()
{
    if (!state.started || state.muted || state.wanted == music::none) return;
    device::startloop(state.wanted, state.samples[slot(state.wanted)], loudness(state.music));
    state.looping = true;
}

void stoplooping()
{
    if (state.looping) device::stoploop(state.samples[slot(state.wanted)]);
    state.looping = false;
}

}  // namespace

const char* soundname(effect e)
{
    const char* const names[effectcount] = {"jump",  "land",   "key",      "shield", "death", "complete",
                                            "pause", "resume", "quit",     "tick",   "alarm", "choose",
                                            "speed", "leave",  "gameover", "fanfare"};
    return names[slot(e)];
}

const char* soundname(music m)
{
    const char* const names[musiccount + 1] = {"none", "menu", "story", "warehouse", "cave", "lowercave", "safe"};
    return names[static_cast<int>(m)];
}

bool opensound(std::string& problem)
{
    if (!state.open) state.open = device::open(problem);
    return state.open;
}

void usesounds(const soundset& samples)
{
    state.samples = samples;
    // A loop is never the voice the library gives up when it runs short.
    for (int m = 1; m <= musiccount; ++m) state.samples[slot(static_cast<music>(m))]->priority = 255;
    state.started = true;
    startwanted();
}

void stopsound()
{
    if (state.started) stoplooping();
    freesamples();
    if (state.open) device::close();
    state.open = false;
    state.started = false;
    state.looping = false;
    state.wanted = music::none;
}

bool soundstarted() { return state.started; }

void play(effect e)
{
    if (!state.started || state.muted || state.effects == 0) return;
    device::playeffect(e, state.samples[slot(e)], loudness(state.effects));
}

void playmusic(music m)
{
    if (m == state.wanted) return;
    stoplooping();
    state.wanted = m;
    startwanted();
}

music currentmusic() { return state.wanted; }

void setmuted(bool on)
{
    if (on == state.muted) return;
    state.muted = on;
    if (on) {
        stoplooping();
        if (state.started) device::stopeffects(state.samples.data(), effectcount);
    } else {
        startwanted();
    }
}

bool muted() { return state.muted; }

void setvolumes(int effects, int music)
{
    state.effects = std::clamp(effects, 0, 10);
    int loop = std::clamp(music, 0, 10);
    if (loop == state.music) return;
    state.music = loop;
    if (state.looping) device::setloopvolume(state.samples[slot(state.wanted)], loudness(loop));
}

int effectsvolume() { return state.effects; }
int musicvolume() { return state.music; }

}  // namespace platform
