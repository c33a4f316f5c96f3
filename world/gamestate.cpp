/*
 * Starting a campaign resets hero's static counters but leaves delay and quickretry untouched.
 */
#include "world/gamestate.h"

namespace evneb {

int delay = 60;
bool quickretry = false;

void startcampaign(int level)
{
    hero::timebonus = 2000;
    hero::life = 5;
    hero::level = level;
}

}  // namespace evneb
