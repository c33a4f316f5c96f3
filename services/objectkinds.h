// The catalog of object kinds: one row per kind of object a stage is made
// of, saying everything about the kind that is not a rule of play: its word
// in a stage file, its name in a sentence, the editor's label and key, the
// prefix of the names the editor gives, where it may stand, the columns of
// its line, the picture a new one wears, the orders of a frame it joins and
// its layer among the draw order's. The stage file reader and writer
// (services/stagefiles.h), the builder (stages/stages.h), the editor
// (shell/stageedit.h, shell/editor.h) and the board's pages (board/pages.h)
// read these rows instead of each keeping a table of its own.
//
// Adding a kind: a value of `piece`, its row in objectkinds.cpp, the world
// object that plays it (world/) and the builder's rule that makes it
// (stages/stages.cpp, which the compiler holds to one rule per row), its
// picture (tools/artgen.cpp); docs/stages.md lists every step.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace services {

// The kinds of object a stage is made of, in the order of the catalog's rows.
enum class piece { hero, patroller, chaser, laser, spike, fadingspike, floor, key, exit };
constexpr int kindcount = 9;

struct stageobject;  // services/stagefiles.h

// Where an object of a kind may stand: the range of its x and of its y.
struct area {
    int left, right, top, bottom;
};
// Still things stand on the screen; enemies and lasers may start up to a
// screen's width or height away from it.
constexpr area onscreen{0, 639, 0, 479};
constexpr area everywhere{-640, 1280, -480, 960};

// The orders of a frame a kind's objects stand in (the stage file's lists),
// as flags: the reader lets an object stand only in the orders of its kind,
// warns of one that an order of its kind leaves out, and the editor puts a
// new one in each.
struct order {
    enum : int {
        held = 1,      // the holdlist or the holdchain (a new one: the holdchain)
        walks = 2,     // a move line with a direction and an extra speed (a new one: left, 0)
        homes = 4,     // a move line of its name alone
        hazard = 8,    // the hazards: its cycle advances
        lethal = 16,   // the lethal list: touching it kills
        drawn = 32,    // the draw order, whole
        inparts = 64,  // the draw order in two steps, NAME.beam and NAME.emitters
    };
};

// A fault a kind's own rule finds in its line: the column whose word is at
// fault, and why, as one plain sentence.
struct linefault {
    std::string column;
    std::string why;
};
// A kind's own rule for its line beyond each column's range, asked after
// each column is read (`column`, the object read so far) so that the first
// fault in reading order is the one said.
using linerule = std::optional<linefault> (*)(const stageobject& o, const std::string& column);

struct kindrow {
    piece kind;
    const char* word;     // the word that starts its line in a stage file
    const char* named;    // the kind as a sentence names it: "a fading spike", "an exit"
    const char* many;     // its objects as a sentence counts them: "3 fading spikes"
    const char* label;    // its word on the editor's panel
    char key;             // the editor's key that chooses it ('1' to '9', or a letter)
    const char* prefix;   // the editor names new ones PREFIX1, PREFIX2, ...
    area stands;          // where its line may place it
    const char* columns;  // its line's words after the name, as the column row names them
    const char* picture;  // the picture a new one wears, without .bmp ("" for a kind with none)
    int orders;           // the orders it joins (order's flags)
    int layer;            // where a new one joins the draw order, lowest first (its beam; its emitters one above)
    bool single;          // a stage has at most one
    linerule rule;        // its own rule for its line, or null
};

// The kind's row; `p` is any value of `piece`.
const kindrow& rowof(piece p);
// The rows, in the order of `piece`.
const std::vector<kindrow>& catalog();
// The kind whose word starts a stage file's line, or null.
const kindrow* kindcalled(const std::string& word);
// The words of a kind's columns ("x", "y", "picture").
std::vector<std::string> columnsof(piece p);
// Whether the kind's line has the column (one of columnsof()).
bool hascolumn(piece p, const std::string& column);
// "hero", "patroller", ...: the word that starts an object's line.
const char* piecename(piece p);

}  // namespace services
