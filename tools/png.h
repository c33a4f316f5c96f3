// Writes an Allegro bitmap of any colour depth as a PNG file (8-bit RGB), so
// that pictures made by the tools and the tests can be looked at anywhere.
#pragma once

#include <allegro.h>

#include <string>

namespace evneb {

// False when the file could not be written.
bool savepng(BITMAP* bitmap, const std::string& path);

}  // namespace evneb
