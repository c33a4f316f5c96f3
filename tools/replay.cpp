// replay [--pictures] STAGE [--shot LINE FILE] < script
// replay --screens [--shot LINE FILE] < script
//
// A script is what the player pressed, in the lines of a recording (see
// services/recordingformat.h).
//
// Plays stage STAGE (1 to 4 of the campaign, or a stage file as `evneb
// --stage FILE` plays it) headless from its intro on the script (the
// intro's "enter introN" line, then a frame line per loop iteration and a
// pause line for each answer at the pause prompt) and prints the state after
// the intro and after every iteration as one JSON object per line. After a
// death, while lives and lines are left, the stage starts again from its
// intro on the lines that follow, as the campaign would start it again.
//
// --pictures prints instead one line per frame: the frame number and a hash
// of the whole screen as the player sees it after that frame.
//
// --screens runs the whole program from its title on the script, a whole
// recording, and prints one line per rest: its number, its length in ms, the
// hash of the screen at its start and the note standing where the rest falls
// in the script (a # line); then "end" and the hash of the screen the
// program leaves.
//
// --shot also writes the screen of output line LINE (from 1) as a PNG file.
#include "platform/platform.h"
#include "services/picturefiles.h"
#include "services/recordingformat.h"
#include "services/stagefiles.h"
#include "testkit/scripted.h"
#include "world/gamestate.h"
#ifdef EVNEB_PNG
#include "tools/png.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

struct options {
    int stage = 0;
    std::string stagefile;  // a stage file instead of stage N
    bool pictures = false, screens = false;
    long shotline = 0;
    std::string shotfile;
};

bool readoptions(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--pictures")
            o.pictures = true;
        else if (word == "--screens")
            o.screens = true;
        else if (word == "--shot" && i + 2 < argc) {
            o.shotline = std::atol(argv[++i]);
            o.shotfile = argv[++i];
            if (o.shotline < 1) return false;
        } else if (o.stage == 0 && o.stagefile.empty() && word.size() == 1 && word[0] >= '0' && word[0] <= '9') {
            o.stage = word[0] - '0';
            if (o.stage < 1 || o.stage > 4) return false;
        } else if (o.stage == 0 && o.stagefile.empty() && word[0] != '-') {
            o.stagefile = word;
        } else {
            return false;
        }
    }
    const bool onestage = o.stage != 0 || !o.stagefile.empty();
    return o.screens ? !onestage && !o.pictures : onestage;
}

// Prints the output lines and takes the one shot asked for.
struct printer {
    const options& o;
    long printed = 0;
    bool shotfailed = false;

    void print(const std::string& line)
    {
        std::cout << line << '\n';
        if (++printed != o.shotline) return;
#ifdef EVNEB_PNG
        shotfailed = !evneb::savepng(platform::screenbitmap(), o.shotfile);
#else
        shotfailed = true;
#endif
        if (shotfailed) std::fprintf(stderr, "replay: could not write %s\n", o.shotfile.c_str());
    }
};

int run(const options& o)
{
    printer out{o};
    evneb::script lines = evneb::readscript(std::cin);
    auto hash = [] { return evneb::hexhash(evneb::picturehash(platform::screenbitmap())); };
    if (o.screens) {
        int status = evneb::playsession(lines, [&](int rest, int ms, const std::string& note) {
            out.print(std::to_string(rest) + ' ' + std::to_string(ms) + ' ' + hash() +
                      (note.empty() ? "" : "  # " + note));
        });
        out.print("end " + hash());
        if (status != 0) {
            std::fprintf(stderr, "replay: the program ended with status %d\n", status);
            return status;
        }
    } else {
        auto each = [&](const evneb::snapshot& s) {
            out.print(o.pictures ? std::to_string(s.frame) + ' ' + hash() : evneb::tojson(s));
        };
        if (o.stagefile.empty()) {
            evneb::startcampaign(o.stage);
            evneb::playattempts(o.stage, lines, each);
        } else {
            evneb::startcampaign(services::loadstagefile(o.stagefile).number);
            evneb::playattempts(o.stagefile, lines, each);
        }
    }
    return out.shotfailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    if (!readoptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: replay [--pictures] STAGE [--shot LINE FILE] < script   (STAGE is 1 to 4 or "
                     "a .stage file)\n"
                     "       replay --screens [--shot LINE FILE] < session\n");
        return 2;
    }
    // The game's own runs: no settings file and no player's folder, so nothing of the player's is read or written.
    evneb::resetheadless();
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "replay: %s\n", problem.c_str());
        return 1;
    }
    int status = 0;
    try {
        status = run(o);
    } catch (const services::badpicture& bad) {
        std::fprintf(stderr, "replay: %s in %s is %s\n", bad.file.c_str(), bad.folder.c_str(), bad.reason.c_str());
        status = 1;
    } catch (const services::badrecording& bad) {
        std::fprintf(stderr, "replay: the script, line %d: %s\n", bad.line, bad.what.c_str());
        status = 1;
    } catch (const services::badstagefile& bad) {
        std::fprintf(stderr, "replay: stage file %s, line %d, at '%s': %s\n", bad.file.c_str(), bad.line,
                     bad.word.c_str(), bad.what.c_str());
        status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replay: %s\n", e.what());
        status = 1;
    }
    platform::stop();
    return status;
}
END_OF_MAIN()
