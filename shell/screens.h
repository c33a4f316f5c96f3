// The screens outside play: help, settings, credits and the four story screens.
#pragma once

#include <allegro.h>

namespace evneb {

void help();
void setspeed();
void credits();

// The two screens that close a campaign: the score (after a win) and the
// game-over picture (after every campaign).
void score();
void gameover();

void story1();
void story2();
void story3();
void story4();

// A screen left with Enter (`name`: help, credits or score): black, what
// `draw` puts on it, the prompt card; Enter is read after half a second, and
// 300 ms pass after it.
void promptscreen(const char* name, void (*draw)(BITMAP* screen));

}  // namespace evneb
