/*
 * Draws another run's hero over a finished frame and finds where it stood in a given frame, with
 * null for a frame outside the run.
 */
#include "stages/ghost.h"

#include "services/picturefiles.h"

namespace evneb {

void drawghost(BITMAP* screen, BITMAP* picture, const heroplace& at, hero& live)
{
    if (!picture) return;
    set_trans_blender(0, 0, 0, ghostalpha);
    draw_trans_sprite(screen, picture, at.x, at.y);
    // Strict comparisons: pictures that only share an edge do not overlap.
    const bool overlaps = at.x < live.wherex() + picture->w && live.wherex() < at.x + picture->w &&
                          at.y < live.wherey() + picture->h && live.wherey() < at.y + picture->h;
    if (overlaps) services::drawmasked(screen, picture, live.wherex(), live.wherey());
}

const heroplace* ghostplace(const routetrace& run, int frame)
{
    if (frame < 0 || frame >= static_cast<int>(run.places.size())) return nullptr;
    return &run.places[static_cast<std::size_t>(frame)];
}

}  // namespace evneb
