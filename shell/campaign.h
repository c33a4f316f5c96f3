// One campaign: stories and stages in order until it is won, lost or quit.
#pragma once

#include "services/stagefiles.h"

#include <functional>
#include <string>

namespace evneb {

// What one turn of the campaign calls for each value of hero::level (0 to 5),
// in order; unused places are empty. The first `stories` calls are story
// screens, which a quick retry (world/gamestate.h) shows once a campaign.
struct campaignrow {
    std::function<void()> calls[3];
    int stories = 0;
};
using campaigntable = campaignrow[6];

// The campaign with the game's own table.
void play();
// A campaign of the one stage in a stage file, read already (its pictures
// in `folder`): its intro, five lives, the score, and the score screen when
// it is won; `parline` is shown on the intro ("" for none).
void playstage(const services::stagefile& file, const std::string& folder, const std::string& parline = "");
// The campaign loop over any table, from level `first`, won after the row of
// level `won` (the one with the score), so it can be tried with stand-in
// stages. `afterwin` is called after a win, before the game-over picture.
void runcampaign(const campaigntable& table, int first = 1, int won = 5, const std::function<void()>& afterwin = {});
// A campaign the player starts from the menu: recorded into a run of its
// own, offered to the high-score table when won, and the runs kept pruned
// after it (shell/highscores.h).
void playrecorded(const campaigntable& table, int first = 1, int won = 5);

}  // namespace evneb
