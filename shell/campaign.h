// One campaign: stories and stages in order until it is won, lost or quit.
#pragma once

namespace evneb {

// What one turn of the campaign calls for each value of hero::level (0 to 5),
// in order; unused places are null.
struct campaignrow {
    void (*calls[3])();
};
using campaigntable = campaignrow[6];

// The campaign with the game's own table.
void play();
// The campaign loop over any table, so it can be tried with stand-in stages.
void runcampaign(const campaigntable& table);

}  // namespace evneb
