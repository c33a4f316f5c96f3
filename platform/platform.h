// The platform seam: the only code that touches time, the key and pad state, the
// screen bitmap and picture files. The game is linked against exactly one
// backend: allegro.cpp (a real window) or headless.cpp (a virtual clock, a
// scripted keyboard and gamepad and a memory screen, for tests and tools).
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

namespace platform {

// Thrown out of rest() or keydown() when the program must end: the window's
// close button (status 0), or a signal to end (status 128 + the signal).
struct closed {
    int status = 0;
};

// Thrown by loadpicture() when a picture file is missing or unreadable.
struct badpicture {
    std::string file;    // e.g. "menu.bmp"
    std::string folder;  // the data folder it was looked for in
    std::string reason;  // "missing", "empty", "truncated", "not a BMP picture", ...
};

// How the player wants the window: scale 1 to 8, or 0 for the largest that
// fits the desktop; in a window or full screen.
struct windowchoice {
    int scale = 0;
    bool fullscreen = false;
};

// Before startlibrary(): the program runs with no window, no display and no
// real time (rests return at once, no key is ever down), to play a recording
// through at full speed.
void runwithoutwindow();
// Starts the library and the keyboard; opens no window. False with a reason on failure.
bool startlibrary(std::string& problem);
// Opens the window (or the memory screen) that shows the game's 640x480
// 16-bit picture at an integer scale. A scale that does not fit is brought
// down, with a warning. F11 switches full screen at any moment and remembers
// it in the settings file. False with a reason on failure.
bool openwindow(const windowchoice& choice, std::string& problem);
inline bool openwindow(std::string& problem) { return openwindow(windowchoice{}, problem); }
// Frees every picture still loaded and shuts the library down.
void stop();

// Waits ms milliseconds; what the game drew is shown as the wait begins.
void rest(int ms);
// True while the key (a KEY_ constant) is down at this moment, or any other
// input the player's mapping counts as that key: keys chosen in the settings
// file, gamepad controls (see controls.h). What the game
// drew is shown within about 16 ms; a poll called again and again with no
// rest in between (a busy wait) sleeps about 1 ms, so waits do not spin.
bool keydown(int scancode);
// The 640x480 16-bit bitmap the game draws on; the window shows it scaled.
BITMAP* screenbitmap();

// One line for the player on stderr (the headless backend records it).
void warn(const std::string& message);

// The folder the pictures are read from: "data" beside the program.
std::string datafolder();
// Loads "data/NAME.bmp" (the path as the game names it) with the default
// palette, or throws badpicture. Never returns null.
BITMAP* loadpicture(const char* path);
// Frees a picture from loadpicture().
void freepicture(BITMAP* picture);
// How many pictures from loadpicture() are not yet freed.
int livepictures();

// A picture from loadpicture() that is freed by free(), or at the latest
// when it goes out of scope, so that no way out of a screen leaves it loaded.
class ownedpicture {
public:
    explicit ownedpicture(const char* path) : bitmap(loadpicture(path)) {}
    ~ownedpicture() { free(); }
    ownedpicture(const ownedpicture&) = delete;
    ownedpicture& operator=(const ownedpicture&) = delete;
    BITMAP* get() const { return bitmap; }
    void free()
    {
        if (bitmap) freepicture(bitmap);
        bitmap = nullptr;
    }

private:
    BITMAP* bitmap;
};

// Milliseconds since the program started, on the backend's clock.
long long milliseconds();

// Why a picture file cannot be used ("" when it can); checks the file itself
// and that the library can read it.
std::string pictureproblem(const std::string& path);

}  // namespace platform
