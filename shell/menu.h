// The title line and the main menu.
#pragma once

#include <string>

namespace evneb {

// The title line for three seconds, then the main menu's loop until Esc.
void mainmenu();
// The main menu's loop until Esc, with no title before it.
void menuloop();

// The window's title while a recording is shown: "EV & NEB - replay of FILE";
// the menu gives the window its own title back when the replay ends.
std::string replaytitle(const std::string& file);

}  // namespace evneb
