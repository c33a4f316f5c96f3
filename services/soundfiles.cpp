// The sound files: their names, the checks made before the library reads
// them, and loading them into the seam's device.
#include "services/soundfiles.h"

#include "platform/platform.h"
#include "services/datafiles.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace services {

badsound::badsound(const std::string& file, const std::string& folder, const std::string& reason)
    : std::runtime_error("sound " + file + " in " + folder + ": " + reason), file(file), folder(folder), reason(reason)
{}

namespace {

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

}  // namespace

const char* soundfile(platform::effect e) { return gamesounds[static_cast<int>(e)]; }

const char* soundfile(platform::music m)
{
    if (m == platform::music::none) return nullptr;
    return gamesounds[platform::effectcount + static_cast<int>(m) - 1];
}

// The header names every fault the library's reader trips on, so the check
// at start-up reads only that: the samples themselves are read once, when the
// sound starts (12 MB of music, read twice before, was most of the start-up).
std::string soundproblem(const std::string& path) { return headerproblem(datapath(path)); }

bool startsound(std::string& problem)
{
    if (platform::soundstarted()) return true;
    if (!platform::opensound(problem)) return false;
    platform::soundset samples{};
    for (std::size_t i = 0; i < gamesounds.size(); ++i) {
        std::string full = datapath(gamesounds[i]);
        std::string why = headerproblem(full);
        if (why.empty()) {
            samples[i] = load_sample(full.c_str());
            if (!samples[i]) why = "unreadable";
        }
        if (!why.empty()) {
            for (SAMPLE* loaded : samples)
                if (loaded) destroy_sample(loaded);
            platform::stopsound();
            throw badsound{filename(gamesounds[i]), datafolder(), why};
        }
    }
    platform::usesounds(samples);
    return true;
}

}  // namespace services
