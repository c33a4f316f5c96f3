// Fuzz target: a stage's par file. The input is the par file of a small
// stage file kept in a scratch folder. It is read as text (readparfile) and
// from the file (loadparfile), then as the game reads it before a stage's
// intro (knownpar). The reader's promises are checked: a par it gives has a
// hash of 16 lower-case hexadecimal digits and frames in range, and is
// written back (writeparfile) to a text read back the same; the file gives
// what the text gives; a par is known only for the stage whose play hash it
// holds (or, from an earlier build, whose bytes' hash), and a bad file costs
// at most one warning.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/parfiles.h"
#include "services/stagefiles.h"
#include "stages/routepars.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path folder, stagefile, parfile;

// A stage file that reads; the par's hash names it or not.
const char stagetext[] =
    "evneb-stage 1\nnumber 1\ntitle small\ncards stg1 lvl1\nbackground warehouse\nmusic none\nlives EV\n"
    "goal exit\nhero H 20 400 ev\nfloor F1 12 20 400 warehousefloor\nkey K 300 400 key\nexit X 500 350 exit\n"
    "holdlist F1\nholdchain F1\nlethal fall\ndraw F1 K X H lives\n";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "pars: %s\n", what.c_str());
    std::abort();
}

bool hexhash(const std::string& hash) { return services::contenthashword(hash) || services::formerhashword(hash); }

bool same(const services::stagepar& a, const services::stagepar& b)
{
    return a.hash == b.hash && a.winnable == b.winnable && a.frames == b.frames && a.route == b.route;
}

void removefolder()
{
    std::error_code error;
    fs::remove_all(folder, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fs::temp_directory_path() / ("evneb-fuzz-pars-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::atexit(removefolder);
    stagefile = folder / "small.stage";
    parfile = folder / "small.par";
    std::ofstream(stagefile, std::ios::binary) << stagetext;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(parfile, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    bool read = false;
    services::stagepar par;
    try {
        par = services::readparfile(text, "small.par");
        read = true;
    } catch (const services::badparfile& bad) {
        if (bad.what.empty() || bad.line < 0) fail("a refusal without a reason");
    }
    if (read) {
        if (!hexhash(par.hash)) fail("a par with the hash '" + par.hash + "'");
        if (par.winnable ? par.frames < 1 || par.frames > services::mostparframes : par.frames != 0)
            fail("a par of " + std::to_string(par.frames) + " frames");
        const services::stagepar back = services::readparfile(services::writeparfile(par, "small.stage"), "again");
        if (!same(back, par)) fail("a par written does not read back the same");
    }

    services::stagepar loaded;
    std::string problem;
    const bool fromfile = services::loadparfile(parfile.string(), loaded, problem);
    // A file larger than any par file is not read; any other reads as its text.
    if (fromfile != read && !(read && size > 4096)) fail("the file and its text read differently");
    if (fromfile && !same(loaded, par)) fail("the file gives another par than its text");
    if (!fromfile && problem.empty()) fail("a par file refused without a reason");

    headless::reset();
    const std::optional<services::stagepar> known = evneb::knownpar(stagefile.string());
    std::string stagebytes, why;
    services::readbytes(stagefile.string(), services::largeststagefile, stagebytes, why);
    if (known && !services::hashof(known->hash, stagebytes) &&
        known->hash != services::playhash(services::readstagefile(stagebytes, "small.stage")))
        fail("a par known for another stage");
    if (known && !fromfile) fail("a par known from a file that does not read");
    if (headless::warnings().size() > 1) fail("more than one warning for one par file");
    if (headless::warnings().size() != (fromfile ? 0u : 1u)) fail("a bad par file not named, or a good one named");
    return 0;
}
