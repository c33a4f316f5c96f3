#include "shell/menu.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/soundfiles.h"
#include "services/version.h"
#include "shell/campaign.h"
#include "shell/highscores.h"
#include "shell/mystages.h"
#include "shell/online.h"
#include "shell/optionscreen.h"
#include "shell/practice.h"
#include "shell/screens.h"
#include "world/gamestate.h"

namespace evneb {

namespace {

const std::string titleline = std::string(" EV & NEB version ") + services::gameversion + " by Dovan Kestrov";

void showmenu(BITMAP* menu) { services::copywhole(menu, platform::screenbitmap()); }

}  // namespace

std::string replaytitle(const std::string& file) { return std::string(platform::gametitle) + " - replay of " + file; }

void mainmenu()
{
    platform::playmusic(platform::music::menu);
    textprintf_ex(platform::screenbitmap(), font, 20, 20, platform::white(), platform::black(), "%s",
                  titleline.c_str());
    platform::rest(3000);
    menuloop();
}

void menuloop()
{
    services::ownedpicture picture("data/menu.bmp");
    BITMAP* menu = picture.get();
    showmenu(menu);
    int exitflag = 0;
    // The menu's loop goes on under help, settings and credits; a campaign
    // changes it, and the menu's next pass takes it back.
    auto choose = [] { platform::play(platform::effect::choose); };
    // While a run chosen in the high-score table is watched: the player's own delay and quick retry.
    int playerdelay = 0;
    bool playerquick = quickretry;
    while (exitflag != 1) {
        showmenu(menu);
        platform::playmusic(platform::music::menu);
        // Each key is read when its test comes up, so a screen opened earlier
        // in this pass decides what the later tests see.
        try {
            if (services::menukey(KEY_ESC)) exitflag = 1;
            if (services::menukey(KEY_ENTER)) {
                choose();
                play();
            }
            if (services::menukey(KEY_F1)) {
                choose();
                help();
            }
            if (services::menukey(KEY_F2)) {
                choose();
                setspeed();
            }
            if (services::menukey(KEY_F3)) {
                choose();
                credits();
            }
            // The table is no decision of play: a recording never opens it.
            if (services::screenkey(KEY_F4)) {
                choose();
                playerquick = quickretry;
                playerdelay = highscores();
            }
            // Practice is no decision of play either: kept out of recordings as the table is.
            if (services::screenkey(KEY_F5)) {
                choose();
                practicemenu();
            }
            if (services::screenkey(KEY_F6)) {
                choose();
                mystages();
            }
            // Online too: the board's screens never enter a recording.
            if (services::screenkey(KEY_F7)) {
                choose();
                online();
            }
            if (services::screenkey(KEY_F8)) {
                choose();
                optionsmenu();
            }
        } catch (const services::replayended&) {
            // A replay in the window is over: the player plays on from the menu.
            platform::settitle(platform::gametitle);
            if (playerdelay) {
                delay = playerdelay;
                quickretry = playerquick;
            }
            playerdelay = 0;
        } catch (const services::badrecording& bad) {
            // A run watched from the table that does not fit the game ends there.
            if (!playerdelay) throw;
            services::stopwatching();
            platform::settitle(platform::gametitle);
            platform::warn("the run " + bad.file + " does not fit the game (line " + std::to_string(bad.line) + ": " +
                           bad.what + ")");
            delay = playerdelay;
            quickretry = playerquick;
            playerdelay = 0;
        }
    }
    picture.free();
}

}  // namespace evneb
