// The game state shared by the campaign and the stages: hero::life,
// hero::timebonus and hero::level (static members of hero), and delay.
#pragma once

#include "world/objects.h"

namespace evneb {

// Milliseconds rested at the top of every stage frame: the game speed.
extern int delay;

// The state at the start of a campaign, set to play stage `level` next:
// five lives and the time bonus at 2000.
void startcampaign(int level = 1);

}  // namespace evneb
