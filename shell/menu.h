// The title line and the main menu.
#pragma once

namespace evneb {

// The title line for three seconds, then the main menu's loop until Esc.
void mainmenu();
// The main menu's loop until Esc, with no title before it.
void menuloop();

}  // namespace evneb
