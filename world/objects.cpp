/*
 * Gives the hero's shared counters their one definition; constructing a hero leaves them
 * unchanged.
 */
#include "world/objects.h"

namespace evneb {

int hero::life = 5;
int hero::timebonus = 0;
int hero::level = 0;

}  // namespace evneb
