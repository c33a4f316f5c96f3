#include "stages/composition.h"

#include "platform/draw.h"
#include "platform/platform.h"

namespace evneb {

namespace {

using platform::black;
using platform::blue;
using platform::drawmasked;
using platform::white;

}  // namespace

// The background is loaded once per stage; copying it onto a new canvas
// gives every frame the same fresh start as reading the file again would.
composition::composition(BITMAP* background)
{
    if (!background) return;
    canvas = create_bitmap(640, 480);
    blit(background, canvas, 0, 0, 0, 0, 640, 480);
}

composition::~composition()
{
    if (canvas) destroy_bitmap(canvas);
}

void composition::tiles(floor& f)
{
    if (!canvas) return;
    for (int i = 0; i < f.rblocknum(); ++i) drawmasked(canvas, f.pic, f.wherex1() + 50 * i, f.wherey() + 50);
}

void composition::key(hero& h, keyy& k)
{
    if (h.keypickedd()) return;
    keydrawn = true;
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
    shielddrawn = true;
    if (canvas) circle(canvas, h.wherex() + 55, h.wherey() + 35, 50, blue());
}

bool composition::beam(laser& l)
{
    bool on = l.laserprog();
    queries.emplace_back(&l, on);
    if (on && canvas) line(canvas, l.wherex1(), l.wherey1(), l.wherex2(), l.wherey2(), blue());
    return on;
}

void composition::emitters(laser& l)
{
    if (!canvas) return;
    circlefill(canvas, l.wherex1(), l.wherey1(), 10, black());
    circlefill(canvas, l.wherex2(), l.wherey2(), 10, black());
}

bool composition::fadingspike(spike& s)
{
    bool on = s.prog();
    queries.emplace_back(&s, on);
    if (on && canvas) drawmasked(canvas, s.pic, s.wherex(), s.wherey());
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

void composition::show()
{
    if (canvas) blit(canvas, platform::screenbitmap(), 0, 0, 0, 0, 640, 480);
}

}  // namespace evneb
