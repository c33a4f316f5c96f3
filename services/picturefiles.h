// The picture files: every picture the game draws is a BMP file in the data
// folder (or beside a stage file that brings its own), checked before the
// library reads it, loaded with the default
// palette, and counted until it is freed, so that no way out of a screen or a
// stage leaves one loaded.
#pragma once

#include <allegro.h>

#include <stdexcept>
#include <string>

namespace services {

// Thrown by loadpicture() when a picture file is missing or unreadable.
struct badpicture : std::runtime_error {
    // what() is the whole message ("picture menu.bmp in data: missing").
    badpicture(const std::string& file, const std::string& folder, const std::string& reason);
    std::string file;    // e.g. "menu.bmp"
    std::string folder;  // the folder it was looked for in: the data folder, or a stage file's own
    std::string reason;  // "missing", "empty", "truncated", "not a BMP picture", "too large (...)", ...
};

// The largest picture the game reads: its own screen.
constexpr int largestwidth = 640, largestheight = 480;

// Why a picture file cannot be used ("" when it can); checks the file itself
// and that the library can read it.
std::string pictureproblem(const std::string& path);

// Loads "data/NAME.bmp" (the path as the game names it) with the default
// palette, or throws badpicture. Never returns null. A whole path is a
// picture a stage file brings (services::readnamed: never through a link).
// The file is read once, checked, and handed to the library from memory.
BITMAP* loadpicture(const std::string& path);
// Frees a picture from loadpicture().
void freepicture(BITMAP* picture);
// A verify shows nothing, and what is drawn never decides a state (the rules
// read no pixel and no picture's size): with pictures unread, loadpicture()
// reads no file and hands out a blank picture of one pixel in the mask
// colour, counted and freed as any other. Off by default.
void setpicturesunread(bool on);
// Frees every picture still loaded; used when the program ends early.
void freeallpictures();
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

// Draws the whole picture with its top-left corner at (x, y), leaving out
// its mask colour. A picture from loadpicture() is drawn from a run-length
// form, made at its first masked draw, which skips the mask in runs rather
// than pixel by pixel: the same pixels, in a fraction of the time.
void drawmasked(BITMAP* onto, BITMAP* picture, int x, int y);
// Copies `picture` over the whole of `onto` at (0, 0), as blit() does. Two
// memory bitmaps of one size and depth are copied row by row with memcpy:
// the same pixels, without the byte-by-byte memmove that the sanitizers put
// under blit() (a frame's background and the menu are copied every pass).
void copywhole(BITMAP* picture, BITMAP* onto);

}  // namespace services
