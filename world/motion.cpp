// Per-frame motion: the hero's steering and jumping, gravity, floors, the key
// and the exit, and the two kinds of enemy.
#include "world/objects.h"

#include <cstdlib>

namespace evneb {

void hero::move(const heroinput& keys)
{
    if (keys.left) {
        moved = 1;
        x -= 20;
    }
    if (keys.right) {
        moved = 1;
        x += 20;
    }
    // A held Up in the air is never seen: it is not even read then.
    if (canstartjump() && keys.up) {
        moved = 1;
        y -= 40;
        jumping = 1;
        jumpcount += 1;
    }
    // The rise also runs in the frame that started it: six frames in all.
    if (jumping == 1) {
        y -= 30;
        jumpcount += 1;
        if (jumpcount == 7) {
            jumpcount = 0;
            jumping = 0;
        }
    }
    if (x < -30) setloc(x + 20, y);
    if (x > 560) setloc(x - 20, y);
}

void hero::pickkey(keyy& k)
{
    if (std::abs(x - k.x) <= 19 && std::abs(y - k.y) <= 19) keypicked = true;
}

// The key itself is not consulted: keypicked stands for it.
bool hero::exitstage(keyy& /*k*/, exitstg& e)
{
    return keypicked && std::abs(x - e.x) <= 34 && std::abs(y - e.y - 40) <= 29;
}

void fall(hero& h) { h.setloc(h.x, h.y + 20); }

bool holdh(floor& f, hero& h)
{
    if (std::abs(h.y - f.y) <= 29 && h.x > f.x1 - 70 && h.x < f.x2 - 30) {
        h.setloc(h.x, f.y);
        h.setjump(0);
        return true;
    }
    h.setjump(1);
    return false;
}

void enemy1::move(int direction, int extra)
{
    this->direction = direction;
    // Only the edge ahead is tested, so an enemy set up off screen walks in.
    if (this->direction == 1) {
        x = x - extra - 10;
        if (x < -30) setloc(screenwidth, y);
    }
    if (this->direction == 2) {
        y = y - extra - 10;
        if (y < -30) setloc(x, screenheight);
    }
    if (this->direction == 3) {
        x = x + extra + 10;
        if (x > screenwidth) setloc(-30, y);
    }
    if (this->direction == 4) {
        y = y + extra + 10;
        if (y > screenheight) setloc(x, -30);
    }
}

void enemy3::move(hero& h)
{
    boost = (std::abs(x - h.x) <= 149 && std::abs(y - h.y) <= 149) ? 3 : 0;
    const int step = boost + 3;

    // Every rule compares afresh with where the rules before it left the
    // chaser, so one call may move it several times, even back again.
    if (y - h.y == 0 && x - h.x > 0) x -= step;
    if (y - h.y == 0 && x - h.x < 0) x += step;
    if (x - h.x == 0 && y - h.y > 0) y -= step;
    if (x - h.x == 0 && y - h.y < 0) y += step;
    if (y - h.y > 0 && x - h.x > 0) {
        x -= step;
        y -= step;
    }
    if (y - h.y < 0 && x - h.x < 0) {
        x += step;
        y += step;
    }
    if (y - h.y > 0 && x - h.x < 0) {
        x += step;
        y -= step;
    }
    if (y - h.y < 0 && x - h.x > 0) {
        x -= step;
        y += step;
    }
}

}  // namespace evneb
