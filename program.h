// The program from start-up to shutdown: the command line, the settings
// file, where the keys come from, the start-up checks, the window, the
// title and the main menu.
#pragma once

#include <string>
#include <vector>

namespace evneb {

// Runs the whole program with its command-line arguments (without the
// program's name); returns its exit status.
int runprogram(const std::vector<std::string>& args = {});

}  // namespace evneb
