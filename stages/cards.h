// The cards laid over a frame or a screen: a stage's own title, and the
// prompt with which every screen that waits for Enter ends.
#pragma once

#include <allegro.h>

#include <string>

namespace evneb {

// A stage's own title in place of its cards, on `onto`: twice the font's
// size (once when it is too long for that), gold with a dark outline,
// centred on the screen with its middle at height `y`.
void drawtitleon(BITMAP* onto, const std::string& title, int y);

// How every screen that waits for Enter ends: the prompt card drawn at
// (x, y), half a second's rest, then the wait for Enter (`screen` names the
// wait: story1-4, help, credits, score, intro1-4).
void promptandwait(BITMAP* prompt, int x, int y, const char* screen);

}  // namespace evneb
