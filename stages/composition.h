// One frame's picture: the stage's background copied over the whole of the
// game's screen, then the objects drawn on it by a stage's composer. Nothing
// is shown before the next rest, so the picture is composed in place: a frame
// allocates and copies nothing more, and every frame still starts from the
// clean background.
//
// The cycle queries that decide whether a beam or fading spike is drawn are
// part of the game's rules, so they run whether or not anything is drawn: a
// composition with no pictures only works the frame out (the route finder
// uses that), one with pictures also paints them.
#pragma once

#include "world/objects.h"

#include <vector>

namespace evneb {

struct stage;

// What one frame drew, in the stage's creation order.
struct framereport {
    std::vector<bool> beams, spikes;
    bool key = false, shield = false;
};

// What a stage's frames are drawn with: its background, which every
// composition begins by copying over the whole screen.
struct framepictures {
    BITMAP* background = nullptr;
};

class composition {
public:
    // A frame of stage `s`, painted on `pictures` (null: only worked out);
    // what it draws is noted in `drawn` (when not null).
    composition(const stage& s, const framepictures* pictures, framereport* drawn);
    composition(const composition&) = delete;
    composition& operator=(const composition&) = delete;

    void tiles(floor& f);
    void key(hero& h, keyy& k);  // only while the key is not yet collected
    void exit(exitstg& x);
    void sprite(figure& f);  // the hero, an enemy or a fixed spike
    void shield(hero& h);    // only while the hero has not moved
    bool beam(laser& l);     // queries the laser's cycle; draws the beam when on
    void emitters(laser& l);
    bool fadingspike(spike& f);  // queries the spike's cycle; draws it when on
    void lives(const char* name);
    void distance(int backupdistance);

private:
    const stage& s;
    BITMAP* canvas = nullptr;
    framereport* drawn;
};

}  // namespace evneb
