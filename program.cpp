#include "program.h"

#include "options.h"
#include "platform/platform.h"
#include "services/controls.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/settings.h"
#include "services/soundfiles.h"
#include "shell/gamepictures.h"
#include "shell/menu.h"
#include "world/gamestate.h"

#include <cstdio>
#include <string>
#include <vector>

namespace evneb {

namespace {

// One message for every bad picture or sound, so a player can mend them all at once.
void reportfiles(const std::vector<std::string>& bad)
{
    std::fprintf(stderr, "EV & NEB: these files in %s are missing or unreadable:\n", services::datafolder().c_str());
    for (const std::string& line : bad) std::fprintf(stderr, "  %s\n", line.c_str());
}

}  // namespace

namespace {

void reportrecording(const services::badrecording& bad)
{
    std::string where = bad.line ? ", line " + std::to_string(bad.line) : "";
    std::fprintf(stderr, "EV & NEB: recording %s%s: %s\n", bad.file.c_str(), where.c_str(), bad.what.c_str());
}

// Where the keys come from: the player (recorded with --record) or a
// recording. Returns the status to end with at once, or -1 to go on.
int startjournal(const options& chosen)
{
    std::string problem;
    if (!chosen.record.empty() && !services::startrecording(chosen.record, chosen.force, problem)) {
        std::fprintf(stderr, "evneb: %s\n", problem.c_str());
        return 2;
    }
    std::string recording = chosen.demo ? services::datafolder() + "/demo.rec" : chosen.replay + chosen.verify;
    if (recording.empty()) return -1;
    try {
        // Played at the speed it was recorded at.
        delay = 100 - 10 * services::startreplay(recording, chosen.verify.empty() ? services::playback::window
                                                                                  : services::playback::verify);
    } catch (const services::badrecording& bad) {
        reportrecording(bad);
        return 1;
    }
    return -1;
}

// The game itself, from the library's start to its end.
int rungame(const options& chosen, const platform::windowchoice& window)
{
    const bool verifying = !chosen.verify.empty();
    std::string problem;
    if (!platform::startlibrary(problem)) {
        std::fprintf(stderr, "EV & NEB: %s\n", problem.c_str());
        return 1;
    }
    // Every picture and sound is checked before a window opens: a broken
    // install says so at once instead of failing in the middle of a stage.
    std::vector<std::string> bad;
    for (const char* picture : gamepictures) {
        std::string why = services::pictureproblem(picture);
        if (!why.empty()) bad.push_back(std::string(picture).substr(5) + ": " + why);
    }
    for (const char* sound : services::gamesounds) {
        std::string why = services::soundproblem(sound);
        if (!why.empty()) bad.push_back(std::string(sound).substr(5) + ": " + why);
    }
    if (!bad.empty()) {
        reportfiles(bad);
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
        if (!verifying) {
            platform::setmuted(chosen.mute || services::settingbool("sound", "mute", false));
            platform::setvolumes(services::settingint("sound", "effects", platform::defaultvolume, 0, 10),
                                 services::settingint("sound", "music", platform::defaultvolume, 0, 10));
            // No sound device is no fault: the game says so once and plays silently.
            if (!services::startsound(problem)) platform::warn("no sound (" + problem + "); playing silently");
            services::notechoices();
        }
        mainmenu();
    } catch (const platform::closed& end) {
        status = end.status;
    } catch (const services::badpicture& picture) {
        reportfiles({picture.file + ": " + picture.reason});
        status = 1;
    } catch (const services::badsound& sound) {
        reportfiles({sound.file + ": " + sound.reason});
        status = 1;
    } catch (const services::recordingranout&) {
        status = 0;  // a verified recording cut short: that is what it shows
    } catch (const services::badrecording& recording) {
        reportrecording(recording);
        status = 1;
    }
    services::keepchoices();
    services::freeallpictures();
    platform::stop();
    return status;
}

}  // namespace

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
    platform::windowchoice window;
    if (!chosen.verify.empty()) {
        // Nothing of the player's: no window, no settings, no sound.
        platform::runwithoutwindow();
    } else {
        // The command line wins over the settings file, for this run only.
        services::loadsettings();
        services::loadcontrols();
        // Without the library: it needs no display.
        if (chosen.keys) {
            std::fputs(services::describecontrols().c_str(), stdout);
            return 0;
        }
        window.scale = chosen.scale ? chosen.scale : services::settingint("window", "scale", 0, 1, 8);
        window.fullscreen =
            chosen.fullscreen >= 0 ? chosen.fullscreen == 1 : services::settingbool("window", "fullscreen", false);
    }
    int status = startjournal(chosen);
    if (status >= 0) return status;
    status = rungame(chosen, window);
    try {
        services::finishjournal();
    } catch (const services::badrecording& bad) {
        if (status == 0) reportrecording(bad);
        status = status == 0 ? 1 : status;
    }
    return status;
}

}  // namespace evneb
