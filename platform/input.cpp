/*
 * Turns a question about one of the game's keys into an answer from the keyboard keys and pad
 * controls bound to it. controldown() finds the key's row in a fixed action table, and that row's
 * index also picks the player's binding. padfound() has to run on a pad before its axes count,
 * since directions are read only through the flags it sets. answertoggles() builds on key states
 * read by its caller and acts only on the change from up to down. The control map and the typing
 * and timer flags are one set for the whole program.
 */
#include "platform/input.h"

#include "platform/platform.h"

#include <cstdlib>

namespace platform {

namespace {

// clang-format off
//   name          key         stick       button
const std::vector<action> gameactions = {
    {"left",       KEY_LEFT,   way::left,  -1},
    {"right",      KEY_RIGHT,  way::right, -1},
    {"jump",       KEY_UP,     way::up,     0},
    {"down",       KEY_DOWN,   way::down,  -1},
    {"enter",      KEY_ENTER,  way::none,   7},
    {"esc",        KEY_ESC,    way::none,   6},
    {"yes",        KEY_Y,      way::none,   3},
    {"no",         KEY_N,      way::none,   1},
    {"help",       KEY_F1,     way::none,  -1},
    {"settings",   KEY_F2,     way::none,  -1},
    {"credits",    KEY_F3,     way::none,  -1},
    {"speed1",     KEY_1,      way::none,  -1},
    {"speed2",     KEY_2,      way::none,  -1},
    {"speed3",     KEY_3,      way::none,  -1},
    {"speed4",     KEY_4,      way::none,  -1},
    {"speed5",     KEY_5,      way::none,  -1},
    {"speed6",     KEY_6,      way::none,  -1},
    {"speed7",     KEY_7,      way::none,  -1},
    {"speed8",     KEY_8,      way::none,  -1},
    {"speed9",     KEY_9,      way::none,  -1},
    {"fullscreen", KEY_F11,    way::none,  -1},
    {"mute",       KEY_M,      way::none,  -1},
};
// clang-format on

// An axis further than this from the centre when its pad is found rests off
// centre: a trigger.
constexpr int centred = 63;

// Filled from gameactions during static initialisation, so it must stay below that table.
controlmap current = defaultcontrols();
bool namebeingtyped = false;
bool timeron = false;

bool typeskey(int scancode)
{
    return (scancode >= KEY_A && scancode <= KEY_Z) || (scancode >= KEY_0 && scancode <= KEY_9) ||
           scancode == KEY_SPACE;
}

// Whether the mute action is bound to a key that types.
bool mutetypes()
{
    // Looks at every key bound to mute, not the one pressed: with M and F4 both bound, F4 does not
    // mute during typing either.
    for (std::size_t action = 0; action < gameactions.size(); ++action)
        if (gameactions[action].key == KEY_M)
            for (int scancode : current.bindings[action].keys)
                if (typeskey(scancode)) return true;
    return false;
}

bool pushed(const gamepad& pad, std::size_t axis, int sign)
{
    if (axis >= pad.axes.size() || axis >= pad.steering.size() || !pad.steering[axis]) return false;
    // Multiplied out so that no division rounds: at a dead zone of 25 the limit is 3175, so
    // position 31 (3100) is not a push and 32 (3200) is.
    return sign * pad.axes[axis] * 100 > current.deadzone * 127;
}

bool paddown(const gamepad& pad, std::size_t action)
{
    // A button number must be 0 to 31, since a shift outside the width of the mask is undefined.
    for (int button : current.bindings[action].buttons)
        if ((pad.buttons >> button) & 1u) return true;
    // The left stick is the first two axes; a d-pad comes last, after the
    // sticks and triggers (with fewer than four axes, the stick is the d-pad).
    const std::size_t dpad = pad.axes.size() >= 4 ? pad.axes.size() - 2 : 0;
    // With eight axes the d-pad is axes 6 and 7; pushed() turns down an axis the pad lacks.
    switch (gameactions[action].stick) {
    case way::left: return pushed(pad, 0, -1) || pushed(pad, dpad, -1);
    case way::right: return pushed(pad, 0, 1) || pushed(pad, dpad, 1);
    case way::up: return pushed(pad, 1, -1) || pushed(pad, dpad + 1, -1);
    case way::down: return pushed(pad, 1, 1) || pushed(pad, dpad + 1, 1);
    default: return false;
    }
}

}  // namespace

const std::vector<action>& actions() { return gameactions; }

controlmap defaultcontrols()
{
    // Bindings are added in table order because they are looked up by index; a button of -1 leaves
    // the list empty.
    controlmap fresh;
    for (const action& a : gameactions) {
        binding b;
        b.keys = {a.key};
        if (a.button >= 0) b.buttons = {a.button};
        fresh.bindings.push_back(b);
    }
    return fresh;
}

void setcontrols(const controlmap& controls) { current = controls; }

const controlmap& controls() { return current; }

void padfound(gamepad& pad)
{
    pad.steering.clear();
    for (int position : pad.axes) pad.steering.push_back(std::abs(position) <= centred);
}

bool controldown(int key, bool (*keyboard)(int scancode), const std::vector<gamepad>& pads)
{
    std::size_t action = 0;
    while (action < gameactions.size() && gameactions[action].key != key) ++action;
    // A key outside the table, such as F10, is read straight from the keyboard and no pad can
    // stand for it.
    if (action == gameactions.size()) return keyboard(key);
    for (int scancode : current.bindings[action].keys)
        if (keyboard(scancode)) return true;
    for (const gamepad& pad : pads)
        if (paddown(pad, action)) return true;
    return false;
}

void answertoggles(toggles& keys, bool (*down)(int key), void (*switchfullscreen)())
{
    if (pressednow(down(KEY_F11), keys.fullscreendown)) switchfullscreen();
    const bool mutedown = down(KEY_M);
    if (namebeingtyped && mutetypes())
        keys.mutedown = mutedown;  // the press types; it is not taken again when typing ends
    else if (pressednow(mutedown, keys.mutedown))
        setmuted(!muted());
    if (pressednow(down(KEY_F10), keys.timerdown)) timeron = !timeron;
}

void settimershown(bool on) { timeron = on; }

bool timershown() { return timeron; }

void typing(bool on) { namebeingtyped = on; }

}  // namespace platform
