// What both backends share about input: the gamepads as their driver reports
// them, the player's controls applied to the keys the game asks for, and the
// two keys the seam answers itself.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One gamepad as its driver reports it.
struct gamepad {
    std::vector<int> axes;      // -127 (left, up) to 127 (right, down), in the driver's order
    std::uint32_t buttons = 0;  // bit n: button n is down
    // The axes that may be read as directions: those centred when the pad was
    // found. A trigger rests at one end and is never taken for a direction.
    std::vector<bool> steering;
};
// Sets `steering` from the axes as they are now; called once, as the pad is found.
void padfound(gamepad& pad);

// Whether the game's key (a KEY_ constant) counts as down: any keyboard key
// bound to it is down by `keyboard`, or a control of any pad bound to it is.
bool controldown(int key, bool (*keyboard)(int scancode), const std::vector<gamepad>& pads);

// True when a key that was up is now down; remembers it in `wasdown`.
inline bool pressednow(bool down, bool& wasdown)
{
    bool pressed = down && !wasdown;
    wasdown = down;
    return pressed;
}

// Full screen, mute and the timer overlay, which the seam switches itself at
// every rest and key poll: a press of the key bound to each (F11, M and F10)
// calls `switchfullscreen`, switches the sound or shows or hides the timer.
// `down` reads a key through the player's controls.
struct toggles {
    bool fullscreendown = false, mutedown = false, timerdown = false;
};
void answertoggles(toggles& keys, bool (*down)(int key), void (*switchfullscreen)());

}  // namespace platform
