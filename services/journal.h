// The player's decisions. Every key the game reads passes through here, named
// by where it is read, so that a game can be recorded as it is played, shown
// again from its recording, or verified without a window: the game's rules
// never look at a clock, so the same decisions always play out the same.
//
// A recording is plain text, one line per stage frame or decision:
//
//   evneb-recording 1 game 1.1 speed 4     the format, the game and its speed
//   menu ENTER +3120        a test of the main menu found ENTER down, 3120 ms
//                           after the line before (ESC ENTER F1 F2 F3)
//   enter story1 +1532      a wait for Enter ended (story1-4, help, credits,
//                           score, intro1-4)
//   speed 9 +800            the settings screen found digit 9 first
//   frame RU                a stage frame: the keys seen down (L R U, and E
//                           for Esc at the pause check), "-" for none
//   pause N +1200           the pause prompt saw N (Y, N or YN)
//   end 1 death 37          stage 1 ended in a death after 37 frames
//                           (death, completion, quit)
//   over score 1631         a campaign ended: "score N", "quit in stage S",
//                           "lost in stage S"
//
// Lines starting with # are comments. The end and over lines are checked
// when the recording is played again, so a recording that does not fit the
// game is found out.
#pragma once

#include <allegro.h>

#include <string>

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

// ---- What the game tells it

// A stage attempt ended: "death", "completion" or "quit", after `frames` frames.
void stageended(int stage, const char* how, int frames);
// A campaign ended: "score N", "quit in stage S" or "lost in stage S".
void campaignended(const std::string& result);

// ---- Set up by the program

// Thrown by the reads when a recording does not fit the game or cannot be read.
struct badrecording {
    std::string file;
    int line = 0;  // 0 when it is about the whole file
    std::string what;
};
// Thrown by the reads when a replay in the window ends (Esc, or its last
// line): the game goes back to its menu, and the player plays on.
struct replayended {};
// Thrown by the reads when a verified recording runs out before the game's end.
struct recordingranout {};

// Records everything read into `path`, written as play goes on (to
// path.part, renamed to path when the program ends). An existing file is
// kept unless `overwrite`. False with a reason.
bool startrecording(const std::string& path, bool overwrite, std::string& problem);
// Plays a recording: in the window at its own pace (`verify` false), where
// live Esc ends it, or headless at full speed, printing what happens. Throws
// badrecording when the file cannot be read; returns the game speed (1-9)
// it was recorded at.
int startreplay(const std::string& path, bool verify);
// Whether the reads come from a recording.
bool replaying();
// Writes what is left and puts the recording in place; for a verified
// recording, checks that nothing is left after the game's end (throws
// badrecording) and prints how it ended.
void finishjournal();
// Back to live play with nothing recorded (tests).
void resetjournal();

}  // namespace services
