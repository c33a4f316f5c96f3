// The game state shared by the shell and the stages: hero::life,
// hero::timebonus and hero::level (static members of hero), and delay.
#pragma once

#include "world/objects.h"

namespace evneb {

// Milliseconds rested at the top of every stage frame: the game speed.
extern int delay;

}  // namespace evneb
