// The game state shared by the campaign and the stages: hero::life,
// hero::timebonus and hero::level (static members of hero), delay and
// quickretry.
#pragma once

#include "world/objects.h"

namespace evneb {

// Milliseconds rested at the top of every stage frame: the game speed.
extern int delay;

// A comfort option, off unless the player asks for it: after a death the
// story screens already seen in this campaign are skipped, and the death card
// holds quickcard ms instead of its full time (its rest and the stage's closing rest).
extern bool quickretry;
constexpr int quickcard = 500;

// Speed 1 to 9 rests 100 - 10 x speed ms a frame; the speed shown for a rest
// is the rest in tens of ms, less 10, made positive (60 ms is speed 4).
constexpr int delayforspeed(int speed) { return 100 - 10 * speed; }
constexpr int speedofdelay(int ms) { return ms / 10 - 10 < 0 ? 10 - ms / 10 : ms / 10 - 10; }

// The state at the start of a campaign, set to play stage `level` next:
// five lives and the time bonus at 2000.
void startcampaign(int level = 1);

}  // namespace evneb
