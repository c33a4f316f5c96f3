// Writes an Allegro bitmap of any colour depth as PNG (8-bit RGB, or RGBA
// with the bitmap's mask colour as transparency), so that pictures made by
// the tools and the tests can be looked at anywhere and shown on the web.
#pragma once

#include <allegro.h>

#include <string>

namespace evneb {

// The bytes of a PNG file of the bitmap; with `masked`, the pixels of the
// bitmap's mask colour are transparent and every other pixel opaque. Empty
// when libpng fails.
std::string pngbytes(BITMAP* bitmap, bool masked = false);

// False when the file could not be written.
bool savepng(BITMAP* bitmap, const std::string& path, bool masked = false);

}  // namespace evneb
