// The title line and the main menu.
#pragma once

namespace evneb {

// The title line for three seconds, then the main menu's loop until Esc.
void mainmenu();

}  // namespace evneb
