// What the stage editor does to a stage file, apart from the screen: places,
// moves, sizes and removes objects, changes their properties and the stage's
// settings, and undoes and redoes. Every change is made on a copy and kept only
// when the stage file reader would take the result (services::stageproblem),
// so the editor never holds a stage that cannot be saved, read back and played.
#pragma once

#include "services/stagefiles.h"

#include <string>
#include <vector>

namespace evneb {

// The pieces the editor places, every kind of the catalog
// (services/objectkinds.h), in the order of its panel: by their keys, 1 to
// 9 and then letters.
const std::vector<services::piece>& editpieces();
// The panel's short word for a piece, its row's: "HERO", "FLOOR", "FADING" ...
const char* piecelabel(services::piece p);

// The stage a new file starts as: the hero on one long floor, a key along it
// and the exit at its far end, won at the exit.
services::stagefile startingstage(const std::string& title);

// A stage's title made from a file name: its printable characters, at most 40.
std::string titlefromname(const std::string& name);

// The floor picture the stage's floors use: the first floor's, or the
// warehouse's when it has none.
std::string floorpicture(const services::stagefile& s);

// The directions of a patroller's move line, 1 to 4: "left", "up", "right", "down".
const char* directionname(int direction);

class stageedit {
public:
    explicit stageedit(services::stagefile start);

    const services::stagefile& file() const { return current; }
    // Goes up by one with every change, undo and redo.
    int version() const { return changes; }
    // Why the last change was refused ("" when it was made).
    const std::string& problem() const { return refusal; }

    // Places a new piece with its top-left corner at (x, y) (a floor's tiles,
    // a laser's first end); the hero, the key and the exit, of which a stage
    // has one, move there instead when they are there already. Its name, or ""
    // when it cannot be placed.
    std::string place(services::piece p, int x, int y);
    // Moves an object so that its line says (x, y): a floor's left end and
    // height, a laser's first end (the second keeps its distance).
    bool moveto(const std::string& name, int x, int y);
    // Moves one end of a laser (1 or 2); the other end stays, and the beam
    // keeps its kind.
    bool moveend(const std::string& name, int end, int x, int y);
    bool settiles(const std::string& name, int tiles);
    // Takes an object out, with every naming of it in the orders. The hero
    // stays; so do the key and the exit of a stage won at the exit.
    bool remove(const std::string& name);

    // The properties: a patroller's direction (its first move line) turns to
    // the next; a patroller's extra speed, a laser's or fading spike's phase
    // and a floor's tiles change by `by` (kept within their ranges); a laser
    // turns between vertical and horizontal about its first end.
    bool turn(const std::string& name);
    bool change(const std::string& name, int by);
    bool flip(const std::string& name);

    // The stage's settings: its title (1 to 40 characters), the next background, floor picture (every
    // floor's) and music loop; the goal between the exit and a countdown
    // (which has no key and no exit; back at the exit, they stand where
    // they stood); the countdown's length by `by`.
    bool retitle(const std::string& title);
    // The intro's cards: none (the intro shows the title), then the
    // campaign's stage 1 to 4 cards, in turn.
    bool nextcards();
    // The intro's line of text ("" for none, up to 58 characters) and the
    // name on the lives line (1 to 8 capital letters).
    bool setintro(const std::string& line);
    bool setlives(const std::string& name);
    bool nextbackground();
    bool nexttiles();
    bool nextmusic();
    bool switchgoal();
    bool changecountdown(int by);

    bool undo();
    bool redo();
    bool canundo() const { return !undos.empty(); }
    bool canredo() const { return !redos.empty(); }

    // A drag: the changes between begindrag() and enddrag() are undone as one.
    void begindrag();
    void enddrag();

private:
    services::stagefile current;
    std::vector<services::stagefile> undos, redos;
    bool dragging = false;
    services::stagefile dragstart;
    int changes = 0;
    std::string refusal;
    std::vector<services::stageobject> goalobjects;  // the key and the exit a countdown took away

    // Makes the change on a copy and keeps it when the stage can be so.
    template <typename Change>
    bool apply(Change change);
    bool refuse(const std::string& why);
};

}  // namespace evneb
