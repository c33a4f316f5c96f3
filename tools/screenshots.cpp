// screenshots ROUTESFOLDER OUTFOLDER
// Draws, with the game's own code on the headless backend, the main menu, the
// first story screen and one frame from the middle of a winning run of each
// stage (the scripts ROUTESFOLDER/stageN.rec), and writes them as PNG files
// into OUTFOLDER: menu.png, story.png, stage1.png to stage4.png. The README
// and the software centre show them; `cmake --build BUILD --target docs`
// draws them again into docs/.
#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/soundfiles.h"
#include "shell/menu.h"
#include "shell/screens.h"
#include "testkit/scripted.h"
#include "tools/png.h"
#include "world/gamestate.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Nothing here waits longer than a minute of virtual time.
constexpr long long patience = 60 * 1000;

bool writescreen(const std::string& path)
{
    bool ok = evneb::savepng(platform::screenbitmap(), path);
    if (!ok) std::fprintf(stderr, "screenshots: could not write %s\n", path.c_str());
    return ok;
}

// Runs a screen that the player leaves with `key`, and keeps what it shows at
// virtual time `t`, when the key is pressed.
bool shootscreen(void (*screen)(), long long t, int key, const std::string& path)
{
    evneb::resetheadless();
    headless::setdeadline(patience);
    bool ok = false;
    headless::at(t, [&] { ok = writescreen(path); });
    headless::press(key, t, t + 100);
    screen();
    return ok;
}

// Plays a stage on its winning script and keeps the frame half way through it.
bool shootstage(int number, const std::string& routes, const std::string& path)
{
    std::ifstream in(routes + "/stage" + std::to_string(number) + ".rec");
    if (!in) {
        std::fprintf(stderr, "screenshots: no route for stage %d in %s\n", number, routes.c_str());
        return false;
    }
    const evneb::script script = evneb::readscript(in);
    const int middle = static_cast<int>(evneb::framekeys(script).size()) / 2;
    evneb::resetheadless();
    headless::setdeadline(patience);
    evneb::startcampaign(number);
    evneb::delay = 60;
    bool ok = false;
    evneb::playscript(number, script, [&](const evneb::snapshot& s) {
        if (s.frame == middle) ok = writescreen(path);
    });
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots ROUTESFOLDER OUTFOLDER\n");
        return 2;
    }
    const std::string routes = argv[1], out = argv[2];
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "screenshots: %s\n", problem.c_str());
        return 1;
    }
    bool ok = true;
    try {
        // The title line shows for three seconds, then the menu.
        ok = shootscreen(evneb::mainmenu, 3100, KEY_ESC, out + "/menu.png") && ok;
        ok = shootscreen(evneb::story1, 600, KEY_ENTER, out + "/story.png") && ok;
        for (int number = 1; number <= 4; ++number)
            ok = shootstage(number, routes, out + "/stage" + std::to_string(number) + ".png") && ok;
    } catch (const services::badpicture& bad) {
        std::fprintf(stderr, "screenshots: %s in %s is %s\n", bad.file.c_str(), bad.folder.c_str(), bad.reason.c_str());
        ok = false;
    } catch (const headless::outofscript&) {
        std::fprintf(stderr, "screenshots: a screen waited longer than expected\n");
        ok = false;
    }
    platform::stop();
    return ok ? 0 : 1;
}
END_OF_MAIN()
