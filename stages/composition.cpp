#include "stages/composition.h"

#include "platform/platform.h"
#include "services/picturefiles.h"
#include "stages/runner.h"

#include <algorithm>

namespace evneb {

namespace {

using platform::black;
using platform::blue;
using platform::white;
using services::drawmasked;

// The world's screen is the seam's picture, pixel for pixel.
static_assert(screenwidth == platform::gamewidth && screenheight == platform::gameheight);

// Notes the answer for `object` at its place in the creation order `all`.
template <typename T>
void note(std::vector<bool>& answers, const std::vector<T*>& all, const T* object, bool on)
{
    auto found = std::find(all.begin(), all.end(), object);
    if (found != all.end()) answers[found - all.begin()] = on;
}

}  // namespace

// Copying the background over the whole screen gives every frame the same
// fresh start as reading the file again would.
composition::composition(const stage& s, const framepictures* pictures, framereport* drawn) : s(s), drawn(drawn)
{
    if (drawn) {
        // Sizes that do not change keep their storage.
        drawn->beams.assign(s.lasers.size(), false);
        drawn->spikes.assign(s.spikes.size(), false);
        drawn->key = drawn->shield = false;
    }
    if (!pictures) return;
    canvas = platform::screenbitmap();
    services::copywhole(pictures->background, canvas);
}

void composition::tiles(floor& f)
{
    if (!canvas) return;
    for (int i = 0; i < f.rblocknum(); ++i) drawmasked(canvas, f.pic, f.wherex1() + 50 * i, f.wherey() + 50);
}

void composition::key(hero& h, keyy& k)
{
    if (h.keypickedd()) return;
    if (drawn) drawn->key = true;
    if (canvas) drawmasked(canvas, k.pic, k.wherex(), k.wherey());
}

void composition::exit(exitstg& x)
{
    if (canvas) drawmasked(canvas, x.pic, x.wherex(), x.wherey());
}

void composition::sprite(figure& f)
{
    if (canvas) drawmasked(canvas, f.pic, f.wherex(), f.wherey());
}

void composition::shield(hero& h)
{
    if (h.moved != 0) return;
    if (drawn) drawn->shield = true;
    if (canvas) circle(canvas, h.wherex() + 55, h.wherey() + 35, 50, blue());
}

bool composition::beam(laser& l)
{
    bool on = l.laserprog();
    if (drawn) note(drawn->beams, s.lasers, &l, on);
    if (on && canvas) line(canvas, l.wherex1(), l.wherey1(), l.wherex2(), l.wherey2(), blue());
    return on;
}

void composition::emitters(laser& l)
{
    if (!canvas) return;
    circlefill(canvas, l.wherex1(), l.wherey1(), 10, black());
    circlefill(canvas, l.wherex2(), l.wherey2(), 10, black());
}

bool composition::fadingspike(spike& f)
{
    bool on = f.prog();
    if (drawn) note(drawn->spikes, s.spikes, &f, on);
    if (on && canvas) drawmasked(canvas, f.pic, f.wherex(), f.wherey());
    return on;
}

void composition::lives(const char* name)
{
    if (canvas) textprintf_ex(canvas, font, 5, 465, white(), black(), "%s   LIVES LEFT: %d", name, hero::life);
}

void composition::distance(int backupdistance)
{
    if (canvas) textprintf_ex(canvas, font, 190, 465, white(), black(), "BACKUP DISTANCE: %d", backupdistance);
}

}  // namespace evneb
