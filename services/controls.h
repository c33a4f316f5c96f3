// The player's controls from the settings file ([keys] and [gamepad]): what
// counts as each key the game reads. By default the key itself and the
// gamepad's usual controls. The game still asks for its own keys; the seam
// answers through the mapping set here, so no rule changes.
#pragma once

#include <string>

namespace services {

// Reads the mapping from the settings file (after loadsettings()) and hands
// it to the seam: every action that is absent, or whose line names an
// unknown key or a bad button number, keeps its default; each bad line gives
// one warning naming the file, the line and the word. Two actions on one key
// or button is allowed, with a warning.
void loadcontrols();
// Every action back to its default.
void resetcontrols();

// The mapping in force, for the player to read: one line per action.
std::string describecontrols();

}  // namespace services
