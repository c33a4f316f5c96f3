// Fuzz target: a picture file as the game reads it. The input becomes a
// picture in a scratch data folder, then goes through the start-up check
// (pictureproblem) and the loader the game draws from (loadpicture: the
// header check, then load_bmp with the default palette).
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path folder;

// The library is not instrumented, so coverage alone cannot tell its readers
// apart: every BMP flavour takes the same path through the check. These
// counters, which libFuzzer treats as coverage, mark which of the library's
// readers an input reaches (header, depth, compression, bit masks) with which
// outcome and, for pictures that load, the row padding and the length of the
// palette the library reads.
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t flavours[3][7][5][4][3];
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t paddings[7][32];
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t palettes[7][13];

std::uint32_t little(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

int indexof(std::uint32_t value, std::initializer_list<std::uint32_t> known)
{
    int i = 0;
    for (std::uint32_t k : known) {
        if (value == k) return i;
        ++i;
    }
    return i;  // one past the known values: anything else
}

void mark(const std::uint8_t* data, std::size_t size, const std::string& problem)
{
    if (size < 26) return;
    std::uint32_t info = little(data + 14, 4);
    bool os2 = info == 12;
    if (!os2 && size < 54) return;
    int header = indexof(info, {12, 40});
    std::uint32_t width = os2 ? little(data + 18, 2) : little(data + 18, 4);
    std::uint32_t bits = os2 ? little(data + 24, 2) : little(data + 28, 2);
    std::uint32_t compression = os2 ? 0 : little(data + 30, 4);
    int masks = compression == 3 && size >= 66 ? indexof(little(data + 54, 4), {0x7c00, 0xf800, 0xff0000}) : 3;
    int outcome = problem.empty() ? 0 : problem == "unreadable" ? 1 : 2;
    int depth = indexof(bits, {1, 4, 8, 16, 24, 32});
    flavours[header][depth][indexof(compression, {0, 1, 2, 3})][masks][outcome]++;
    if (outcome != 0) return;
    paddings[depth][width % 32]++;
    // Between the headers and the offset field: bytes the library reads as colours.
    long long between = static_cast<long long>(little(data + 10, 4)) - 14 - info;
    int magnitude = 0;
    while (between > 0 && magnitude < 12) {
        between >>= 1;
        ++magnitude;
    }
    palettes[depth][magnitude]++;
}

void removefolder()
{
    std::error_code error;
    fs::remove_all(folder, error);
}

// In TMPDIR, which fuzz.sh points at memory: every input is written once.
fs::path scratchfolder() { return fs::temp_directory_path() / ("evneb-fuzz-pictures-" + std::to_string(::getpid())); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the headless backend starts the library: no system driver, 16-bit colour.
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0) {
        std::fprintf(stderr, "the Allegro library could not start: %s\n", allegro_error);
        std::exit(1);
    }
    set_color_depth(16);
    folder = scratchfolder();
    fs::create_directories(folder);
    std::atexit(removefolder);
    services::setdatafolder(folder.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(folder / "fuzz.bmp", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string problem = services::pictureproblem("data/fuzz.bmp");
    std::string loaderproblem;
    try {
        BITMAP* picture = services::loadpicture("data/fuzz.bmp");
        // The game draws every picture onto its 16-bit screen.
        if (bitmap_color_depth(picture) != 16 || picture->w <= 0 || picture->h <= 0) std::abort();
        services::freepicture(picture);
    } catch (const services::badpicture& bad) {
        loaderproblem = bad.reason;
    }
    // The start-up check promises what the loader will do.
    if (problem != loaderproblem) {
        std::fprintf(stderr, "the check says \"%s\", the loader \"%s\"\n", problem.c_str(), loaderproblem.c_str());
        std::abort();
    }
    mark(data, size, problem);
    return 0;
}
