// routefinder [STAGE | FILE]... [--seconds S] [--write DIR] [--par] [--json]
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
// `evneb --stage FILE --par` keeps it (services/parfiles.h). With --json the
// answers are printed instead as one JSON object a line, one per stage, for
// programs (the board's prover): its file, the content hash of its bytes, the
// verdict ("won", "cannot", "undecided"), the frames (won: the fewest; else
// those of a win found on the way, 0 for none), the proof's sentence, the
// seconds, and for a win whether the stage runner completes the script on its
// last frame; a file that cannot be read gives {"stage", "error"}.
//
// Status 0 when every stage is decided (won, with the runner agreeing, or
// cannot be won), 1 otherwise, 2 for a bad command line.
#include "stages/routefinder.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/parfiles.h"
#include "services/picturefiles.h"
#include "stages/routepars.h"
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

// What --write, --par and --json ask for.
struct outputs {
    std::string folder;  // --write
    bool par = false;    // --par
    bool json = false;   // --json
};

// A JSON string: the text in quotes, with quotes, backslashes and control
// characters escaped.
std::string jsontext(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* verdictword(routeverdict v)
{
    switch (v) {
    case routeverdict::won: return "won";
    case routeverdict::cannot: return "cannot";
    default: return "undecided";
    }
}

// One stage's answer as a line of JSON (--json).
void printjson(const target& t, const std::string& hash, const routeanswer& a, int completes)
{
    std::printf("{\"stage\":%s,\"sha256\":%s,\"verdict\":\"%s\",\"frames\":%d,\"proof\":%s,\"seconds\":%.3f",
                jsontext(t.path).c_str(), jsontext(hash).c_str(), verdictword(a.verdict), a.frames,
                jsontext(a.proof).c_str(), a.seconds);
    if (!a.script.empty()) std::printf(",\"replayed\":%s", completes == a.frames ? "true" : "false");
    std::printf("}\n");
}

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

// Prints the answer for one stage, plays its script through the stage
// runner and keeps what was asked for; true when it is decided.
bool report(const target& t, const services::stagefile& file, const routeanswer& a, const outputs& out,
            const std::string& problem, double& total)
{
    total += a.seconds;
    // --json prints the answer as one line of JSON in place of the lines for people.
    const bool people = !out.json;
    if (people) std::printf("%s: %s\n  %s\n", t.path.c_str(), verdictline(a).c_str(), a.proof.c_str());
    // What the stage holds by mistake is said, as the game says it.
    for (const std::string& warning : services::stagewarnings(file))
        std::fprintf(stderr, "routefinder: %s: %s\n", t.path.c_str(), warning.c_str());
    bool good = a.verdict != routeverdict::undecided;
    int completes = 0;
    if (!a.script.empty()) {
        completes = replay(t, file, a.script);
        bool agrees = completes == a.frames;
        good = good && agrees;
        if (people) {
            std::printf("  states %lld, frames played %lld, %.2f s; the stage runner %s\n", a.states, a.plays,
                        a.seconds, agrees ? "completes the script on its last line" : "DISAGREES with the script");
            std::printf("--- script, %zu lines ---\n", a.script.size());
            for (const std::string& line : a.script) std::printf("%s\n", line.c_str());
            std::printf("--- end of script ---\n");
        }
        if (!out.folder.empty()) good = writescript(out.folder, t, file, a.script) && good;
    } else if (people) {
        std::printf("  states %lld, frames played %lld, %.2f s\n", a.states, a.plays, a.seconds);
    }
    if (out.json) printjson(t, services::filehash(t.path), a, completes);
    if (out.par && !t.campaign && a.verdict != routeverdict::undecided) {
        if (problem.empty() && people)
            std::printf("  par kept in %s\n", services::parpath(t.path).c_str());
        else if (!problem.empty())
            std::fprintf(stderr, "routefinder: %s\n", problem.c_str());
        good = good && problem.empty();
    }
    std::fflush(stdout);
    return good;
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
                     bad.word.empty() ? "" : (" '" + services::shown(bad.word) + "'").c_str(), bad.what.c_str());
        if (out.json) {
            std::printf("{\"stage\":%s,\"error\":%s}\n", jsontext(t.path).c_str(), jsontext(bad.what).c_str());
            std::fflush(stdout);
        }
        return false;
    }
    try {
        return report(t, file, a, out, problem, total);
    } catch (const services::badpicture& bad) {
        // The script is played on the stage as the game builds it, pictures and all.
        services::resetjournal();
        std::fflush(stdout);
        std::fprintf(stderr, "routefinder: %s/%s: %s\n", bad.folder.c_str(), bad.file.c_str(), bad.reason.c_str());
        if (out.json) {
            std::printf("{\"stage\":%s,\"error\":%s}\n", jsontext(t.path).c_str(),
                        jsontext(bad.file + ": " + bad.reason).c_str());
            std::fflush(stdout);
        }
        return false;
    }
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
        } else if (std::strcmp(argv[a], "--json") == 0) {
            out.json = true;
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
        std::fprintf(
            stderr,
            "usage: routefinder [STAGE | FILE]... [--seconds S] [--write DIR] [--par] [--json]   (STAGE 1 to 4; "
            "the four when none is named)\n");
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
    try {
        for (const target& t : targets) allgood = prove(t, limits, out, total) && allgood;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "routefinder: %s\n", e.what());
        allgood = false;
    }
    if (!out.json) std::printf("total %.2f s\n", total);
    services::freeallpictures();
    platform::stop();
    return allgood ? 0 : 1;
}
END_OF_MAIN()
