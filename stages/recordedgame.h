// A recording played back without the platform, as `evneb --verify` plays
// it: the main menu's choices, the campaign's order of stories and stages
// (or the attempts of one stage), each attempt's frames on the keys its frame
// lines hold, the pause prompt's answers, and the ends the recording states,
// checked as they come. The browser's viewer shows it a moment at a time and
// may go back: any attempt can be played again from its start, as its game
// state then is kept.
#pragma once

#include "services/recordingformat.h"
#include "services/stagefiles.h"
#include "stages/stage.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace evneb {

// One attempt at a stage, as the recording played it.
struct recordedattempt {
    int stage = 0;                           // 1 to 4
    int life = 0, level = 0, timebonus = 0;  // the game state as it began
    int speed = 4;                           // the game speed it was played at
    std::vector<std::string> keys;           // each frame's letters, as its frame line holds them ("" for none)
    std::vector<std::string> pauses;         // each frame's answer at the pause prompt ("" for none, "Y", "N", "YN")
    ending end = ending::none;
};

class recordedgame {
public:
    // Reads the recording (`name` names it in messages) and plays it through.
    // `stagefile(n)` gives the text of the campaign's stage n (1 to 4) and,
    // for 0, of the stage file the recording's stage line names. Throws
    // services::badrecording when the recording does not fit the game, and
    // services::badstagefile for a stage file the reader refuses.
    recordedgame(const std::string& text, const std::string& name, const std::function<std::string(int)>& stagefile);
    recordedgame(const recordedgame&) = delete;
    recordedgame& operator=(const recordedgame&) = delete;

    const std::vector<recordedattempt>& attempts() const { return played; }
    // A recording of one stage from its intro, not of a campaign from the menu.
    bool onestage() const { return first != 0; }
    // How it ended, in the words of the board's verdict: "score 1631" for a
    // won campaign (or a won game of one stage), else the outcome and every
    // frame of every attempt ("completion 49", "death 12", "lost 310").
    std::string outcome() const;

    // Puts the stage at frame `frame` (0: its intro, after Enter) of attempt
    // `a`, the game state (hero::life, ...) as it was there; playing on from
    // the frame before is a single step.
    void seek(std::size_t a, int frame);
    // The attempt at the frame sought.
    const attempt& now() const { return *current; }

private:
    std::vector<services::stagefile> files;  // by stage number; 0 the recording's own
    int first = 0;                           // the stage a recording of one stage plays
    std::vector<recordedattempt> played;
    // Each campaign's result ("score 1631"), and how many attempts had ended before it.
    std::vector<std::pair<std::string, std::size_t>> results;

    std::size_t attemptnumber = 0;
    stage built;
    std::unique_ptr<attempt> current;

    void startattempt(std::size_t a);
    void step();
    friend struct recordingreader;
};

}  // namespace evneb
