// The program from start-up to shutdown: checks, the window, the title and the main menu.
#pragma once

namespace evneb {

// Runs the whole program; returns its exit status.
int runprogram();
// The title line and the main menu loop, until Esc.
void mainmenu();

}  // namespace evneb
