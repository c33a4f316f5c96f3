// Practice and the timer of a campaign. Practice plays one stage again and
// again: each attempt as the campaign's first at it (five lives, the score
// untouched), R starting a new one at once, Y at the pause prompt going back.
// A won attempt of fewer frames than the player's best is the new best
// (services/bests.h), its recording kept. The timer overlay (stages/overlay.h)
// is drawn over each frame through the runner's hooks when it is shown (F10).
#pragma once

#include "stages/overlay.h"

#include <cstddef>
#include <string>
#include <vector>

namespace evneb {

// The game state as it was found (the lives, the level, the score), put back
// on every way out, and the reads kept out of any recording meanwhile
// (services::beginpractice, with the stage file and its hash, "" for a
// campaign stage): practice, and a stage played from the editor, leave
// nothing behind.
class practiceguard {
public:
    explicit practiceguard(const std::string& stage = "", const std::string& hash = "");
    ~practiceguard();
    practiceguard(const practiceguard&) = delete;
    practiceguard& operator=(const practiceguard&) = delete;

private:
    int life, level, bonus;
};

// A stage that may be practised.
struct practicestage {
    int number = 0;     // 1 to 4 for the campaign's stages, 0 for a stage file
    std::string path;   // its stage file
    std::string title;  // "STAGE 1", or the file's name
    std::string key;    // its key among the bests: the number, or the file's play hash (services::playhash)
    std::vector<std::string> formerkeys;  // the keys earlier builds kept its bests under: its bytes' hashes
    std::string hash;                     // a stage file's content hash, which its attempts' recordings name
    std::string problem;                  // why its file cannot be read, "" when it can (then practise() says so)
};

// The four stages of the campaign, the game's example stages (the *.stage
// files of data/stages/extra/, by name), then the player's own: the *.stage
// files in the stages/ folder of the player's data folder, by name, each
// read once (services::namedstagebytes: never through a link) for its key.
std::vector<practicestage> practicestages();
// The names of the *.stage files of a folder (anything so named but a
// folder), sorted: the player's stages folder as F5 and F6 list it. More
// stage files than any player keeps: the first of them, with one warning.
constexpr std::size_t mostownstages = 1000;
std::vector<std::string> stagefilenames(const std::string& folder);
// The stage file `name` of the player's stages folder `folder` as practice takes it.
practicestage ownpractice(const std::string& folder, const std::string& name);
// A stage named on the command line: 1 to 4, or a stage file. False with why
// in `problem`.
bool practicechoice(const std::string& word, practicestage& into, std::string& problem);

// Another player's run to race: its name as the ghost's label shows it and
// the text of its recording, verified before it is given here.
struct raceghost {
    std::string name;  // "GHOST: ANN 22 FRAMES"
    std::string recording;
};

// Plays the stage in practice until Y at the pause prompt. The first
// attempt starts at the intro; after an ending, or R, the next starts at
// once. With a run to race, its ghost is shown from the first attempt (G
// passes it among the others).
void practise(const practicestage& which, const raceghost* race = nullptr);

// F5 in the menu: the stages to practise, each with its par and the player's
// best; Up and Down choose, Enter practises, Esc goes back to the menu.
// Read live and never recorded, as the high-score table is.
void practicemenu();

// The campaign's frames, stage by stage, for the timer and the bests: each
// stage of the campaign is played through play(number).
class campaigntimer {
public:
    // With `keep`, a campaign of the player's own: its bests are kept.
    explicit campaigntimer(bool keep);
    // Plays stage `number` of the campaign once (one attempt).
    void play(int number);
    const std::vector<int>& splits() const { return taken; }

private:
    std::vector<int> taken;  // frames per stage so far, the stage being played last
    std::vector<int> pb;
    int sumofbest = 0;
    std::vector<int> practicebest;  // per stage, 0 for none
    bool keeping;
};

// Stage `number`'s par as its par file keeps it, 0 when none is known.
int stagepar(const std::string& path);

}  // namespace evneb
