// The game's painter of what a frame shows (stages/composition.h): the
// items of a draw list painted with the library, pixel for pixel as the
// game has always drawn them, over the stage's background or over what is
// on the screen already (the cards, the pause prompt).
#pragma once

#include "stages/stage.h"

#include <allegro.h>

#include <array>
#include <string>
#include <vector>

namespace evneb {

// What a stage's frames and cards are drawn with: its background, every
// object's picture (in the order of stage::pictures) and its cards (null
// for a card it has none of).
struct framepictures {
    BITMAP* background = nullptr;
    std::vector<BITMAP*> objects;
    std::array<BITMAP*, cardcount> cards{};
};

// Paints the frame on the game's screen: the background copied over the
// whole of it, then every item.
void paintframe(const framedrawing& list, const framepictures& pictures);
// Paints items over what the screen shows.
void paintover(const std::vector<drawitem>& items, const framepictures& pictures);
// The same on any bitmap.
void paintitems(BITMAP* onto, const std::vector<drawitem>& items, const framepictures& pictures);

// Where a picture a stage names is read from: beside its stage file when
// anything of that name is there, else the data folder (stagepicture()).
std::string picturepath(const stage& s, const std::string& name);

// The background and every object's picture of `s`, loaded
// (services::loadpicture; no cards), for tools and tests that paint its
// frames themselves, and freed again.
framepictures loadframepictures(const stage& s);
void freeframepictures(framepictures& pictures);

}  // namespace evneb
