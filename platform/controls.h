// What counts as each key the game reads: by default the key itself and the
// gamepad's usual controls; the player may choose other keys and buttons in
// the settings file ([keys] and [gamepad]). The game still asks for its own
// keys; both backends answer through this mapping, so no rule changes.
#pragma once

#include <cstdint>
#include <string>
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

// The mapping from the settings file, read by loadsettings(): every action
// that is absent, or whose line names an unknown key or a bad button number,
// keeps its default; each bad line gives one warning naming the file, the
// line and the word. Two actions on one key or button is allowed, with a warning.
void loadcontrols();
// Every action back to its default.
void resetcontrols();

// Whether the game's key (a KEY_ constant) counts as down: any keyboard key
// mapped to it is down by `keyboard`, or a control of any pad mapped to it is.
bool controldown(int key, bool (*keyboard)(int scancode), const std::vector<gamepad>& pads);

// The mapping in force, for the player to read: one line per action.
std::string describecontrols();

}  // namespace platform
