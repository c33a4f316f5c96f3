// Stage files: a stage as plain text, one line per setting, object or list,
// every object named once and referred to by its name (docs/stages.md
// describes the format, with stage 1 as its example). The four stages of the
// campaign are such files (data/stages/), and so are the player's own.
//
// The reader checks every value, so a stage it gives can be built and played;
// the writer gives the text the reader reads back the same, as aligned tables
// with a comment row naming their columns.
#pragma once

#include "services/objectkinds.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace services {

// Thrown when a stage file cannot be read or says something a stage cannot be:
// the first fault in reading order, as one plain sentence.
struct badstagefile : std::runtime_error {
    // what() is the whole message ("stage file a.stage, line 3, at 'P1': ...").
    badstagefile(const std::string& file, int line, const std::string& word, const std::string& what);
    std::string file;
    int line = 0;      // 0 when it is about the whole file
    std::string word;  // the word at fault, as written ("" when none; a byte
                       // that is not text as "0x01")
    std::string what;
};

// The music loops a stage file may name, in the order of the seam's
// platform::music: none first, then the loops as the sound files name them
// (data/music-NAME.wav).
constexpr const char* musicnames[] = {"none", "menu", "story", "warehouse", "cave", "lowercave", "safe"};
constexpr int musiccount = sizeof musicnames / sizeof musicnames[0] - 1;  // the loops, without none

// The most bytes a stage file may have: far more than a stage of the most
// objects needs; a bigger file is not a stage file, and is never read.
constexpr std::size_t largeststagefile = 64 * 1024;

// The names a stage file goes by among the player's files and in
// recordings: the content hash of its bytes (services/datafiles.h), which
// recordings name it by; the hash earlier builds named it by; and its play
// hash (playhash, below), which its par and its bests are kept under. All ""
// when it is not a readable file of at most largeststagefile bytes; `play`
// also when the reader does not take it.
struct stagehashes {
    std::string hash, former, play;
};
stagehashes hashstagefile(const std::string& path);

// One object, as its line gives it (its kind's columns, services/objectkinds.h). Positions are screen pixels, an
// object's (x, y) the top-left corner of its picture; a floor's x is its left end and its y the height the hero stands
// at; a laser runs from (x, y) to (x2, y2).
struct stageobject {
    piece kind = piece::hero;
    std::string name;
    int x = 0, y = 0;
    int x2 = 0, y2 = 0;    // a laser's second end
    bool vertical = true;  // a laser's kind: vertical or horizontal
    int tiles = 0;         // a floor's, 50 pixels each
    int phase = 0;         // a laser's or a fading spike's cycle at the start, 0 to 59
    std::string picture;   // a picture file's name without ".bmp"; none for a laser
};

// A floor's tiles, 1 to mosttiles; a laser's or a fading spike's phase, 0 to
// phases - 1 (its cycle's frames); a patroller's extra speed, 0 to mostextra.
constexpr int mosttiles = 13;
constexpr int phases = 60;
constexpr int mostextra = 50;

// One step of the enemy order: a patroller with its direction (1 left, 2 up,
// 3 right, 4 down) and extra speed, or a chaser (direction 0).
struct enemymove {
    std::string name;
    int direction = 0;
    int extra = 0;
};

// One step of the draw order: an object drawn by its kind's rule, a laser's
// "beam" or "emitters", or one of the words "shield", "lives" and "distance".
struct drawstep {
    std::string name;
    std::string part;  // "beam" or "emitters" for a laser, else ""
};

struct stagefile {
    std::vector<std::string> about;  // the comment lines at the top, without their "# "
    int number = 1;                  // its place in the campaign, 1 to 4
    std::string title;
    std::string stagecard, levelcard;  // the title cards of its intro; "" for none: the title is shown
    std::string background;
    std::string music;                 // the loop: menu, story, warehouse, cave, lowercave, safe or none
    std::string lives;                 // the name before "LIVES LEFT"
    int countdown = 0;                 // won when the backup distance, from this, reaches 0; 0: won at the exit
    std::string introline;             // a line of text on the intro ("" for none)
    int closing = 0;                   // ms rested before the stage is torn down, on every way out
    std::vector<stageobject> objects;  // in the order they are made
    std::vector<std::string> holdlist, holdchain;  // floors, held in turn / until the first that holds
    std::vector<enemymove> moves;
    std::vector<std::string> hazards;  // lasers and fading spikes, advanced in turn
    std::vector<std::string> lethal;   // the contact tests in turn; "fall" for the bottom of the screen
    std::vector<drawstep> draw;
};

// What a stage file may hold at most: objects, names in one list (the
// lines of a list count together), characters on a line.
constexpr int mostobjects = 64;
constexpr int longestlist = 256;
constexpr int longestline = 200;

// Reads a stage file's text; `name` names it in messages. Throws badstagefile.
stagefile readstagefile(const std::string& text, const std::string& name);
// Reads the file at `path` (services::readbytes: a regular file of at most
// the largest a stage file may be, read once). Throws badstagefile.
stagefile loadstagefile(const std::string& path);
// The same, with the bytes read in `bytes`: what else needs them (a hash, a
// par, the pictures' lines) takes them from there, and the file is read once.
stagefile loadstagefile(const std::string& path, std::string& bytes);
// The bytes of the stage file at `path`, read as loadstagefile() reads them;
// "" with why in `problem` ("there is no such file", "it is too large to be
// a stage file", ...) when it cannot be read.
std::string stagefilebytes(const std::string& path, std::string& problem);
// The same for a stage file found in a folder under `name` (the player's
// stages folder, beside a recording): read as services::readnamed reads,
// never through a link.
std::string namedstagebytes(const std::string& folder, const std::string& name, std::string& problem);
// A refusal as every message gives it: "FILE, line N, at 'WORD': WHAT",
// the word cut to a readable length.
std::string describe(const badstagefile& bad);
// The text of a stage file, which readstagefile() reads back the same.
std::string writestagefile(const stagefile& s);
// What decides a stage's play, as a canonical text: its number, its goal,
// its objects with their places and parameters, and its orders, written one
// to a line with single spaces; its title, cards, background, music,
// pictures, lives' name, intro line, closing rest and comments left out.
std::string playtext(const stagefile& s);
// The SHA-256 of playtext(), as 64 lower-case hexadecimal digits: two stages
// alike in all that decides play have one play hash, so a change of title,
// background, music or pictures keeps a stage's par and its bests.
std::string playhash(const stagefile& s);

// Why a stage cannot be what it says ("" when it can), with the line's
// number, as readstagefile() would find it in the file writestagefile() makes.
std::string stageproblem(const stagefile& s);

// What a stage the reader takes may still hold by mistake: each object
// that a list leaves out, in the order the objects are made, one sentence
// each naming the object and the list ("P2, a patroller, is not in the
// lethal list: it cannot hurt the hero"). The stage plays as it is.
std::vector<std::string> stagewarnings(const stagefile& s);

// The object called `name`, or null.
const stageobject* findobject(const stagefile& s, const std::string& name);

}  // namespace services
