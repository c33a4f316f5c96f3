// The text of a recording: one line per stage frame or decision. It is the
// one way the game, its tests and its tools say what the player pressed; the
// journal writes it as a game is played and plays it back.
//
//   evneb-recording 2 rules 1 game 1.1 speed 4
//                           the format, the rules version it was played
//                           under (services/version.h), the game's version
//                           and speed, then the comfort options in force, if
//                           any ("... speed 4 quickretry"); a header without
//                           them is a game without them. Format 1 headers
//                           ("evneb-recording 1 game 1.1 speed 4") name no
//                           rules: theirs are rules 1.
//   stage tower.stage 5d0c…b3c4
//                           a game of one stage file (evneb --stage, or a
//                           practice attempt): the file's own name and its
//                           content hash, on the second line (earlier
//                           builds wrote a whole path and a 16-digit hash)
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
//   # a note                a comment: the game reads past it; a tool that
//                           shows the rests names each rest by the note
//                           standing where the rest falls
//
// The end and over lines are checked when the recording is played again, so
// a recording that does not fit the game is found out.
//
// The reader and the lines by their letters read no key of the library
// (the browser reads recordings with them too); the lines and keys by the
// library's scancodes are services/recordingkeys.cpp.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace services {

// The most bytes a recording may have: far more than the longest game; a
// bigger file is not a recording, and is never read.
constexpr std::uintmax_t largestrecording = 16 * 1024 * 1024;
// The most bytes of a run the game sends to a board, races as a ghost or
// takes from one: a board takes no bigger run.
constexpr std::uintmax_t largestsharedrun = 1024 * 1024;

// Thrown when a recording cannot be read or does not fit the game; its
// what() is the whole message ("recording game.rec, line 3: ...").
struct badrecording : std::runtime_error {
    badrecording(const std::string& file, int line, const std::string& what);
    std::string file;
    int line = 0;  // 0 when it is about the whole file
    std::string what;
};

// One line of a recording as read.
struct recordline {
    int number = 0;                  // in the file, from 1
    std::vector<std::string> words;  // the first is the kind ("#" for a note); no time
    long long after = 0;             // ms after the line before (decisions only)
    std::string text;                // the words, one space apart (a note: its text)
    bool note() const { return words[0] == "#"; }
};

// What a game starts with beside its rules: the player's choices, which
// change its pace and its rests but not what the keys do.
struct gamestart {
    int speed = 4;            // the game speed, 1 to 9
    bool quickretry = false;  // after a death: the stories seen skipped, a short card
};

struct recording {
    gamestart start;
    int rules = 0;     // the rules version it was played under
    std::string game;  // the version of the game that made it
    std::vector<recordline> lines;
};

// Reads a recording; throws badrecording naming `name` and the line.
recording readrecording(const std::string& text, const std::string& name);

// The keys the main menu reads, by their key names (services/keynames.h).
constexpr const char* menukeynames[] = {"ESC", "ENTER", "F1", "F2", "F3"};
// The letters a frame line holds, in the order it holds them: Left, Right,
// Up, and Esc at the pause check; a pause line holds Y and N.
constexpr const char* framekeyletters = "LRUE";

// The lines as the game writes them.
std::string headerline(const gamestart& start);               // "evneb-recording 2 rules 1 game 1.1 speed 4"
std::string menuline(int scancode);                           // "menu ENTER"
std::string speedline(int digit);                             // "speed 9"
std::string enterline(const std::string& screen);             // "enter story1"
std::string frameline(const std::vector<int>& keys);          // "frame RU", "frame -"
std::string framelineof(const std::string& letters);          // the same from letters: "RU" gives "frame RU"
std::string pauseline(bool yes, bool no);                     // "pause YN"
std::string endline(int stage, const char* how, int frames);  // "end 1 death 37"
std::string overline(const std::string& result);              // "over score 1631"
std::string stageline(const std::string& name, const std::string& hash);  // "stage NAME HASH"
std::string timed(const std::string& line, long long after);              // "menu ENTER +3120"

// The keys a frame line holds (KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_ESC), or a
// pause line (KEY_Y, KEY_N); none for any other line.
std::vector<int> keysof(const recordline& line);
// Whether a frame or pause line holds the key.
bool holds(const recordline& line, int scancode);
// The same by the key's letter (L, R, U, E, Y, N).
bool holdsletter(const recordline& line, char letter);
// The letters a frame line's text holds: "RU" for "frame RU", "" for
// "frame -" and for a line that is no frame line.
std::string frameletters(const std::string& line);
// The file a stage line names (its own name, never a folder), and its hash.
std::string stagename(const recordline& line);
std::string stagehash(const recordline& line);

}  // namespace services
