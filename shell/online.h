// Online (F7 in the menu): the stages of the board the settings name
// ([online] board = URL), kept from the last answer and shown at once, then
// as the board answers; Enter downloads the chosen stage among the
// player's own (its SHA-256 checked) and practises it, G races the best
// run's ghost (downloaded and verified here first), B shows the stage's
// board, where Enter or G races the chosen run. With no board set it says
// how to set one. Also the runs offered to the board (a practice best, a
// won campaign: asked about the first time, [online] submit), and sharing
// a stage of My stages. Its keys are read live and never recorded, and
// nothing here runs while a recording is played back.
#pragma once

#include "platform/platform.h"

#include <string>

namespace evneb {

// One request to the board that a screen looks at on each of its passes;
// abandoned when it goes.
class boardcall {
public:
    boardcall() = default;
    ~boardcall() { stop(); }
    boardcall(const boardcall&) = delete;
    boardcall& operator=(const boardcall&) = delete;

    void start(const platform::request& r);
    void stop();
    bool running() const { return ticket != 0; }
    // True once, when the answer has come.
    bool arrived(platform::answer& into);

private:
    int ticket = 0;
};

// The screen, until Esc.
void online();

// A stage file of My stages made ready to share: the request, or false with
// why in words for the list's last line ("NO BOARD IS SET: F7 SAYS HOW").
// A stage is shared once it is proven, or with the player's winning run
// (the practice best's recording).
bool sharestage(const std::string& path, platform::request& into, std::string& problem);
// What the board's answer to a share or a run sent says, in one line.
std::string boardsaid(const platform::answer& a);

// A run the player made, offered to the board: with a board set and
// [online] submit = yes it is sent (in the background: nothing waits); with
// ask, the player is asked first and the answer kept; with no, nothing.
void offerrun(const std::string& recording);
// The last thing the board said of a run sent, for a few seconds after it
// came ("" otherwise); looks for answers as it is called.
std::string boardnews();
// Nothing sent, nothing said yet (tests).
void resetonline();

}  // namespace evneb
