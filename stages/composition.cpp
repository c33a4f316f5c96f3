/*
 * Turns a stage's objects into a list of things to draw and, when asked, a report of which
 * changing parts were shown. The constructor empties both, then the caller's order of calls
 * becomes the order of the items. The list and the report may each be null.
 */
#include "stages/composition.h"

#include "stages/stage.h"

#include <algorithm>

namespace evneb {

namespace {

// Notes the answer for `object` at its place in the creation order `all`.
template <typename T>
void note(std::vector<bool>& answers, const std::vector<T*>& all, const T* object, bool on)
{
    // An object that is not in the list is passed over without a note.
    auto found = std::find(all.begin(), all.end(), object);
    if (found != all.end()) answers[found - all.begin()] = on;
}

}  // namespace

std::string livesline(const char* name, int lives)
{
    return std::string(name) + "   LIVES LEFT: " + std::to_string(lives);
}

std::string distanceline(int backupdistance) { return "BACKUP DISTANCE: " + std::to_string(backupdistance); }

composition::composition(const stage& s, framedrawing* list, framereport* drawn) : s(s), list(list), drawn(drawn)
{
    // Starts as nothing shown, so a part whose method is not called this frame reads as not drawn.
    if (drawn) {
        // Sizes that do not change keep their storage.
        drawn->beams.assign(s.lasers.size(), false);
        drawn->spikes.assign(s.spikes.size(), false);
        drawn->key = drawn->shield = false;
    }
    if (list) list->items.clear();
}

void composition::tiles(floor& f)
{
    if (!list) return;
    // Three tiles from x 100 stand at 100, 150 and 200.
    for (int i = 0; i < f.rblocknum(); ++i) add(drawpicture{f.pic, f.wherex1() + 50 * i, f.wherey() + 50});
}

void composition::key(hero& h, keyy& k)
{
    // A picked key is neither drawn nor reported.
    if (h.keypickedd()) return;
    if (drawn) drawn->key = true;
    add(drawpicture{k.pic, k.wherex(), k.wherey()});
}

void composition::exit(exitstg& x) { add(drawpicture{x.pic, x.wherex(), x.wherey()}); }

void composition::sprite(figure& f) { add(drawpicture{f.pic, f.wherex(), f.wherey()}); }

void composition::shield(hero& h)
{
    // The ring shows only while `moved` is 0.
    if (h.moved != 0) return;
    if (drawn) drawn->shield = true;
    add(drawring{h.wherex() + 55, h.wherey() + 35, 50});
}

bool composition::beam(laser& l)
{
    // Asked even without a list or report, as the caller gets the answer too.
    bool on = l.laserprog();
    if (drawn) note(drawn->beams, s.lasers, &l, on);
    if (on) add(drawbeam{l.wherex1(), l.wherey1(), l.wherex2(), l.wherey2()});
    return on;
}

// Drawn whether the beam is on or off.
void composition::emitters(laser& l)
{
    add(drawdisc{l.wherex1(), l.wherey1(), 10});
    add(drawdisc{l.wherex2(), l.wherey2(), 10});
}

bool composition::fadingspike(spike& f)
{
    bool on = f.prog();
    if (drawn) note(drawn->spikes, s.spikes, &f, on);
    if (on) add(drawpicture{f.pic, f.wherex(), f.wherey()});
    return on;
}

void composition::lives(const char* name)
{
    // Without a list the text is not even built.
    if (list) add(drawtext{5, 465, livesline(name, hero::life)});
}

void composition::distance(int backupdistance)
{
    if (list) add(drawtext{190, 465, distanceline(backupdistance)});
}

}  // namespace evneb
