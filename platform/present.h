// What the player sees of the game's 640x480 picture: shown at an integer
// scale, nearest neighbour, in a window of its own size or centred in a full
// screen with black borders. Shared by both backends.
#pragma once

#include "platform/platform.h"

#include <allegro.h>

#include <cstdint>
#include <vector>

namespace platform {

constexpr int largestscale = 8;

// The largest scale whose window fits the desktop with room for a title bar
// and a panel (at most 90 % of its height and 100 % of its width); at least 1.
int fittingscale(int desktopwidth, int desktopheight);
// The largest scale that fits the whole screen; at least 1.
int fullscreenscale(int screenwidth, int screenheight);

// Where the picture goes on the target.
struct placement {
    int scale = 1;
    int left = 0, top = 0;
};

// The window's size and where the picture goes in it: in a window, the
// picture fills it; full screen, it is centred on the whole desktop.
struct screenlayout {
    int width = gamewidth, height = gameheight;
    placement where;
};
screenlayout layoutfor(int windowedscale, bool fullscreen, int desktopwidth, int desktopheight);

// The scale to use in a window: the one asked for (0: the largest that
// fits), brought down with a warning when it does not fit the desktop.
int windowedscale(int asked, int desktopwidth, int desktopheight);

// A part of the picture, in its own pixels: the columns from left up to
// right and the rows from top up to bottom (right and bottom not included).
struct region {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// Copies the picture onto a target of 16 or 32 bits per pixel, every pixel
// an N x N block. Only the part that changed since the last call is copied.
class presenter {
public:
    // The next show() copies everything and blacks out the borders.
    void invalidate() { shown.clear(); }
    // Copies what changed; returns the smallest part of the picture that
    // holds every change (empty when nothing changed).
    region show(BITMAP* picture, BITMAP* target, placement where);

private:
    std::vector<std::uint16_t> shown;  // the picture as it was last shown
};

}  // namespace platform
