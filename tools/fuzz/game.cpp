// Fuzz target: a recording played through the whole game, as
// `evneb --verify FILE` plays it, on the headless backend with the game's
// own data. Whatever the file holds, the program must end: with the
// recording refused (status 1), run out, or played to a normal end (status
// 0), every picture freed and the sound stopped. A wait that never reads the
// recording would pass the virtual deadline and is a fault.
#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/soundfiles.h"
#include "world/gamestate.h"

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

fs::path file;
fs::path gamedata = fs::weakly_canonical(fs::path(__FILE__).parent_path() / ".." / ".." / "data");
fs::path data;                  // the game's pictures, and short sounds
int devnull = -1, output = -1;  // and where stdout went

// Far longer, on the virtual clock, than any recording of a fuzzer's length
// can take: every line rests a few seconds at most.
constexpr long long deadline = 7LL * 24 * 60 * 60 * 1000;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "game: %s\n", what.c_str());
    std::abort();
}

void removefiles()
{
    std::error_code error;
    fs::remove(file, error);
    fs::remove_all(data, error);
}

// The game's data with a short good sound for each of its own: a verified
// run plays no sound, only checks the files, and 12.7 MB of sound read in
// every run would take most of its time (under valgrind, minutes).
void makedata()
{
    // clang-format off
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0,
                                 2, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0xf0, 0xff};
    // clang-format on
    fs::create_directories(data);
    for (const fs::directory_entry& entry : fs::directory_iterator(gamedata)) {
        fs::path to = data / entry.path().filename();
        if (entry.path().extension() == ".wav")
            std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof wav);
        else
            fs::create_symlink(entry.path(), to);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!fs::is_regular_file(gamedata / "menu.bmp")) fail("no game data in " + gamedata.string());
    std::string scratch = fs::temp_directory_path() / ("evneb-fuzz-game-" + std::to_string(::getpid()));
    file = scratch + ".rec";
    data = scratch;
    std::atexit(removefiles);
    makedata();
    devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    output = dup(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    // As the tests start the game.
    headless::reset();
    services::setdatafolder(data.string());
    headless::setdeadline(deadline);
    evneb::hero::life = 5;
    evneb::hero::timebonus = 0;
    evneb::hero::level = 0;
    evneb::delay = 60;
    // The program prints what the recording did; here it goes nowhere.
    std::fflush(stdout);
    dup2(devnull, 1);
    int status = -1;
    try {
        status = evneb::runprogram({"--verify", file.string()});
    } catch (const headless::outofscript&) {
        fail("the game waited past the deadline without reading the recording");
    }
    std::fflush(stdout);
    dup2(output, 1);
    if (status != 0 && status != 1) fail("the program ended with status " + std::to_string(status));
    if (services::livepictures() != 0) fail("a picture was not freed");
    if (platform::soundstarted()) fail("the sound was not stopped");
    if (services::replaying()) fail("the recording is still being played");
    services::resetjournal();
    return 0;
}
