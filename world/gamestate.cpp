#include "world/gamestate.h"

namespace evneb {

int delay = 60;

void startcampaign(int level)
{
    hero::timebonus = 2000;
    hero::life = 5;
    hero::level = level;
}

}  // namespace evneb
