// One frame's picture, described as data: the stage's background over the
// whole screen, then what a stage's composer draws on it, in order. The
// composer only says what goes where (a picture at a place, a beam, the
// emitters, the shield ring, a line of text); whoever shows the frame paints
// that list: the game with its library (stages/paint.h), the browser on a
// canvas. Nothing here knows of a library, a screen or a file.
//
// The cycle queries that decide whether a beam or fading spike is drawn are
// part of the game's rules, so they run whether or not anything is drawn: a
// composition with no list only works the frame out (the route finder uses
// that), one with a list also says what the frame shows.
#pragma once

#include "world/objects.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace evneb {

struct stage;

// What one frame drew, in the stage's creation order.
struct framereport {
    std::vector<bool> beams, spikes;
    bool key = false, shield = false;
};

// The things a frame is drawn with. Every colour is the game's own: beams
// and the ring blue, emitters black, text white on black.
struct drawpicture {
    int picture;  // its place in the stage's pictures (stage::pictures)
    int x, y;     // the picture's top-left corner; drawn whole, its mask colour left out
};
struct drawbeam {
    int x1, y1, x2, y2;  // a one-pixel line, both ends included
};
struct drawdisc {
    int x, y, radius;  // a filled circle
};
struct drawring {
    int x, y, radius;  // a circle's outline
};
struct drawtext {
    int x, y;  // the top-left corner of the first of its 8x8 characters
    std::string text;
};
// What the runner lays over a frame (never a composer): one of the stage's
// cards (stage::cardpicture names its picture), drawn whole with its mask
// colour left out; a stage's own title in place of its cards (twice the
// font's size, gold with a dark outline, centred across the screen with its
// middle at height y).
enum class card { death, completion, stagetitle, leveltitle, prompt };
constexpr int cardcount = 5;
struct drawcard {
    card which;
    int x, y;
};
struct drawtitle {
    std::string text;
    int y;
};
using drawitem = std::variant<drawpicture, drawbeam, drawdisc, drawring, drawtext, drawcard, drawtitle>;

// A frame: the stage's background (stage::background) first, then the items in order.
struct framedrawing {
    std::vector<drawitem> items;
};

// The lives line of a composer: "EV   LIVES LEFT: 5".
std::string livesline(const char* name, int lives);
// The survival stage's second line: "BACKUP DISTANCE: 200".
std::string distanceline(int backupdistance);

class composition {
public:
    // A frame of stage `s`, described in `list` (null: only worked out,
    // else it is emptied first); what it draws is noted in `drawn` (when not null).
    composition(const stage& s, framedrawing* list, framereport* drawn);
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
    framedrawing* list;
    framereport* drawn;
    // Made in its place in the list: a variant moved in from a temporary
    // makes GCC 12's optimizer warn of a string it cannot hold.
    template <typename item>
    void add(item&& what)
    {
        if (list) list->items.emplace_back(std::forward<item>(what));
    }
};

}  // namespace evneb
