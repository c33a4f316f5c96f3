// Fuzz target: a sound file as the game reads it. The input becomes the first
// sound the game loads (jump.wav) in a scratch data folder whose other
// sounds are tiny good ones, then goes through the start-up check
// (soundproblem), the loading of every sound (startsound, on the headless
// device) and, when the check passes it, the library's loader once more so
// that the sample itself can be looked at as the mixer would read it.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "services/soundfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path folder;
const char* const fuzzed = "data/jump.wav";  // the first of services::gamesounds
int devnull = -1;

// The library's reader is not instrumented: these counters, which libFuzzer
// treats as coverage, mark the format an input announces (channels, bits, the
// data's length in whole frames or not) and the outcome.
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t formats[3][3][3][3];

std::uint32_t little(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

void mark(const std::uint8_t* data, std::size_t size, const std::string& problem)
{
    if (size < 44) return;
    std::uint32_t channels = little(data + 22, 2), bits = little(data + 34, 2), length = little(data + 40, 4);
    int c = channels == 1 ? 0 : channels == 2 ? 1 : 2;
    int b = bits == 8 ? 0 : bits == 16 ? 1 : 2;
    std::uint32_t frame = (c == 1 ? 2 : 1) * (b == 1 ? 2 : 1);
    int whole = length == 0 ? 0 : length % frame == 0 ? 1 : 2;
    int outcome = problem.empty() ? 0 : problem == "unreadable" ? 1 : 2;
    formats[c][b][whole][outcome]++;
}

// A good sound of four 16-bit frames, for every file but the fuzzed one.
void writetiny(const fs::path& file)
{
    const unsigned char wav[] = {'R', 'I', 'F',  'F',  44, 0, 0, 0,    'W', 'A', 'V', 'E',  'f',
                                 'm', 't', ' ',  16,   0,  0, 0, 1,    0,   1,   0,   0x22, 0x56,
                                 0,   0,   0x44, 0xac, 0,  0, 2, 0,    16,  0,   'd', 'a',  't',
                                 'a', 8,   0,    0,    0,  0, 0, 0x10, 0,   0,   0,   0xf0, 0xff};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
}

void removefolder()
{
    std::error_code error;
    fs::remove_all(folder, error);
}

fs::path scratchfolder() { return fs::temp_directory_path() / ("evneb-fuzz-sounds-" + std::to_string(::getpid())); }

// What the mixer reads of an accepted sample: every byte of its data, and a
// rate and a length it can step through.
void lookat(const std::string& path)
{
    SAMPLE* sample = load_sample(path.c_str());
    if (!sample) {
        std::fprintf(stderr, "the check passes %s, the library cannot load it\n", path.c_str());
        std::abort();
    }
    // The library marks stereo with its TRUE, -1.
    if ((sample->bits != 8 && sample->bits != 16) || sample->freq <= 0 || sample->freq > (1 << 19) ||
        sample->len == 0 || !sample->data) {
        std::fprintf(stderr, "the check passes a sample the mixer cannot play: %d bits, stereo %d, %d Hz, %lu frames\n",
                     sample->bits, sample->stereo, sample->freq, sample->len);
        std::abort();
    }
    std::size_t bytes = sample->len * (sample->bits / 8) * (sample->stereo ? 2 : 1);
    // Handed to the system as a sound card would be; valgrind checks that
    // every byte was written by the loader.
    if (write(devnull, sample->data, bytes) != static_cast<ssize_t>(bytes)) std::abort();
    destroy_sample(sample);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    headless::reset();
    std::string problem;
    if (!platform::startlibrary(problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::exit(1);
    }
    folder = scratchfolder();
    fs::create_directories(folder);
    std::atexit(removefolder);
    for (const char* sound : services::gamesounds) writetiny(folder / fs::path(sound).filename());
    devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fs::path file = folder / fs::path(fuzzed).filename();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    headless::reset();
    services::setdatafolder(folder.string());
    std::string problem = services::soundproblem(fuzzed);
    std::string loaderproblem, nodevice;
    try {
        if (!services::startsound(nodevice)) std::abort();  // the headless device is always there
        platform::play(platform::effect::jump);
        platform::playmusic(platform::music::safe);
    } catch (const services::badsound& bad) {
        loaderproblem = bad.reason;
        if (bad.file != file.filename().string() || platform::soundstarted()) std::abort();
    }
    platform::stopsound();
    // The start-up check promises what the loading will do.
    if (problem != loaderproblem) {
        std::fprintf(stderr, "the check says \"%s\", the loading \"%s\"\n", problem.c_str(), loaderproblem.c_str());
        std::abort();
    }
    if (problem.empty()) lookat(file.string());
    mark(data, size, problem);
    return 0;
}
