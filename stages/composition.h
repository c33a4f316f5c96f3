// One frame's picture: a fresh canvas with the stage's background, the
// objects drawn on it by a stage's composer, then shown on the screen.
//
// The cycle queries that decide whether a beam or fading spike is drawn are
// part of the game's rules, so they run whether or not anything is drawn: a
// composition made with no background only works the frame out (the route
// finder uses that), one with a background also paints it.
#pragma once

#include "world/objects.h"

#include <utility>
#include <vector>

namespace evneb {

class composition {
public:
    // background: the stage's picture, or null to work out the frame without drawing.
    explicit composition(BITMAP* background);
    ~composition();
    composition(const composition&) = delete;
    composition& operator=(const composition&) = delete;

    void tiles(floor& f);
    void key(hero& h, keyy& k);  // only while the key is not yet collected
    void exit(exitstg& x);
    void sprite(figure& f);      // the hero, an enemy or a fixed spike
    void shield(hero& h);        // only while the hero has not moved
    bool beam(laser& l);         // queries the laser's cycle; draws the beam when on
    void emitters(laser& l);
    bool fadingspike(spike& s);  // queries the spike's cycle; draws it when on
    void lives(const char* name);
    void distance(int backupdistance);

    // Copies the canvas to the screen.
    void show();

    // What this composition's cycle queries answered, in the order they were made.
    std::vector<std::pair<const void*, bool>> queries;
    bool keydrawn = false;
    bool shielddrawn = false;

private:
    BITMAP* canvas = nullptr;
};

}  // namespace evneb
