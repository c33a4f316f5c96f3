// Laser and spike cycles, and lethal contact.
#include "world/objects.h"

#include <cstdlib>

namespace evneb {

namespace {

// Off up to 30, on from 31 to 60; reaching 60 still answers on and starts
// over at 1. The reset tests for 60 exactly, so a counter past 60 stays on.
bool advancecycle(int& phase)
{
    phase += 1;
    if (phase <= 30) return false;
    if (phase == 60) phase = 1;
    return true;
}

// The box shared by enemies and fixed spikes.
bool touchesbox(const hero& h, int x, int y) { return std::abs(h.x - x) <= 24 && std::abs(h.y - y) <= 14; }

}  // namespace

bool laser::laserprog() { return advancecycle(phase); }

bool spike::prog() { return advancecycle(phase); }

bool killhero(hero& h, enemy1& e) { return touchesbox(h, e.x, e.y); }

bool killhero(hero& h, enemy3& e) { return touchesbox(h, e.x, e.y); }

bool killhero(hero& h, figure& t) { return touchesbox(h, t.x, t.y); }

// The cycle is asked last, so a hero out of reach leaves the counter alone.
bool killhero(hero& h, spike& s) { return std::abs(h.x - s.x) <= 24 && std::abs(h.y - s.y) <= 24 && s.prog(); }

// Measured from the hero's centre (x + 55, y + 35). The vertical beam's top
// margin uses y + 30, so its two end margins differ.
bool killhero(hero& h, laser& l)
{
    if (l.lasertype == 1)
        return std::abs(h.x + 55 - l.x1) <= 19 && h.y - l.y1 + 30 > 15 && l.y2 - h.y - 35 > 15 && l.laserprog();
    if (l.lasertype == 2)
        return std::abs(h.y + 35 - l.y1) <= 19 && h.x - l.x1 + 55 > 15 && l.x2 - h.x - 55 > 15 && l.laserprog();
    return false;
}

bool killhero(hero& h) { return h.y > screenheight; }

}  // namespace evneb
