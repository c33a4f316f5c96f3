// Keys by their Allegro names: the KEY_ constants without KEY_ ("SPACE",
// "LEFT", "F1", "5_PAD"). The one table of key names, for the player's
// settings and for recordings.
#pragma once

#include <string>

namespace services {

// The scancode of a key name ("SPACE", "space" or "KEY_SPACE"), 0 when there is none.
int keynamed(const std::string& word);
// The name of a scancode ("SPACE"), "?" when it has none.
const char* keyname(int scancode);

}  // namespace services
