// stagepicture STAGEFILE [OUT.png]
// Draws the stage in a stage file as the game composes its first frame (the
// intro's frame, before its cards are put over it), with the game's own code
// on the headless backend, and writes it as a 640x480 PNG: into OUT.png, or
// on standard output. The board's workers run it in their sandbox on every
// stage shared with them and keep what it prints as the stage's picture.
// Status 0 when drawn; 1 when the stage file or a picture it names cannot be
// read (the reason on standard error); 2 for a bad command line.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/picturefiles.h"
#include "services/stagefiles.h"
#include "stages/paint.h"
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "tools/png.h"
#include "world/gamestate.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The stage's first frame on the headless screen; false with why.
bool drawstage(const std::string& path, std::string& problem)
{
    try {
        evneb::stage s =
            evneb::buildstage(services::loadstagefile(path), std::filesystem::path(path).parent_path().string());
        evneb::startcampaign(s.number > 0 ? s.number : 1);
        evneb::framepictures pictures = evneb::loadframepictures(s);
        evneb::framedrawing drawing;
        evneb::introframe(s, &drawing);
        evneb::paintframe(drawing, pictures);
        evneb::freeframepictures(pictures);
        return true;
    } catch (const services::badstagefile& bad) {
        problem = static_cast<const std::runtime_error&>(bad).what();
    } catch (const services::badpicture& bad) {
        problem = bad.what();  // those loaded before the bad one are freed
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: stagepicture STAGEFILE [OUT.png]\n");
        return 2;
    }
    std::string problem;
    evneb::resetheadless();
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "stagepicture: %s\n", problem.c_str());
        return 1;
    }
    int status = 0;
    if (!drawstage(argv[1], problem)) {
        std::fprintf(stderr, "stagepicture: %s\n", problem.c_str());
        status = 1;
    } else if (argc == 3) {
        if (!evneb::savepng(platform::screenbitmap(), argv[2])) {
            std::fprintf(stderr, "stagepicture: cannot write %s\n", argv[2]);
            status = 1;
        }
    } else {
        const std::string bytes = evneb::pngbytes(platform::screenbitmap());
        if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "stagepicture: cannot write the picture\n");
            status = 1;
        }
    }
    platform::stop();
    return status;
}
END_OF_MAIN()
