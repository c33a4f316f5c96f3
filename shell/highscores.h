// The high-score table's screens: the table itself (F4 in the menu), and the
// name entry after a won campaign whose score makes the ten best. Their keys
// are read live and never recorded (services::screenkey): a recording played
// back never opens them.
#pragma once

#include <string>
#include <vector>

namespace evneb {

// Starts recording the campaign that the menu's Enter just started into a
// run of its own (services/scores.h), at the speed in force; its path, or ""
// when it is not recorded (a replay, no player's folder, or the folder
// cannot be written: one warning).
std::string recordrun();

// After a won campaign of the player's own whose score makes the table: the
// name entry, then the entry with its run (a path, "" for none) and the
// speed the campaign started at. Nothing when the score does not make it.
void offertable(const std::string& run, int score, int speed);

// How a name is entered, key by key: typed (letters, digits, space,
// Backspace) or chosen letter by letter with the pad (Up and Down change the
// letter being chosen, Right moves on to the next, Left takes one back). The
// name offered stands until the first change, which starts a new one (Right
// keeps it and moves on).
class nameentry {
public:
    explicit nameentry(const std::string& offered) : text(offered), untouched(!offered.empty()) {}
    void type(char c);
    void backspace();
    void up();
    void down();
    void right();
    // The name as shown, and whether its last letter is being chosen.
    const std::string& shown() const { return text; }
    bool choosing() const { return open; }
    bool offered() const { return untouched; }
    // The name to keep: without spaces at its ends; "" when there is none.
    std::string name() const;

private:
    std::string text;
    bool untouched;
    bool open = false;  // the last letter is the pad's, still being chosen
    void change();
    void step(int by);
};

// The name the player goes by: the one last entered in the table ([scores]
// name), or the game's own first offer when none is kept.
std::string playername();

// The table, until Esc: rank, name, score, speed, date and the mark of a
// run that verifies to its score; Up and Down choose, Enter on an entry with
// a run that plays through starts watching it (services::watchrun), at the
// run's own speed and comfort options. Returns the player's own game delay,
// to be put back when the run has been watched (with quickretry, which the
// caller keeps), or 0 when the player went back to the menu.
int highscores();

}  // namespace evneb
