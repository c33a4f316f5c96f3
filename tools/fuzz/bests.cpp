// Fuzz target: the runner's bests, bests.txt. The input is the file; it is
// read as the game reads it (loadbests, under the lock), then a practice
// best and a campaign are noted (notepractice, notecampaign: read, change
// and write under the lock). The reader's promises are checked: a file it
// takes is given back line for line and left as it was, with no warning;
// one it refuses is renamed aside unchanged with exactly one warning naming
// it, and new bests start; the file written reads back, with the practice
// best no slower than the one noted.
#include "services/bests.h"
#include "platform/headless.h"
#include "services/playerfolder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path folder;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bests: check says %s\n", what.c_str());
    std::abort();
}

std::string readfile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void removefolder()
{
    std::error_code error;
    fs::remove_all(folder, error);
}

// Whether the text is of a later format than the game reads ("evneb-bests 2"):
// a newer game's file, which the game leaves as it is.
bool newer(const std::string& text)
{
    std::istringstream first(text.substr(0, text.find('\n')));
    std::string header, version, more;
    if (!(first >> header >> version) || (first >> more) || header != "evneb-bests") return false;
    if (version.empty() || !std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return version.size() > 9 || std::stol(version) > 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fs::temp_directory_path() / ("evneb-fuzz-bests-" + std::to_string(::getpid()));
    std::atexit(removefolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    removefolder();
    fs::create_directories(folder);
    const fs::path file = folder / "bests.txt";
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    headless::reset();
    services::setplayerfolder(folder.string());

    services::bests parsed;
    std::string problem;
    const bool good = services::readbests(text, parsed, problem);
    const services::bests loaded = services::loadbests();
    if (newer(text)) {
        // A newer game's bests: named once, left as they are, never written over.
        if (headless::warnings().size() != 1 || headless::warnings()[0].find("newer EV & NEB") == std::string::npos)
            fail("a newer game's bests not named once as such");
        if (!loaded.stages.empty() || !loaded.campaign.empty()) fail("a newer game's bests gave bests");
        if (services::notepractice("2", 1, "") || services::notecampaign({1, 1, 1, 1}))
            fail("a best was noted over a newer game's bests");
        if (readfile(file) != text) fail("a newer game's bests changed");
        return 0;
    }
    if (good) {
        if (!headless::warnings().empty()) fail("a warning about good bests");
        if (readfile(file) != text) fail("reading changed good bests");
        if (services::writebests(loaded) != services::writebests(parsed)) fail("the bests read are not those parsed");
        services::bests again;
        if (!services::readbests(services::writebests(loaded), again, problem) ||
            services::writebests(again) != services::writebests(loaded))
            fail("bests written do not read back: " + problem);
    } else {
        if (problem.empty()) fail("bests refused without a reason");
        if (headless::warnings().size() != 1) fail("damaged bests gave other than one warning");
        if (fs::exists(file)) fail("damaged bests were not put aside");
        bool kept = false;
        for (const fs::directory_entry& f : fs::directory_iterator(folder))
            if (f.path().filename().string().rfind("bests.txt.damaged-", 0) == 0)
                kept =
                    readfile(f.path()) == text && headless::warnings()[0].find(f.path().string()) != std::string::npos;
        if (!kept) fail("the damaged bests were not kept as they were, or not named");
        if (!loaded.stages.empty() || !loaded.campaign.empty()) fail("damaged bests gave bests");
    }

    const int frames = static_cast<int>(size % 500) + 1;
    services::notepractice("2", frames, "evneb-recording 1 game 1.1 speed 4\n");
    services::notecampaign({frames, frames, frames, frames});
    const services::bests after = services::loadbests();
    if (!headless::warnings().empty() && good) fail("a warning while noting bests");
    const services::stagebest* best = after.find("2");
    if (!best || best->frames > frames) fail("the practice best noted is not kept");
    if (after.campaign.size() != 4) fail("the campaign noted is not kept");
    return 0;
}
