#include "shell/campaign.h"

#include "platform/journal.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "shell/gamestate.h"
#include "shell/screens.h"
#include "stages/stages.h"

#include <string>

namespace evneb {

namespace {

// A death leaves the level alone, so the same row runs again, stories included.
const campaigntable campaign = {
    {{nullptr, nullptr, nullptr}},  // level 0: no campaign running
    {{story1, story2, stg1}},
    {{stg2, nullptr, nullptr}},
    {{story3, stg3, nullptr}},
    {{stg4, nullptr, nullptr}},
    {{story4, score, nullptr}},
};

}  // namespace

void play() { runcampaign(campaign); }

void runcampaign(const campaigntable& table)
{
    hero::timebonus = 2000;
    hero::life = 5;
    hero::level = 1;
    int level = 1;
    while (hero::life > 0 && hero::level != 0) {
        level = hero::level;
        for (void (*call)() : table[level].calls)
            if (call) call();
        if (level == 5) hero::level = 0;
    }
    // Won, quit (no lives and no level) or lost (no lives).
    if (level == 5) platform::campaignended("score " + std::to_string(hero::timebonus));
    else if (hero::level == 0) platform::campaignended("quit in stage " + std::to_string(level));
    else platform::campaignended("lost in stage " + std::to_string(level));
    gameover();
}

// The score closes the ending story: its loop goes on under the fanfare.
void score()
{
    platform::playmusic(platform::music::story);
    platform::play(platform::effect::fanfare);
    // The prompt card and the score never overlap, so drawing the score first changes nothing.
    promptscreen("score", [](BITMAP* screen) {
        textprintf_ex(screen, font, 40, 40, makecol(255, 255, 255), makecol(0, 0, 0), "YOUR SCORE: %d",
                      hero::timebonus);
    });
}

// The game-over tune is heard alone; the menu's loop starts afresh after it.
void gameover()
{
    BITMAP* display = platform::screenbitmap();
    platform::ownedpicture go("data/go.bmp");
    platform::playmusic(platform::music::none);
    platform::play(platform::effect::gameover);
    clear_to_color(display, makecol(0, 0, 0));
    masked_blit(go.get(), display, 0, 0, 200, 210, go.get()->w, go.get()->h);
    go.free();
    platform::rest(2000);
}

}  // namespace evneb
