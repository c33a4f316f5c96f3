// Fuzz target: the high-score table, scores.txt. The input is the file; it is
// read as the game reads it (loadscores, under the lock), then one score is
// added (addscore, read, insert and write under the lock). The reader's
// promises are checked: a table it takes is given back entry for entry and
// left as it was, with no warning; one it refuses is renamed aside
// unchanged with exactly one warning naming it, and a new table starts; a
// table written reads back, best first, at most ten entries, with the new
// score in the place placefor gave it.
#include "services/scores.h"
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
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path folder;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "scores: check says %s\n", what.c_str());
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

bool same(const services::scoreentry& a, const services::scoreentry& b)
{
    return a.score == b.score && a.speed == b.speed && a.date == b.date && a.run == b.run && a.name == b.name;
}

// Whether the text is of a later format than the game reads ("evneb-scores 2"):
// a newer game's file, which the game leaves as it is.
bool newer(const std::string& text)
{
    std::istringstream first(text.substr(0, text.find('\n')));
    std::string header, version, more;
    if (!(first >> header >> version) || (first >> more) || header != "evneb-scores") return false;
    if (version.empty() || !std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return version.size() > 9 || std::stol(version) > 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fs::temp_directory_path() / ("evneb-fuzz-scores-" + std::to_string(::getpid()));
    std::atexit(removefolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    removefolder();
    fs::create_directories(folder);
    const fs::path table = folder / "scores.txt";
    std::ofstream(table, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    headless::reset();
    services::setplayerfolder(folder.string());

    std::vector<services::scoreentry> parsed;
    std::string problem;
    const bool good = services::readscores(text, parsed, problem);
    const std::vector<services::scoreentry> loaded = services::loadscores();
    if (newer(text)) {
        // A newer game's table: named once, left as it is, never written over.
        if (headless::warnings().size() != 1 || headless::warnings()[0].find("newer EV & NEB") == std::string::npos)
            fail("a newer game's table not named once as such");
        if (!loaded.empty()) fail("a newer game's table gave entries");
        services::scoreentry e;
        e.score = 1;
        e.name = "FUZZ";
        e.date = "2025-03-01T14:05";
        if (services::addscore(e) != 0) fail("a score was added over a newer game's table");
        if (readfile(table) != text) fail("a newer game's table changed");
        return 0;
    }
    if (good) {
        if (!headless::warnings().empty()) fail("a warning about a good table");
        if (readfile(table) != text) fail("reading changed a good table");
        if (loaded.size() != parsed.size() || loaded.size() > static_cast<std::size_t>(services::tablesize))
            fail("the entries read are not the entries parsed");
        for (std::size_t i = 0; i < loaded.size(); ++i)
            if (!same(loaded[i], parsed[i]) || !services::goodname(loaded[i].name)) fail("an entry changed");
        std::vector<services::scoreentry> again;
        if (!services::readscores(services::writescores(loaded), again, problem) || again.size() != loaded.size())
            fail("a table written does not read back: " + problem);
    } else {
        if (problem.empty()) fail("a table refused without a reason");
        if (headless::warnings().size() != 1) fail("a damaged table gave other than one warning");
        if (fs::exists(table)) fail("a damaged table was not put aside");
        bool kept = false;
        for (const fs::directory_entry& f : fs::directory_iterator(folder))
            if (f.path().filename().string().rfind("scores.txt.damaged-", 0) == 0)
                kept =
                    readfile(f.path()) == text && headless::warnings()[0].find(f.path().string()) != std::string::npos;
        if (!kept) fail("the damaged table was not kept as it was, or not named");
        if (!loaded.empty()) fail("a damaged table gave entries");
    }

    const int score = static_cast<int>(size % 4000) - 2000;
    const int place = services::placefor(loaded, score);
    services::scoreentry e;
    e.score = score;
    e.name = "FUZZ";
    e.date = "2025-03-01T14:05";
    const int rank = services::addscore(e);
    if (rank != place + 1) fail("added at rank " + std::to_string(rank) + ", not " + std::to_string(place + 1));
    const std::vector<services::scoreentry> after = services::loadscores();
    if (after.size() > static_cast<std::size_t>(services::tablesize)) fail("more than ten entries written");
    if (rank > 0 && (after.size() < static_cast<std::size_t>(rank) || !same(after[rank - 1], e)))
        fail("the new entry is not in its place");
    return 0;
}
