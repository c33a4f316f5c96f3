// The ghost of practice: another run's hero, drawn half-transparent where
// that run's hero stood in the same frame, under the live hero. Like the
// timer overlay it is drawn over a frame already composed and touches
// nothing else: it never meets an enemy, never takes the key, never dies.
#pragma once

#include "stages/routefinder.h"
#include "world/objects.h"

#include <allegro.h>

namespace evneb {

// How much of the ghost shows through: half.
constexpr int ghostalpha = 128;

// Draws the ghost's hero (`picture`, the live hero's own, with its mask
// colour) at `at`, half-transparent over the frame on `screen`; where it
// overlaps the live hero, the live hero is drawn again over it.
void drawghost(BITMAP* screen, BITMAP* picture, const heroplace& at, hero& live);

// The place a run's hero stood in frame `frame` of its trace (0: the intro),
// or null once the run has ended before it.
const heroplace* ghostplace(const routetrace& run, int frame);

}  // namespace evneb
