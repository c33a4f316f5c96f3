// The screens outside play: help, settings, credits and the four story screens.
#pragma once

#include <allegro.h>

namespace evneb {

void help();
void setspeed();
void credits();

void story1();
void story2();
void story3();
void story4();

// Busy-waits until Enter is down; no rest, nothing waits for the release.
void waitforenter();

// A screen left with Enter: black, what `draw` puts on it, the prompt card;
// Enter is read after half a second, and 300 ms pass after it.
void promptscreen(void (*draw)(BITMAP* screen));

}  // namespace evneb
