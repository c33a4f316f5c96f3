// The platform seam: the only code that touches time, the key state, the
// screen bitmap and picture files. The game is linked against exactly one
// backend: allegro.cpp (a real window) or headless.cpp (a virtual clock, a
// scripted keyboard and a memory screen, for tests and tools).
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

namespace platform {

// Thrown out of rest() or keydown() when the player closes the window.
struct closed {};

// Thrown by loadpicture() when a picture file is missing or unreadable.
struct badpicture {
    std::string file;    // e.g. "menu.bmp"
    std::string folder;  // the data folder it was looked for in
    std::string reason;  // "missing", "empty", "truncated", "not a BMP picture", ...
};

// Starts the library and the keyboard; opens no window. False with a reason on failure.
bool startlibrary(std::string& problem);
// Opens the 640x480 16-bit window (or the memory screen). False with a reason on failure.
bool openwindow(std::string& problem);
// Frees every picture still loaded and shuts the library down.
void stop();

// Waits ms milliseconds.
void rest(int ms);
// True while the key (a KEY_ constant) is down at this moment.
bool keydown(int scancode);
// The bitmap the player sees.
BITMAP* screenbitmap();

// The folder the pictures are read from: "data" beside the program.
std::string datafolder();
// Loads "data/NAME.bmp" (the path as the game names it) with the default
// palette, or throws badpicture. Never returns null.
BITMAP* loadpicture(const char* path);
// Frees a picture from loadpicture().
void freepicture(BITMAP* picture);
// How many pictures from loadpicture() are not yet freed.
int livepictures();

// Why a picture file cannot be used ("" when it can); checks the file itself
// and that the library can read it.
std::string pictureproblem(const std::string& path);

}  // namespace platform
