// The seam's one way to read a whole file, the same for both backends and
// for the board (which links it alone, without the library): every file the
// game reads whole (stage files, recordings, settings, the player's files,
// pictures before the library decodes them) comes through readfile().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A file's bytes, through one open: only a regular file (a FIFO, a device or
// a folder is refused at once, never waited on) of at most `largest` bytes (a
// larger one is refused before a byte is read). With `follow` false a link in
// the file's place is refused ("a link, which the game does not follow").
// False with why in `problem`: "missing", "not a file", "too large",
// "unreadable", or the link's words.
bool readfile(const std::string& path, bool follow, std::uintmax_t largest, std::string& bytes, std::string& problem);

// For the headless double (headless::filesread): from now on every path
// readfile() is given is noted, in order, until notereads(false). Safe from
// any thread (the route finder and the ghosts' checks read on threads of
// their own).
void notereads(bool on);
std::vector<std::string> readsnoted();

}  // namespace platform
