#include "shell/campaign.h"

#include "services/journal.h"
#include "shell/screens.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <string>

namespace evneb {

namespace {

// A death leaves the level alone, so the same row runs again, stories included.
const campaigntable campaign = {
    {{nullptr, nullptr, nullptr}},  // level 0: no campaign running
    {{story1, story2, stg1}},      {{stg2, nullptr, nullptr}}, {{story3, stg3, nullptr}},
    {{stg4, nullptr, nullptr}},    {{story4, score, nullptr}},
};

}  // namespace

void play() { runcampaign(campaign); }

void runcampaign(const campaigntable& table)
{
    startcampaign();
    int level = 1;
    while (hero::life > 0 && hero::level != 0) {
        level = hero::level;
        for (void (*call)() : table[level].calls)
            if (call) call();
        if (level == 5) hero::level = 0;
    }
    // Won, quit (no lives and no level) or lost (no lives).
    if (level == 5)
        services::campaignended("score " + std::to_string(hero::timebonus));
    else if (hero::level == 0)
        services::campaignended("quit in stage " + std::to_string(level));
    else
        services::campaignended("lost in stage " + std::to_string(level));
    gameover();
}

}  // namespace evneb
