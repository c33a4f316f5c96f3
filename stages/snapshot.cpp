/*
 * Copies a running stage's state into plain values and writes such a copy as JSON. snapshotof
 * reads the stage, the watch and the static counters of hero at the moment it is called, so it has
 * to run before the next frame changes them; tojson then works on the copy alone. The fixed field
 * order means equal states give equal text.
 */
#include "stages/snapshot.h"

#include "world/gamestate.h"

#include <sstream>

namespace evneb {

namespace {

void jsonflags(std::ostringstream& out, const std::vector<bool>& items)
{
    out << '[';
    // The comma goes before every item except the first, so an empty list comes out as [].
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << (items[i] ? "true" : "false");
    out << ']';
}

void jsonnumbers(std::ostringstream& out, const std::vector<int>& items)
{
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << items[i];
    out << ']';
}

}  // namespace

snapshot snapshotof(const stage& s, const stagewatch& w)
{
    snapshot shot;
    shot.frame = w.frame;
    const hero& h = *s.player;
    shot.player = {h.x, h.y, h.jumping, h.jumpcount, h.jump, h.keypicked, h.moved};
    for (figure* e : s.enemyorder) shot.enemies.emplace_back(e->x, e->y);
    for (laser* l : s.lasers) shot.lasers.push_back(l->phase);
    for (spike* f : s.spikes) shot.spikes.push_back(f->phase);
    shot.drawn = w.drawn;
    shot.distance = w.distance;
    shot.life = hero::life;
    shot.level = hero::level;
    shot.timebonus = hero::timebonus;
    shot.end = w.end;
    return shot;
}

std::string tojson(const snapshot& s)
{
    std::ostringstream out;
    const herostate& h = s.player;
    // The distance stays in the snapshot and is not written, so two snapshots that differ in it
    // alone give the same line.
    out << "{\"frame\":" << s.frame << ",\"hero\":{\"x\":" << h.x << ",\"y\":" << h.y << ",\"jumping\":" << h.jumping
        << ",\"jumpcount\":" << h.jumpcount << ",\"jump\":" << h.jump
        << ",\"keypicked\":" << (h.keypicked ? "true" : "false") << ",\"moved\":" << h.moved << "},\"enemies\":[";
    for (std::size_t i = 0; i < s.enemies.size(); ++i)
        out << (i ? "," : "") << '[' << s.enemies[i].first << ',' << s.enemies[i].second << ']';
    out << "],\"lasers\":";
    jsonnumbers(out, s.lasers);
    out << ",\"spikes\":";
    jsonnumbers(out, s.spikes);
    out << ",\"drawn\":{\"beams\":";
    jsonflags(out, s.drawn.beams);
    out << ",\"spikes\":";
    jsonflags(out, s.drawn.spikes);
    out << ",\"key\":" << (s.drawn.key ? "true" : "false") << ",\"shield\":" << (s.drawn.shield ? "true" : "false")
        << "},\"life\":" << s.life << ",\"level\":" << s.level << ",\"timebonus\":" << s.timebonus << ",\"end\":";
    // No ending gives a null pointer, which must not be streamed as text; it is written as an
    // unquoted null.
    const char* end = endingname(s.end);
    if (end)
        out << '"' << end << '"';
    else
        out << "null";
    out << '}';
    return out.str();
}

}  // namespace evneb
