// Sound bookkeeping shared by both backends: the sound files and their check,
// loading and freeing, and what mute, the volumes and a change of loop mean.
// The backend's device (sounddevice.h) only plays what it is told.
#include "platform/sound.h"

#include "platform/datafiles.h"
#include "platform/platform.h"
#include "platform/sounddevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

struct soundstate {
    bool started = false;
    bool muted = false;
    int effects = defaultvolume, music = defaultvolume;
    platform::music wanted = music::none;
    bool looping = false;  // the wanted loop sounds on the device
    std::array<SAMPLE*, gamesounds.size()> samples{};
};

soundstate state;

constexpr int slot(effect e) { return static_cast<int>(e); }
constexpr int slot(music m) { return effectcount + static_cast<int>(m) - 1; }

// The library's loudness (0 to 255) for a setting of 0 to 10.
int loudness(int setting) { return setting * 255 / 10; }

// Sample rates the game plays, in Hz.
constexpr std::uint32_t lowestrate = 1000, highestrate = 192000;

// Checks what Allegro's WAV reader would trust: it allocates the sample at
// the size the data chunk announces before reading it, so that size must
// really be in the file; and it reads only plain PCM of 8 or 16 bits.
std::string headerproblem(const std::string& path)
{
    std::uintmax_t size = 0;
    std::string problem = fileproblem(path, size);
    if (!problem.empty()) return problem;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "unreadable";
    unsigned char head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return "not a WAV sound";
    bool format = false, data = false;
    std::uint32_t frame = 0;  // bytes of one frame, as the last format chunk says
    std::uintmax_t at = 12;
    while (at + 8 <= size) {
        unsigned char chunk[24] = {};
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        in.read(reinterpret_cast<char*>(chunk), sizeof chunk);
        std::uint32_t length = little(chunk + 4, 4);
        if (length > size - at - 8) return "truncated";
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return "not a WAV sound";
            if (little(chunk + 8, 2) != 1) return "compressed, which the game does not read";
            std::uint32_t channels = little(chunk + 10, 2), bits = little(chunk + 22, 2);
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return "not a sound the game reads";
            // The library steps through a sample at its rate times 4096 in an
            // int: a rate of 0, a "negative" one or one past that overflows
            // and the mixer never ends the sound, or reads before it.
            std::uint32_t rate = little(chunk + 12, 4);
            if (rate < lowestrate || rate > highestrate) return "its sample rate is not one the game plays";
            frame = channels * bits / 8;
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format || data) return "not a WAV sound";
            if (length == 0) return "holds no sound";
            // The library rounds a part of a frame down (a sample of no
            // frames, which the mixer reads past) or up (its last frame half
            // unwritten), and reads the next chunk from inside this one.
            if (length % frame != 0) return "its sound does not end on a whole frame";
            data = true;
        }
        at += 8 + static_cast<std::uintmax_t>(length);
    }
    if (at < size) return "truncated";  // a chunk header cut short
    if (!data) return format ? "holds no sound" : "not a WAV sound";
    return "";
}

std::string filename(const std::string& path) { return std::filesystem::path(path).filename().string(); }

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

const char* soundfile(effect e) { return gamesounds[slot(e)]; }
const char* soundfile(music m) { return m == music::none ? nullptr : gamesounds[slot(m)]; }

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

std::string soundproblem(const std::string& path)
{
    std::string full = datapath(path);
    std::string problem = headerproblem(full);
    if (!problem.empty()) return problem;
    SAMPLE* sample = load_sample(full.c_str());
    if (!sample) return "unreadable";
    destroy_sample(sample);
    return "";
}

bool startsound(std::string& problem)
{
    if (state.started) return true;
    if (!device::open(problem)) return false;
    for (std::size_t i = 0; i < gamesounds.size(); ++i) {
        std::string full = datapath(gamesounds[i]);
        std::string why = headerproblem(full);
        if (why.empty()) {
            state.samples[i] = load_sample(full.c_str());
            if (!state.samples[i]) why = "unreadable";
        }
        if (!why.empty()) {
            freesamples();
            device::close();
            throw badsound{filename(gamesounds[i]), datafolder(), why};
        }
    }
    // A loop is never the voice the library gives up when it runs short.
    for (int m = 1; m <= musiccount; ++m) state.samples[slot(static_cast<music>(m))]->priority = 255;
    state.started = true;
    startwanted();
    return true;
}

void stopsound()
{
    if (state.started) {
        stoplooping();
        freesamples();
        device::close();
    }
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
