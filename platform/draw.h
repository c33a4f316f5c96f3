// The game's colours and its way of laying one picture over another.
#pragma once

#include <allegro.h>

namespace platform {

inline int white() { return makecol(255, 255, 255); }
inline int black() { return makecol(0, 0, 0); }
inline int blue() { return makecol(0, 0, 255); }

// Draws the whole picture with its top-left corner at (x, y), leaving out
// its mask colour. A picture from loadpicture() is drawn from a run-length
// form, made at its first masked draw, which skips the mask in runs rather
// than pixel by pixel: the same pixels, in a fraction of the time.
void drawmasked(BITMAP* onto, BITMAP* picture, int x, int y);

}  // namespace platform
