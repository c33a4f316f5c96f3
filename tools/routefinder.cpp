// routefinder [STAGE | FILE]... [--seconds S] [--write DIR] [--par]
// Proves stages with the game's route finder (stages/routefinder.h): each
// campaign stage named by its number (1 to 4; all four when nothing is
// named) and each stage file. For each it prints whether it can be won, and
// in how few frames, what was proven and how long it took; a winning script
// (the frame lines of a recording), checked on the whole stage runner. Past
// --seconds (30 by default) a stage is undecided. With --write each winning
// script is saved as DIR/stageN.rec (a campaign stage) or DIR/NAME.rec (a
// stage file NAME.stage), recorded by the game as it plays the script (a
// stage file's recording names the file, as `evneb --stage FILE --record`
// does). With --par each decided stage file's par is kept beside it, as
// `evneb --stage FILE --par` keeps it (services/parfiles.h).
//
// Status 0 when every stage is decided (won, with the runner agreeing, or
// cannot be won), 1 otherwise, 2 for a bad command line.
#include "stages/routefinder.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/parfiles.h"
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "world/gamestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace evneb {

namespace {

// A stage to prove: its file, and the folder its pictures may lie in.
struct target {
    std::string path, folder, recording;  // recording: the file name --write gives its script
    bool campaign = false;
};

target targetof(const std::string& word)
{
    if (word.size() == 1 && word[0] >= '1' && word[0] <= '4')
        return {campaignstagefile(word[0] - '0'), "", "stage" + word + ".rec", true};
    std::filesystem::path p(word);
    return {word, p.parent_path().string(), p.stem().string() + ".rec", false};
}

// What --write and --par ask for.
struct outputs {
    std::string folder;  // --write
    bool par = false;    // --par
};

// The stage as the game builds it for a player.
stage playable(const target& t, const services::stagefile& file)
{
    startcampaign(file.number);
    return buildstage(file, t.folder);
}

// Plays the frames through the whole stage runner, as the game would: the
// iteration that completes the stage, or 0.
int replay(const target& t, const services::stagefile& file, const std::vector<std::string>& frames)
{
    stage s = playable(t, file);
    for (const snapshot& shot : playscript(s, frames))
        if (shot.end != ending::none) return shot.end == ending::completion ? shot.frame : 0;
    return 0;
}

// The winning script as a recording, written by the game's own recorder as
// the stage runner plays it on the keys: the intro's Enter, the frames and
// how the stage ended.
bool writescript(const std::string& folder, const target& t, const services::stagefile& file,
                 const std::vector<std::string>& frames)
{
    std::string path = folder + "/" + t.recording, problem;
    if (!services::startrecording(path, true, problem)) {
        std::fprintf(stderr, "routefinder: %s\n", problem.c_str());
        return false;
    }
    if (!t.campaign) {
        std::error_code error;
        std::string whole = std::filesystem::absolute(t.path, error).lexically_normal().string();
        services::recordstage(whole, services::filehash(whole));
    }
    stage s = playable(t, file);
    playscript(s, frames, {}, inputdevice::keyboard);
    services::finishjournal();
    return true;
}

// Proves one stage and prints its answer; true when it is decided.
bool prove(const target& t, const routelimits& limits, const outputs& out, double& total)
{
    services::stagefile file;
    routeanswer a;
    std::string problem;
    try {
        file = services::loadstagefile(t.path);
        a = out.par && !t.campaign ? findpar(t.path, limits, problem) : findroute(file, limits);
    } catch (const services::badstagefile& bad) {
        std::fprintf(stderr, "routefinder: %s%s%s: %s\n", bad.file.c_str(),
                     bad.line ? (":" + std::to_string(bad.line)).c_str() : "",
                     bad.word.empty() ? "" : (" '" + bad.word + "'").c_str(), bad.what.c_str());
        return false;
    }
    total += a.seconds;
    std::printf("%s: %s\n  %s\n", t.path.c_str(), verdictline(a).c_str(), a.proof.c_str());
    for (const std::string& warning : services::stagewarnings(file))
        std::fprintf(stderr, "routefinder: %s: %s\n", t.path.c_str(), warning.c_str());
    bool good = a.verdict != routeverdict::undecided;
    if (!a.script.empty()) {
        int completes = replay(t, file, a.script);
        bool agrees = completes == a.frames;
        good = good && agrees;
        std::printf("  states %lld, frames played %lld, %.2f s; the stage runner %s\n", a.states, a.plays, a.seconds,
                    agrees ? "completes the script on its last line" : "DISAGREES with the script");
        std::printf("--- script, %zu lines ---\n", a.script.size());
        for (const std::string& line : a.script) std::printf("%s\n", line.c_str());
        std::printf("--- end of script ---\n");
        if (!out.folder.empty()) good = writescript(out.folder, t, file, a.script) && good;
    } else {
        std::printf("  states %lld, frames played %lld, %.2f s\n", a.states, a.plays, a.seconds);
    }
    if (out.par && !t.campaign && a.verdict != routeverdict::undecided) {
        if (problem.empty())
            std::printf("  par kept in %s\n", services::parpath(t.path).c_str());
        else
            std::fprintf(stderr, "routefinder: %s\n", problem.c_str());
        good = good && problem.empty();
    }
    std::fflush(stdout);
    return good;
}

}  // namespace

}  // namespace evneb

int main(int argc, char** argv)
{
    using namespace evneb;
    std::vector<target> targets;
    routelimits limits;
    outputs out;
    bool usable = true;
    for (int a = 1; a < argc && usable; ++a) {
        bool valued = a + 1 < argc;
        if (std::strcmp(argv[a], "--write") == 0 && valued) {
            out.folder = argv[++a];
        } else if (std::strcmp(argv[a], "--par") == 0) {
            out.par = true;
        } else if (std::strcmp(argv[a], "--seconds") == 0 && valued) {
            char* end = nullptr;
            limits.seconds = std::strtod(argv[++a], &end);
            usable = *end == '\0' && limits.seconds > 0;
        } else {
            usable = argv[a][0] != '-';
            targets.push_back(targetof(argv[a]));
        }
    }
    if (!usable) {
        std::fprintf(stderr,
                     "usage: routefinder [STAGE | FILE]... [--seconds S] [--write DIR] [--par]   (STAGE 1 to 4; the "
                     "four when none is named)\n");
        return 2;
    }
    if (targets.empty())
        for (const char* number : {"1", "2", "3", "4"}) targets.push_back(targetof(number));

    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "routefinder: %s\n", problem.c_str());
        return 1;
    }
    delay = 60;
    bool allgood = true;
    double total = 0;
    for (const target& t : targets) allgood = prove(t, limits, out, total) && allgood;
    std::printf("total %.2f s\n", total);
    platform::stop();
    return allgood ? 0 : 1;
}
END_OF_MAIN()
