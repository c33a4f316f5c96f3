// The lines of a recording by the library's scancodes (KEY_LEFT, KEY_Y):
// what the game's reads write and play back.
#include "services/keynames.h"
#include "services/recordingformat.h"

#include <allegro.h>

#include <utility>

namespace services {

namespace {

// The letters of the keys a frame line or a pause line holds.
const std::pair<int, char> letters[] = {{KEY_LEFT, 'L'}, {KEY_RIGHT, 'R'}, {KEY_UP, 'U'},
                                        {KEY_ESC, 'E'},  {KEY_Y, 'Y'},     {KEY_N, 'N'}};

}  // namespace

std::string menuline(int scancode) { return std::string("menu ") + keyname(scancode); }

std::string frameline(const std::vector<int>& keys)
{
    std::string held;
    for (int key : keys)
        for (auto [code, letter] : letters)
            if (code == key) held += letter;
    return framelineof(held);
}

bool holds(const recordline& line, int scancode)
{
    for (auto [code, letter] : letters)
        if (code == scancode) return holdsletter(line, letter);
    return false;
}

std::vector<int> keysof(const recordline& line)
{
    std::vector<int> keys;
    for (auto [code, letter] : letters)
        if (holds(line, code)) keys.push_back(code);
    return keys;
}

}  // namespace services
