/*
 * Turns the text of a stage file into a stagefile and back again. readstagefile() checks the bytes
 * and the first line, then hands each later line that is neither blank nor a comment to one
 * reader, which sorts it by its first word into a setting, an object or a list, and finish()
 * judges the stage as a whole. Lines are read in a single pass, so an object must be made before a
 * list names it. A fault stops the reading with a badstagefile that carries the file, line and
 * word. writestagefile() lays a stage out through the same table of columns, and stageproblem()
 * runs the writer and then the reader to judge a stage held in memory.
 */
#include "services/stagefiles.h"

#include "services/words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace services {

namespace {

// Both the reader's check of the first line and the writer use this number. The "evneb-play 1"
// that starts playtext() is a separate version, written out there.
constexpr int formatversion = 1;

using words = std::vector<std::string>;

// An enemymove holds its direction as an index into this table, so the order of the words must
// stay. Index 0 is the empty word and stands for no direction, which is how a chaser's move is
// told from a patroller's.
const char* const directions[] = {"", "left", "up", "right", "down"};
// readline() sends these words to reader::setting(), which has one branch for each. A word added
// here without a branch there would be accepted and its value dropped.
const char* const settings[] = {"number", "title", "cards", "background", "music", "lives", "goal", "intro", "closing"};
// In reader::list() "draw" has no test of its own but falls to the last branch, so a word added
// here needs its own branch or its items are read as draw steps.
const char* const lists[] = {"holdlist", "holdchain", "move", "hazards", "lethal", "draw"};

// Words of the lists that are not objects' names, and the one list each stands in.
struct reservedword {
    // No object may take one of these words as its name, because a list naming it could then mean
    // either the object or the special step. The match is exact, so "Fall" is still free as a
    // name.
    const char* word;
    const char* list;
};
const reservedword reserved[] = {{"fall", "lethal"}, {"shield", "draw"}, {"lives", "draw"}, {"distance", "draw"}};

template <typename list>
bool among(const list& all, const std::string& word)
{
    // The word is a std::string, so entries that are const char* are compared by their text and
    // not by their address.
    return std::find(std::begin(all), std::end(all), word) != std::end(all);
}

// The words of a list as a sentence gives them: "none, menu and safe".
template <typename list>
std::string oneof(const list& all)
{
    // The separator goes before each word: nothing before the first, " and " before the last, ", "
    // before the others. A list of one word is therefore just that word.
    std::string text;
    const std::size_t n = std::size(all);
    for (std::size_t i = 0; i < n; ++i) text += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::string(all[i]);
    return text;
}

// "a hero", "a fading spike", "an exit": a kind as a sentence names it.
std::string akind(piece kind) { return rowof(kind).named; }

// What each column of an object's line holds (services/objectkinds.h names
// a kind's columns): a number within its range, or a word.
enum class range { across, down, tiles, phase, word };
struct column {
    const char* word;          // as the catalog and the column row name it
    // A pointer to a member, so one table serves reading and writing alike. "x" and "x1" fill the
    // same field, as do "y" and "y1"; they differ only in the word that files and messages use.
    int stageobject::*number;  // the number it holds; null for a word
    range within;              // across and down: where the kind stands
    const char* said;          // what a message calls it: "a floor's number of tiles"
};
// clang-format off
const column columns[] = {
//   word       number                 within         said
    {"x",       &stageobject::x,       range::across, "x"},
    {"x1",      &stageobject::x,       range::across, "x1"},
    {"x2",      &stageobject::x2,      range::across, "x2"},
    {"y",       &stageobject::y,       range::down,   "y"},
    {"y1",      &stageobject::y,       range::down,   "y1"},
    {"y2",      &stageobject::y2,      range::down,   "y2"},
    {"tiles",   &stageobject::tiles,   range::tiles,  "number of tiles"},
    {"phase",   &stageobject::phase,   range::phase,  "phase"},
    {"kind",    nullptr,               range::word,   "kind"},     // vertical or horizontal
    {"picture", nullptr,               range::word,   "picture"},  // a picture file's name without .bmp
};
// clang-format on

// A column the catalog names; a word that names none is a fault of the catalog.
const column& columnnamed(const std::string& word)
{
    for (const column& c : columns)
        if (word == c.word) return c;
    // This is a std::logic_error and not a badstagefile, so the handlers for a bad stage file let
    // it through: the fault lies in the program's tables and not in what a player wrote.
    throw std::logic_error("the catalog of object kinds names a column '" + word + "' that stage files have not");
}

// A column's value as a line writes it.
std::string valueof(const stageobject& o, const std::string& word)
{
    const column& c = columnnamed(word);
    // A column with a number pointer is read through it. Of the two word columns only "kind" is
    // tested, so a third word column would come out as the picture until it had a case here.
    if (c.number) return std::to_string(o.*c.number);
    if (word == "kind") return o.vertical ? "vertical" : "horizontal";
    return o.picture;
}

// The shape of a kind's line, as a message gives it: "floor NAME TILES X Y PICTURE".
std::string shapeof(piece kind)
{
    std::string shape = std::string(piecename(kind)) + " NAME";
    // The word is taken by value because it is changed in place for the message; the catalog's own
    // words stay in lower case.
    for (std::string word : columnsof(kind)) {
        if (word == "kind")
            word = "vertical|horizontal";
        else
            std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
        shape += " " + word;
    }
    return shape;
}

// Holds everything known while one file is read, so each file needs a fresh reader. The maps keep
// line numbers, so that a fault found late can still point at the line that caused it.
struct reader {
    std::string name;  // the file, for messages
    int line = 0;      // the line being read
    stagefile s;
    std::map<std::string, int> seen;   // the settings read, with their lines
    std::map<std::string, int> made;   // every object's name, with its line
    // Filled before the first line is read and used for messages alone: it tells a name that comes
    // too early from one that no object has.
    std::map<std::string, int> ahead;  // every object line's name in the file, with its first line
    std::map<std::string, int> drawn;  // "shield" and "distance" in the draw order, with their lines
    // Where the goal was set, for the fault of a stage that has neither an exit nor a countdown:
    // no object's line could be blamed for that.
    int goalline = 0;

    // Throws, and so never returns. The checks below count on that: refer(), for one, goes on to
    // use its pointer straight after the branch that calls this for a null one.
    [[noreturn]] void bad(const std::string& word, const std::string& what) const
    {
        throw badstagefile{name, line, word, what};
    }
    [[noreturn]] void badat(int at, const std::string& word, const std::string& what) const
    {
        throw badstagefile{name, at, word, what};
    }

    // Takes digits with an optional minus sign in front, and both limits are allowed values. "007"
    // reads as 7, while "+5" and "1.5" are refused.
    int number(const std::string& word, int low, int high, const std::string& what) const
    {
        // Six characters at most keep std::stoi from overflowing: the extremes are 999999 and
        // -99999. A lone "-" needs its own test, because all_of over no characters is true and
        // std::stoi would then throw an exception that is not a badstagefile.
        bool digits =
            !word.empty() && word.size() <= 6 && word != "-" &&
            std::all_of(word.begin() + (word[0] == '-'), word.end(), [](char c) { return c >= '0' && c <= '9'; });
        int value = digits ? std::stoi(word) : 0;
        if (!digits || value < low || value > high)
            bad(word, what + " is a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return value;
    }
    // Callers run this before they index into the words. A short line is blamed on its first word,
    // a long one on the first word too many: for "lives EV NEB" the count is 3 against 2, and the
    // message points at "NEB".
    void count(const words& w, std::size_t n, const std::string& shape) const
    {
        if (w.size() < n) bad(w[0], "the line is cut short (it is '" + shape + "')");
        if (w.size() > n) bad(w[n], "the line holds more than '" + shape + "'");
    }
    std::string picture(const std::string& word) const
    {
        // Dots and slashes are not among the characters allowed, so the word can hold neither an
        // extension nor a folder.
        bool plain = !word.empty() && word.size() <= 32 && std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
        if (!plain)
            bad(word, "a picture is named by its file without .bmp, in up to 32 lower-case letters, digits, _ and -");
        return word;
    }
    // The rest of the line after its first word, for texts.
    static std::string rest(const std::string& raw)
    {
        // Works on the raw line and not on its split words, so that runs of spaces inside a text
        // survive. In "title  The  Cave " the first blank is at 5, the text starts at 7 and its
        // last letter is at 15, so 15 + 1 - 7 = 9 characters are kept: "The  Cave".
        std::size_t from = raw.find_first_not_of(" \t");
        from = raw.find_first_of(" \t", from);
        from = from == std::string::npos ? std::string::npos : raw.find_first_not_of(" \t", from);
        if (from == std::string::npos) return "";
        return raw.substr(from, raw.find_last_not_of(" \t") + 1 - from);
    }

    void setting(const words& w, const std::string& raw)
    {
        const std::string& key = w[0];
        // Only words from the settings table reach this point, so the key is known; what remains
        // to be checked is whether the file has set it before.
        if (seen.count(key))
            bad(key, "'" + key + "' is set twice (line " + std::to_string(seen[key]) + " set it first)");
        seen[key] = line;
        if (key == "number") {
            count(w, 2, "number N");
            s.number = number(w[1], 1, 4, "the stage's number");
        } else if (key == "title" || key == "intro") {
            std::string text = rest(raw);
            std::size_t longest = key == "title" ? 40 : 58;
            if (text.empty()) bad(key, "the " + key + " has no text");
            if (text.size() > longest)
                bad(key, "the " + key + " is longer than " + std::to_string(longest) + " characters");
            // Tabs pass the check of the whole file but are refused here, since 0x09 lies below
            // 0x20. Blanks at either end are already gone, so a tab that is found stands inside
            // the text.
            if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
                bad(key, "the " + key + " is written in plain ASCII characters and spaces");
            (key == "title" ? s.title : s.introline) = text;
        } else if (key == "cards") {
            count(w, 3, "cards STAGECARD LEVELCARD");
            s.stagecard = picture(w[1]);
            s.levelcard = picture(w[2]);
        } else if (key == "background") {
            count(w, 2, "background PICTURE");
            s.background = picture(w[1]);
        } else if (key == "music") {
            count(w, 2, "music LOOP");
            if (!among(musicnames, w[1])) bad(w[1], "the music is one of " + oneof(musicnames));
            s.music = w[1];
        } else if (key == "lives") {
            count(w, 2, "lives NAME");
            // The word came from splitting the line at blanks, so it has at least one character
            // and only the upper limit needs a test.
            if (w[1].size() > 8 || !std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                bad(w[1], "the name on the lives line is one to eight capital letters");
            s.lives = w[1];
        } else if (key == "goal") {
            goalline = line;
            if (w.size() >= 2 && w[1] == "exit") {
                count(w, 2, "goal exit");
                // Zero stands for a stage won at its exit. A countdown is at least 1, so the two
                // goals cannot be confused later, when the code asks only whether countdown is
                // above 0.
                s.countdown = 0;
            } else if (w.size() >= 2 && w[1] == "countdown") {
                count(w, 3, "goal countdown N");
                s.countdown = number(w[2], 1, 9999, "the countdown");
            } else {
                bad(w.size() >= 2 ? w[1] : w[0], "the goal is 'exit' or 'countdown N'");
            }
        } else if (key == "closing") {
            count(w, 2, "closing MS");
            s.closing = number(w[1], 0, 10000, "the closing rest");
        }
    }

    void objectname(const std::string& word) const
    {
        // The word is never empty here, since object() has counted the words first, so looking at
        // word[0] is allowed. Letters and digits alone also keep dots out of names, which lets
        // drawingstep() split a word at its first dot.
        bool goodname =
            word.size() <= 8 && std::isalpha(static_cast<unsigned char>(word[0])) &&
            std::all_of(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (!goodname) bad(word, "a name is a letter and up to seven more letters or digits");
        for (const reservedword& r : reserved)
            if (word == r.word) bad(word, "'" + word + "' is a word of the " + r.list + " list, not a name");
        auto first = made.find(word);
        if (first != made.end())
            bad(word, "'" + word + "' names two objects (line " + std::to_string(first->second) + " named it first)");
    }

    // A column's word of an object's line, checked as the column says.
    void readcolumn(stageobject& o, const std::string& word, const std::string& value) const
    {
        // The range for x and y depends on the kind, so o.kind must be set before the first column
        // is read.
        const column& c = columnnamed(word);
        const area where = rowof(o.kind).stands;
        const std::string said = akind(o.kind) + "'s " + c.said;
        switch (c.within) {
        case range::across: o.*c.number = number(value, where.left, where.right, said); break;
        case range::down: o.*c.number = number(value, where.top, where.bottom, said); break;
        // The lowest number of tiles is 1, while phases count from 0 and so end at phases - 1.
        case range::tiles: o.*c.number = number(value, 1, mosttiles, said); break;
        case range::phase: o.*c.number = number(value, 0, phases - 1, said); break;
        case range::word:
            if (word == "picture") {
                o.picture = picture(value);
            } else {
                if (value != "vertical" && value != "horizontal")
                    bad(value, akind(o.kind) + " is vertical or horizontal");
                o.vertical = value == "vertical";
            }
            break;
        }
    }

    // An object's line: its kind, its name and its kind's columns, each
    // checked as it is read and then by the kind's own rule.
    void object(piece kind, const words& w)
    {
        const kindrow& row = rowof(kind);
        const std::vector<std::string> wanted = columnsof(kind);
        // The kind and the name come before the columns, hence the 2. For a floor, with its tiles,
        // x, y and picture, that makes six words, and column i is always word 2 + i.
        count(w, 2 + wanted.size(), shapeof(kind));
        objectname(w[1]);
        stageobject o;
        o.kind = kind;
        o.name = w[1];
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            readcolumn(o, wanted[i], w[2 + i]);
            // The kind's rule runs after every column and not once at the end, so the first fault
            // on the line is the one reported. It is told which column was just read, because the
            // later ones are not filled in yet.
            const std::optional<linefault> fault = row.rule ? row.rule(o, wanted[i]) : std::nullopt;
            if (fault) {
                // A rule may blame a column other than the one just read, so the word to point at
                // is looked up by name. A rule must therefore name one of its own kind's columns,
                // or the index would run past the line.
                const auto at = std::find(wanted.begin(), wanted.end(), fault->column) - wanted.begin();
                bad(w[2 + static_cast<std::size_t>(at)], fault->why);
            }
        }
        if (static_cast<int>(s.objects.size()) >= mostobjects)
            bad(o.name, "a stage holds at most " + std::to_string(mostobjects) + " objects");
        if (row.single)
            for (const stageobject& other : s.objects)
                if (other.kind == kind)
                    bad(o.name,
                        "the stage has " + akind(kind) + " already (line " + std::to_string(made[other.name]) + ")");
        // Recorded only after every check has passed, so made and s.objects hold the same names,
        // and any object already in the stage has its line number here.
        made[o.name] = line;
        s.objects.push_back(o);
    }

    // The object a list names, which must be of a kind that joins one of
    // `orders` (0: any kind).
    const stageobject& refer(const std::string& word, const std::string& list, int orders, const char* what) const
    {
        // Tested before the search, because objectname() lets no object have such a name: the word
        // would otherwise be reported as unknown instead of as belonging to another list.
        for (const reservedword& r : reserved)
            if (word == r.word) bad(word, "'" + word + "' stands only in the " + r.list + " list");
        const stageobject* o = findobject(s, word);
        if (!o) {
            // An object in s.objects has been found by now, so a name that is in ahead belongs to
            // a line further down.
            auto later = ahead.find(word);
            if (later != ahead.end() && later->second > line)
                bad(word, "'" + word + "' is named before its own line (line " + std::to_string(later->second) + ")");
            bad(word, "no object is called '" + word + "'");
        }
        // orders is a set of bits, and sharing one of them is enough: a move line passes
        // order::walks | order::homes and so takes both patrollers and chasers.
        if (orders && !(rowof(o->kind).orders & orders))
            bad(word, "'" + word + "' is " + akind(o->kind) + ", and " + list + " names only " + what);
        return *o;
    }

    template <typename T>
    void add(std::vector<T>& list, const T& item, const std::string& key, const std::string& word)
    {
        // The limit covers the whole list, however many lines it is spread over, since lines with
        // the same first word add to one list. Order and repeats are kept as written.
        if (static_cast<int>(list.size()) >= longestlist)
            bad(word, "the " + key + " list names at most " + std::to_string(longestlist) + " steps");
        list.push_back(item);
    }

    void list(const words& w)
    {
        const std::string& key = w[0];
        if (w.size() < 2) bad(key, "the line names nothing");
        if (key == "move") {
            const stageobject& o = refer(w[1], "move", order::walks | order::homes, "patrollers and chasers");
            enemymove m;
            m.name = w[1];
            // A kind that does not walk was let in by order::homes, so it is a chaser: its line
            // ends after the name, and the move keeps no direction.
            if (!(rowof(o.kind).orders & order::walks)) {
                count(w, 2, "move CHASER");
            } else {
                count(w, 4, "move PATROLLER left|up|right|down EXTRA");
                // The search skips the empty word at index 0. Counting from the start of the table
                // then gives left 1, up 2, right 3 and down 4.
                auto d = std::find(std::begin(directions) + 1, std::end(directions), w[2]);
                if (d == std::end(directions)) bad(w[2], "a patroller moves left, up, right or down");
                m.direction = static_cast<int>(d - std::begin(directions));
                m.extra = number(w[3], 0, mostextra, "a patroller's extra speed");
            }
            add(s.moves, m, key, w[1]);
            return;
        }
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string& word = w[i];
            if (key == "holdlist" || key == "holdchain") {
                refer(word, key, order::held, "floors");
                add(key == "holdlist" ? s.holdlist : s.holdchain, word, key, word);
            } else if (key == "hazards") {
                refer(word, key, order::hazard, "lasers and fading spikes");
                add(s.hazards, word, key, word);
            } else if (key == "lethal") {
                // "fall" is a way to die and not an object, so it goes into the list without a
                // search. In the other lists refer() turns it away.
                if (word != "fall") refer(word, key, order::lethal, "what kills: enemies, spikes, lasers and 'fall'");
                add(s.lethal, word, key, word);
            } else {
                add(s.draw, drawingstep(word), key, word);
            }
        }
    }

    drawstep drawingstep(const std::string& word)
    {
        drawstep d;
        // "gun.beam" gives the name "gun" and the part "beam". Without a dot, find() gives npos
        // and substr() takes the whole word as the name, which leaves the part empty.
        std::size_t dot = word.find('.');
        d.name = word.substr(0, dot);
        if (dot != std::string::npos) d.part = word.substr(dot + 1);
        if (d.name == "shield" || d.name == "lives" || d.name == "distance") {
            if (dot != std::string::npos) bad(word, "'" + d.name + "' is drawn whole, with no part");
            // Only the first line is kept, for finish(). The goal may be set further down than the
            // draw list, so whether the shield or the distance belongs in this stage cannot be
            // judged yet. "lives" suits either goal and is not noted.
            if (d.name != "lives" && !drawn.count(d.name)) drawn[d.name] = line;
            return d;
        }
        if (d.name.empty()) bad(word, "a draw step names an object or one of shield, lives and distance");
        const stageobject& o = refer(d.name, "draw", 0, "");
        const bool inparts = rowof(o.kind).orders & order::inparts;
        if (inparts && d.part != "beam" && d.part != "emitters")
            bad(word, akind(o.kind) + " is drawn in two steps, " + d.name + ".beam and " + d.name + ".emitters");
        // Tests for the dot and not for the part, so that a bare trailing dot, as in "hero.", is
        // refused too although its part is empty.
        if (!inparts && dot != std::string::npos)
            bad(word, "only a laser is drawn in parts, and " + d.name + " is " + akind(o.kind));
        return d;
    }

    void readline(const std::string& raw)
    {
        // The caller passes no blank lines, so there is always a first word to sort the line by.
        std::istringstream split(raw);
        words w;
        for (std::string word; split >> word;) w.push_back(word);
        const std::string& key = w[0];
        if (among(settings, key)) return setting(w, raw);
        if (const kindrow* kind = kindcalled(key)) return object(kind->kind, w);
        if (among(lists, key)) return list(w);
        bad(key, "'" + key + "' does not start a line of a stage file");
    }

    // What the stage needs as a whole: every setting, a hero, and the goal's objects.
    void finish()
    {
        // The settings not asked for here, "cards", "intro" and "closing", may be left out, and
        // writestagefile() leaves them out in turn when they are empty or zero.
        for (const char* key : {"number", "title", "background", "music", "lives", "goal"})
            if (!seen.count(key)) badat(0, key, std::string("the stage has no '") + key + "' line");
        // These point into s.objects, which no longer grows once the last line has been read.
        const stageobject *hero = nullptr, *key = nullptr, *exit = nullptr;
        for (const stageobject& o : s.objects) {
            if (o.kind == piece::hero) hero = &o;
            if (o.kind == piece::key) key = &o;
            if (o.kind == piece::exit) exit = &o;
        }
        if (!hero) badat(0, "hero", "the stage has no hero");
        if (s.countdown > 0) {
            for (const stageobject* o : {key, exit})
                if (o)
                    badat(made[o->name], o->name,
                          "a stage won by its countdown has no " + std::string(piecename(o->kind)));
            if (drawn.count("shield"))
                badat(drawn["shield"], "shield", "the hero of a stage won by its countdown has no shield to draw");
        } else {
            // The order of these tests matters. With only one of the two present, the message
            // points at that object's line; past both tests the stage has either both or neither,
            // so a missing key means a missing exit as well.
            if (key && !exit) badat(made[key->name], key->name, "the stage has a key but no exit");
            if (exit && !key) badat(made[exit->name], exit->name, "the stage has an exit but no key");
            if (!key) badat(goalline, "exit", "the stage has neither an exit nor a countdown");
            if (drawn.count("distance"))
                badat(drawn["distance"], "distance", "a stage won at its exit has no backup distance to draw");
        }
    }
};

// The word of a long line that runs past its last allowed character (or the
// first after it), at most its first 32 characters.
std::string pastlimit(const std::string& raw)
{
    // Were longestline 100, a word filling places 95 to 109 would give at = 100, start = 95 and
    // end = 110, so its 15 characters are returned. When only blanks lie past the limit the word
    // is empty, and the message then quotes none.
    std::size_t at = raw.find_first_not_of(" \t", longestline);
    if (at == std::string::npos) return "";
    std::size_t start = raw.find_last_of(" \t", at);
    start = start == std::string::npos ? 0 : start + 1;
    // find_first_of() gives npos for a word that ends the line, and the smaller of that and the
    // line's length is then its end.
    std::size_t end = std::min(raw.find_first_of(" \t", at), raw.size());
    return raw.substr(start, std::min<std::size_t>(32, end - start));
}

// The file's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string> linesof(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline() yields no extra line after a final line end: "a\n" is one line, and an empty text
    // is none.
    for (std::string raw; std::getline(in, raw);) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        lines.push_back(raw);
    }
    return lines;
}

std::string padded(std::string text, std::size_t width)
{
    // Text as long as the width or longer is left whole, never cut, since cutting would change
    // what is read back. The rest of that row only shifts to the right.
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string right(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A table row: the first word in 13 columns, the name in 6, numbers to the
// right of 6, words to the left.
std::string row(const std::string& kind, const std::string& name, const std::vector<std::string>& numbers,
                const std::vector<std::string>& after = {})
{
    std::string line = padded(kind, 13) + padded(name, 6);
    for (const std::string& n : numbers) line += right(n, 6);
    for (const std::string& w : after) line += "  " + w;
    // Cuts the padding off the end of the row. The npos given for a row of nothing but spaces
    // becomes 0 when 1 is added, so such a row turns into an empty string.
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

struct rowwriter {
    std::string text;
    void row(const std::string& kind, const std::string& name, const std::vector<std::string>& numbers,
             const std::vector<std::string>& after = {})
    {
        // The qualifier is needed: inside this member the plain name would find the member itself,
        // which returns nothing.
        text += services::row(kind, name, numbers, after) + "\n";
    }
    // A list of words on lines of at most 100 characters, each starting with `key`.
    void list(const std::string& key, const std::vector<std::string>& items)
    {
        std::string line;
        for (const std::string& item : items) {
            // The 1 is the space before the item. A line of 95 characters takes an item of 4 (95 +
            // 1 + 4 = 100), while one of 5 starts a new line with the key repeated, which the
            // reader adds to the same list. An empty list writes no line at all.
            if (!line.empty() && line.size() + 1 + item.size() > 100) {
                text += line + "\n";
                line.clear();
            }
            line += line.empty() ? padded(key, 13) + item : " " + item;
        }
        if (!line.empty()) text += line + "\n";
    }
};

// An object's row of its table, its kind's columns laid out as the column
// row lays out their words (`values`, one per column): the numbers to the
// right of 6 columns; from the first word on, two spaces, each word in 10
// and each number to the right of 5.
std::string objectrow(const std::string& first, const std::string& name, piece kind,
                      const std::vector<std::string>& values)
{
    const std::vector<std::string> wanted = columnsof(kind);
    std::string line = padded(first, 13) + padded(name, 6);
    bool pastwords = false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // For a floor the first word and the name fill 13 + 6 = 19 places, the three numbers end
        // at 37, and after two spaces the picture starts in place 40. The two spaces come once,
        // before the first word column.
        const bool number = columnnamed(wanted[i]).number != nullptr;
        if (!number && !pastwords) line += "  ";
        pastwords = pastwords || !number;
        line += number ? right(values[i], pastwords ? 5 : 6) : padded(values[i], 10);
    }
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// The column row of an object's table, in the columns of its rows.
std::string header(piece kind) { return objectrow("#", "name", kind, columnsof(kind)); }

// The lists an object of each kind is left out of only by mistake, and what
// that does.
enum class orderlist { lethal, move, hold, draw };
// One kind of oversight: objects that join any of these orders are expected in the given list. The
// two texts complete a warning that starts with the object's name and kind.
struct needed {
    int orders;  // the kinds that join one of these orders (services/objectkinds.h)
    orderlist in;
    const char* missing;
    const char* then;
};
// clang-format off
const needed neededlists[] = {
//   orders                          in                 missing                                          then
    {order::lethal,                  orderlist::lethal, "is not in the lethal list",                     "it cannot hurt the hero"},
    {order::walks | order::homes,    orderlist::move,   "has no move line",                              "it never moves"},
    {order::held,                    orderlist::hold,   "is in neither the holdlist nor the holdchain",  "it holds nothing, and the hero falls through it"},
    {order::drawn | order::inparts,  orderlist::draw,   "is not in the draw list",                       "it is never drawn"},
};
// clang-format on

bool listed(const stagefile& s, orderlist in, const std::string& name)
{
    auto named = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    switch (in) {
    case orderlist::lethal: return named(s.lethal);
    case orderlist::hold: return named(s.holdlist) || named(s.holdchain);
    case orderlist::move:
        return std::any_of(s.moves.begin(), s.moves.end(), [&](const enemymove& m) { return m.name == name; });
    // The draw list. A laser counts as listed when either of its two parts is drawn, since only
    // the name is compared.
    default: return std::any_of(s.draw.begin(), s.draw.end(), [&](const drawstep& d) { return d.name == name; });
    }
}

}  // namespace

std::vector<std::string> stagewarnings(const stagefile& s)
{
    // These faults do not stop a stage from being read or played, so they are returned as text and
    // not thrown. An object gets one warning for each list it is missing from.
    std::vector<std::string> said;
    for (const stageobject& o : s.objects)
        for (const needed& n : neededlists)
            if ((rowof(o.kind).orders & n.orders) && !listed(s, n.in, o.name))
                said.push_back(o.name + ", " + akind(o.kind) + ", " + n.missing + ": " + n.then);
    return said;
}

const stageobject* findobject(const stagefile& s, const std::string& name)
{
    // Gives the object itself and not a copy, so the pointer holds only while the stage's objects
    // stay unchanged. Names are unique in a stage that was read from text; in any other, the first
    // match wins.
    for (const stageobject& o : s.objects)
        if (o.name == name) return &o;
    return nullptr;
}

stagefile readstagefile(const std::string& text, const std::string& name)
{
    reader r;
    r.name = name;
    if (text.size() > largeststagefile) throw badstagefile{name, 0, "", "it is too large to be a stage file"};
    // Plain text: printable ASCII, tabs, and line ends of "\n" or "\r\n".
    int at = 1;
    // The whole text is checked before it is split, so the code that follows meets no control
    // characters but tabs and line ends. A "\r" passes only right before "\n", which leaves
    // linesof() at most one to remove per line.
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool lineend = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (!lineend && c != '\t' && (c < 0x20 || c >= 0x7f)) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02x", c);
            throw badstagefile{name, at, byte, "the file holds a byte that is not plain text"};
        }
        at += c == '\n';
    }
    const std::vector<std::string> lines = linesof(text);
    // Where each object's line is, so that a list naming one too soon can say so.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::istringstream split(lines[i]);
        std::string kind, object;
        // emplace() keeps the first line when a name turns up twice. The index counts from 0 and
        // lines from 1, hence the added 1.
        if (split >> kind >> object && kindcalled(kind)) r.ahead.emplace(object, static_cast<int>(i) + 1);
    }
    bool header = false, top = true;
    for (const std::string& raw : lines) {
        ++r.line;
        if (raw.size() > longestline)
            r.bad(pastlimit(raw), "the line is longer than " + std::to_string(longestline) + " characters");
        std::size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) {
            // A blank line ends the description once it has begun, but blank lines before the
            // first comment do not: top stays true while about is empty.
            top = top && r.s.about.empty();
            continue;
        }
        if (raw[first] == '#') {
            // The comments at the very top tell what the stage is; the others are the file's own.
            if (top && !header) {
                // Drops the blanks after the "#", and a bare "#" is kept as an empty line, so the
                // paragraphs of a description survive being written out again.
                std::size_t from = raw.find_first_not_of(" \t", first + 1);
                r.s.about.push_back(from == std::string::npos ? "" : raw.substr(from));
            }
            continue;
        }
        top = false;
        if (!header) {
            std::istringstream split(raw);
            words w;
            for (std::string word; split >> word;) w.push_back(word);
            const std::string magic = "evneb-stage " + std::to_string(formatversion);
            if (w[0] != "evneb-stage")
                r.bad(w[0], "it is not an EV & NEB stage file (its first line is not '" + magic + "')");
            if (w.size() < 2) r.bad(w[0], "the first line names no format (it is '" + magic + "')");
            if (w[1] != std::to_string(formatversion)) {
                // Decides only the wording. "2" is called the work of a newer game, while "01" or
                // "x" is merely a format this game does not read. Nine digits at most keep
                // std::stol from overflowing.
                const bool later = !w[1].empty() && w[1].size() <= 9 &&
                                   std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                                   std::stol(w[1]) > formatversion;
                r.bad(w[1], "it is in stage format " + shown(w[1]) + (later ? ", which a newer EV & NEB wrote," : "") +
                                " and this game reads format " + std::to_string(formatversion));
            }
            if (w.size() > 2) r.bad(w[2], "the line holds more than '" + magic + "'");
            header = true;
            continue;
        }
        r.readline(raw);
    }
    // Reached without a header when the text holds nothing but blank lines and comments, or
    // nothing at all. Any other first line has been accepted or refused inside the loop.
    if (!header)
        throw badstagefile{name, 0, "evneb-stage",
                           text.empty() ? "the file is empty" : "the file has no 'evneb-stage 1' line"};
    r.finish();
    return r.s;
}

std::string describe(const badstagefile& bad)
{
    std::string where = bad.line ? ", line " + std::to_string(bad.line) : "";
    std::string word = bad.word.empty() ? "" : ", at '" + shown(bad.word) + "'";
    return bad.file + where + word + ": " + bad.what;
}

// The base class gets the full message, as code that catches std::exception sees it. The member
// named what holds the reason alone, which lets describe() and stageproblem() build their own
// wording around it.
badstagefile::badstagefile(const std::string& file, int line, const std::string& word, const std::string& what)
    : std::runtime_error("stage file " + file + (line ? ", line " + std::to_string(line) : "") +
                         (word.empty() ? "" : ", at '" + shown(word) + "'") + ": " + what),
      file(file),
      line(line),
      word(word),
      what(what)
{}

// The text that playhash() hashes, so any change to its words, order or spacing gives every stage
// a new hash. The title, cards, background, music, lives name, intro and closing rest are left
// out: changing them keeps the hash, while renaming an object does not.
std::string playtext(const stagefile& s)
{
    std::string text = "evneb-play 1\nnumber " + std::to_string(s.number) + "\ngoal " +
                       (s.countdown > 0 ? "countdown " + std::to_string(s.countdown) : "exit") + "\n";
    auto line = [&text](const std::string& first, std::vector<std::string> words) {
        text += first;
        for (const std::string& w : words) text += " " + w;
        text += "\n";
    };
    auto n = [](int v) { return std::to_string(v); };
    for (const stageobject& o : s.objects) {
        // Its columns but its picture, which only shows.
        std::vector<std::string> words{o.name};
        for (const std::string& column : columnsof(o.kind))
            if (column != "picture") words.push_back(valueof(o, column));
        line(piecename(o.kind), words);
    }
    // An empty list still gives its line, with the bare word, unlike in writestagefile(). Every
    // stage thus has the same lines here in the same order.
    line("holdlist", s.holdlist);
    line("holdchain", s.holdchain);
    // Direction 0 is a chaser, whose move is only its name; a patroller's also gives the direction
    // as a word and the extra speed.
    for (const enemymove& m : s.moves)
        line("move", m.direction ? std::vector<std::string>{m.name, directions[m.direction], n(m.extra)}
                                 : std::vector<std::string>{m.name});
    line("hazards", s.hazards);
    line("lethal", s.lethal);
    // The draw order decides play too: each beam and fading spike drawn advances its cycle.
    std::vector<std::string> draw;
    for (const drawstep& d : s.draw) draw.push_back(d.part.empty() ? d.name : d.name + "." + d.part);
    line("draw", draw);
    return text;
}

std::string writestagefile(const stagefile& s)
{
    rowwriter out;
    // The description goes above the "evneb-stage" line, the one place where the reader takes
    // comments as part of the stage.
    for (const std::string& line : s.about) out.text += line.empty() ? "#\n" : "# " + line + "\n";
    out.text += "evneb-stage " + std::to_string(formatversion) + "\n";
    auto setting = [&out](const std::string& key, const std::string& value) {
        out.text += padded(key, 13) + value + "\n";
    };
    setting("number", std::to_string(s.number));
    setting("title", s.title);
    // The line takes both cards or neither, so the stage card alone decides whether it is written.
    if (!s.stagecard.empty()) setting("cards", s.stagecard + " " + s.levelcard);
    setting("background", s.background);
    setting("music", s.music);
    setting("lives", s.lives);
    setting("goal", s.countdown > 0 ? "countdown " + std::to_string(s.countdown) : "exit");
    if (!s.introline.empty()) setting("intro", s.introline);
    if (s.closing) setting("closing", std::to_string(s.closing));

    out.text += "\n# The objects, in the order they are made.\n";
    std::string last;
    for (const stageobject& o : s.objects) {
        // A new column row is written only when it differs from the last, so neighbouring objects
        // with the same columns share one. It starts with "#", and the reader passes over it as a
        // comment.
        if (header(o.kind) != last) out.text += (last = header(o.kind)) + "\n";
        std::vector<std::string> values;
        for (const std::string& column : columnsof(o.kind)) values.push_back(valueof(o, column));
        out.text += objectrow(piecename(o.kind), o.name, o.kind, values) + "\n";
    }

    out.text += "\n# The orders of a frame.\n";
    out.list("holdlist", s.holdlist);
    out.list("holdchain", s.holdchain);
    bool moveheader = false;
    for (const enemymove& m : s.moves) {
        // The column row comes once, before the first patroller. Chasers have no columns to name,
        // so a stage with none but chasers gets no such row.
        if (!moveheader && m.direction) out.row("#", "name", {}, {padded("direction", 9) + right("extra", 7)});
        moveheader = moveheader || m.direction;
        if (m.direction)
            out.row("move", m.name, {}, {padded(directions[m.direction], 9) + right(std::to_string(m.extra), 7)});
        else
            out.row("move", m.name, {});
    }
    out.list("hazards", s.hazards);
    out.list("lethal", s.lethal);
    std::vector<std::string> draw;
    for (const drawstep& d : s.draw) draw.push_back(d.part.empty() ? d.name : d.name + "." + d.part);
    out.list("draw", draw);
    return out.text;
}

std::string stageproblem(const stagefile& s)
{
    try {
        // Writing the stage and reading it back applies every rule of the reader, so none has to
        // be repeated here. The result is thrown away; only a fault matters.
        readstagefile(writestagefile(s), "");
    } catch (const badstagefile& bad) {
        // The number counts lines in the text just written, which need not match those of a file
        // the stage was first read from.
        std::string where = bad.line ? "line " + std::to_string(bad.line) + ": " : "";
        return where + bad.what;
    }
    return "";
}

}  // namespace services
