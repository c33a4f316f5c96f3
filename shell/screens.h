// The screens outside play: help, settings, credits and the four story screens.
#pragma once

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

}  // namespace evneb
