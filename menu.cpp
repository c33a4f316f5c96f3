#include "menu.h"

#include "options.h"
#include "platform/controls.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "shell/campaign.h"
#include "shell/pictures.h"
#include "shell/screens.h"

#include <cstdio>
#include <string>
#include <vector>

namespace evneb {

namespace {

const char* const titleline = " EV & NEB version 1.1 by Dovan Kestrov";

void showmenu(BITMAP* menu) { blit(menu, platform::screenbitmap(), 0, 0, 0, 0, 640, 480); }

// One message for every bad picture, so a player can mend them all at once.
void reportpictures(const std::vector<std::string>& bad)
{
    std::fprintf(stderr, "EV & NEB: these pictures in %s are missing or unreadable:\n",
                 platform::datafolder().c_str());
    for (const std::string& line : bad) std::fprintf(stderr, "  %s\n", line.c_str());
}

}  // namespace

void mainmenu()
{
    textprintf_ex(platform::screenbitmap(), font, 20, 20, makecol(255, 255, 255), makecol(0, 0, 0), "%s", titleline);
    platform::rest(3000);

    BITMAP* menu = platform::loadpicture("data/menu.bmp");
    showmenu(menu);
    int exitflag = 0;
    while (exitflag != 1) {
        showmenu(menu);
        // Each key is read when its test comes up, so a screen opened earlier
        // in this pass decides what the later tests see.
        if (platform::keydown(KEY_ESC)) exitflag = 1;
        if (platform::keydown(KEY_ENTER)) play();
        if (platform::keydown(KEY_F1)) help();
        if (platform::keydown(KEY_F2)) setspeed();
        if (platform::keydown(KEY_F3)) credits();
    }
    platform::freepicture(menu);
}

int runprogram(const std::vector<std::string>& args)
{
    options chosen;
    std::string problem;
    if (!parseoptions(args, chosen, problem)) {
        std::fprintf(stderr, "evneb: %s\n%s", problem.c_str(), usage().c_str());
        return 2;
    }
    if (chosen.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (chosen.version) {
        std::puts(versionline().c_str());
        return 0;
    }
    // The command line wins over the settings file, for this run only.
    platform::loadsettings();
    platform::loadcontrols();
    // Without the library: it needs no display.
    if (chosen.keys) {
        std::fputs(platform::describecontrols().c_str(), stdout);
        return 0;
    }
    platform::windowchoice window;
    window.scale = chosen.scale ? chosen.scale : platform::settingint("window", "scale", 0, 1, 8);
    window.fullscreen =
        chosen.fullscreen >= 0 ? chosen.fullscreen == 1 : platform::settingbool("window", "fullscreen", false);

    if (!platform::startlibrary(problem)) {
        std::fprintf(stderr, "EV & NEB: %s\n", problem.c_str());
        return 1;
    }
    // Every picture is checked before a window opens: a broken install says
    // so at once instead of failing in the middle of a stage.
    std::vector<std::string> bad;
    for (const char* picture : gamepictures) {
        std::string why = platform::pictureproblem(picture);
        if (!why.empty()) bad.push_back(std::string(picture).substr(5) + ": " + why);
    }
    if (!bad.empty()) {
        reportpictures(bad);
        platform::stop();
        return 1;
    }
    if (!platform::openwindow(window, problem)) {
        std::fprintf(stderr, "EV & NEB: %s\n", problem.c_str());
        platform::stop();
        return 1;
    }
    int status = 0;
    try {
        mainmenu();
    } catch (const platform::closed& end) {
        status = end.status;
    } catch (const platform::badpicture& picture) {
        reportpictures({picture.file + ": " + picture.reason});
        status = 1;
    }
    platform::stop();
    return status;
}

}  // namespace evneb
