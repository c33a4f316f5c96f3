// My stages (F6 in the menu): the player's own stage files, in the stages/
// folder of the player's data folder, each with its title and its par. Enter
// plays one (in practice: no life lost, R, G and the timer as there), E edits
// it, N makes a new one (stageN.stage) in the editor, Delete removes one
// after a question. Read live and
// never recorded, as practice and the high-score table are.
#pragma once

#include <string>
#include <vector>

namespace evneb {

// One of the player's stage files as the list shows it.
struct ownstage {
    std::string path;
    std::string name;   // the file's name, "tower.stage"
    std::string title;  // its title line, "" when the file cannot be read
    std::string par;    // "47 FRAMES", "CANNOT BE WON" or "NOT PROVEN"
};

// The *.stage files of the stages/ folder, by name; none without a player's folder.
std::vector<ownstage> ownstages();
// Where a new stage goes: stages/stageN.stage, the first N not taken; "" without a player's folder.
std::string newstagepath();
// Removes the stage file and the par kept beside it. False, with why, when the stage file stays.
bool removestage(const std::string& path, std::string& problem);

// The list, until Esc.
void mystages();

}  // namespace evneb
