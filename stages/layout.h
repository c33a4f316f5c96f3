// Small helpers that let a stage unit read like its layout tables.
#pragma once

#include "stages/runner.h"

namespace evneb {

// A floor gets its tile count before its place: setloc works out x2 from it.
inline void lay(floor& f, int tiles, int x1, int y)
{
    f.setblocknum(tiles);
    f.setloc(x1, y);
}

inline void lay(spike& s, int x, int y, int phase)
{
    s.setloc(x, y);
    s.setphase(phase);
}

stage makestage1();
stage makestage2();
stage makestage3();
stage makestage4();

}  // namespace evneb
