// Placeholder until the world objects land: only the game state lives here yet.
// (All game code lives in namespace evneb, so that the class `floor` is not
// hidden by the C library's floor().)
#pragma once

#include <allegro.h>

namespace evneb {

class figure {
public:
    int x, y;
    BITMAP* pic;
};

class hero : public figure {
public:
    static int life;
    static int timebonus;
    static int level;
};

}  // namespace evneb
