// The player's decisions. Every key the game reads passes through here, named
// by where it is read, so that a game can be recorded as it is played (in the
// text of services/recordingformat.h), shown again from its recording, or
// verified without a window: the game's rules never look at a clock, so the
// same decisions always play out the same.
#pragma once

#include "services/recordingformat.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace services {

// ---- The game's reads

// One test of the main menu's pass: true when the key is down.
bool menukey(int scancode);
// One test of the settings screen's poll: true when digit 1-9 is down.
bool speedkey(int digit);
// Waits, polling without rest, until Enter is down. `screen` names the wait:
// story1-4, help, credits, score, intro1-4.
void waitforenter(const char* screen);
// A stage frame: beginframe() before its first read, then framekey() for
// each arrow the rules read and for Esc at the pause check.
void beginframe();
bool framekey(int scancode);
// One poll of the pause prompt: Y, then N.
bool promptkey(int scancode);
// A key of the screens kept out of recordings (F4 in the menu, the
// high-score table, the name entry): read live and never written down; a
// recording played back never presses one.
bool screenkey(int scancode);
// The same for several keys at once, read in one poll: which are down.
std::vector<bool> screenkeys(const std::vector<int>& scancodes);

// ---- What the game tells it

// A stage attempt ended: "death", "completion" or "quit", after `frames` frames.
void stageended(int stage, const char* how, int frames);
// A campaign ended: "score N", "quit in stage S" or "lost in stage S".
void campaignended(const std::string& result);

// ---- Set up by the program, the tests and the tools

// Thrown by the reads when a replay in the window ends (Esc, or its last
// line): the game goes back to its menu, and the player plays on.
struct replayended {};
// Thrown by the reads when a recording played through runs out: played
// back as a script, wherever it runs out; verified, only where it has said
// all it had to (after a campaign's end, or a stage's end in a recording of
// one stage). Verified and cut short anywhere else, it is a badrecording.
struct recordingranout {};

// Records everything read into `path`, written as play goes on (to
// path.part, renamed to path when the program ends), from a header saying
// how the game starts. An existing file is kept unless `overwrite`. False
// with a reason.
bool startrecording(const std::string& path, bool overwrite, std::string& problem, const gamestart& start = {});

// How a recording is played back.
enum class playback {
    window,  // in the window at its own pace; a live Esc ends it, and the player plays on
    verify,  // at once, with no window, keeping each stage's end and the campaign's result (playedback)
    script,  // at once and silently: tests and tools drive the game with it; its end and
             // over lines are checked where they stand, and may be left out
};
// Plays a recording's text (`name` names it in messages). Throws
// badrecording when it cannot be read; returns how the game it holds starts
// (its speed and comfort options), which the game must take on.
gamestart startplaying(const std::string& text, const std::string& name, playback how);
// The same from a file.
gamestart startreplay(const std::string& path, playback how);
// A game of one stage file: the recording being written names the file (by
// its own name, never its folder) and its content hash (before any read).
void recordstage(const std::string& path, const std::string& hash);
// The stage file the recording being played back names (its own name), ""
// for none; `hash` is given its content hash as recorded.
std::string recordedstage(std::string& hash);
// The stage a recording of one stage plays from its intro, as its first
// line says ("enter intro2": 2); 0 for a recording that starts at the menu.
int recordedonestage();

// What a recording played through (playback::verify) showed, as it went.
struct attemptplayed {
    int stage = 0;
    std::string end;  // "death", "completion", "quit"
    int frames = 0;
};
struct playedrecording {
    int rules = 0;
    std::string game;  // the version of the game that made it
    gamestart start;
    int onestage = 0;  // recordedonestage()
    std::vector<attemptplayed> attempts;
    // Each campaign's end ("score 1631", "quit in stage 3", "lost in stage
    // 2"), and how many attempts had ended before it.
    std::vector<std::pair<std::string, std::size_t>> results;
};
// The last recording played back, as far as it went.
const playedrecording& playedback();

// The campaign that the menu's Enter, just read, started is recorded into
// a run of its own at `path` as well (a new file: its folder is made), from
// a header with `start` and that Enter to the campaign's over line, written as
// play goes on. False when the reads come from a recording, or with why in
// `problem` when the file cannot be made.
bool beginrun(const std::string& path, const gamestart& start, std::string& problem);
// Shows a recorded run in the window, as --replay does, from the menu's
// next test: the player's own source (and its recording, if any) is put
// aside until the run ends (replayended) and then plays on. Throws
// badrecording when it cannot be read; returns how it starts (its speed
// and comfort options).
gamestart watchrun(const std::string& path);
// A run being watched that failed (badrecording): the player's own source
// plays on at once.
void stopwatching();

// Practice (F5 in the menu) is kept out of recordings, as the high-score
// table is: between beginpractice() and endpractice() the reads go on from
// where they came (the player at the keys, or a script in tests and tools),
// but nothing reaches the session's recording or a campaign's run. Each
// attempt is written down on its own instead, as a recording of one stage
// from its intro: `stage` is the stage file it plays ("" for a campaign
// stage, whose recording needs no stage line).
void beginpractice(const std::string& stage = "", const std::string& hash = "");
// A new attempt begins: what was written down goes. With `quick`, the
// attempt starts without waiting at its intro (R, or after an ending): its
// Enter is written down as pressed at once, at `screen`.
void newattempt(bool quick, const char* screen);
// The attempt written down so far: the text of a recording at game speed `speed`.
std::string attempttext(int speed);
void endpractice();
// A key of practice itself (R, G), read live and never written down.
bool practicekey(int scancode);

// Whether the reads come from a recording.
bool replaying();
// Whether the session is being recorded (--record): a comfort option
// changed now would not be in its recording, so it waits for the next start.
bool recordingsession();
// Whether a recording played back has a line left, notes aside.
bool recordingleft();
// The note standing at this place of a recording played back (see
// recordingformat.h), taken; "" when there is none. Tools that show the
// game's rests ask at each rest.
std::string takenote();

// Writes what is left and puts the recording in place; for a recording
// played through, checks that nothing is left after the game's end (throws
// badrecording).
void finishjournal();
// Back to live play with nothing recorded (tests).
void resetjournal();

}  // namespace services
