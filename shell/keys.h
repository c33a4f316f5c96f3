// Keys taken once as they go down, on the screens outside play: the
// high-score table, the name entry, practice, My stages, Online, Options and
// the editor. They are read live and never recorded (services::screenkey): a
// recording played back never presses one.
#pragma once

#include <cstddef>
#include <vector>

namespace evneb {

// Keys looked at one by one, each taken once when it goes down. Keys already
// down as the screen opens count only once released.
class presses {
public:
    explicit presses(const std::vector<int>& keys);
    // The keys pressed since the last look, in the order given.
    std::vector<int> look();

private:
    std::vector<int> keys;
    std::vector<bool> down;
};

// Keys read all in one poll, each taken once as it goes down, and the last
// `modifiers` of them (Ctrl, Shift) only held. Keys already down as it
// starts count once released.
class keyset {
public:
    keyset(std::vector<int> keys, std::size_t modifiers);
    // The keys pressed since the last look, in the order given; `modified`
    // says whether a modifier is held.
    std::vector<int> look(bool& modified);

private:
    std::vector<int> keys;
    std::size_t modifiers;
    std::vector<bool> down;
};

// The key that closed a screen is let go before the screen after it reads keys.
void waitforrelease(int scancode);

}  // namespace evneb
