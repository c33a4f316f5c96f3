/*
 * Edits one stage held in memory, keeping its history as whole copies of the stage. An editing
 * method hands a small function to apply(), which runs it on a copy, asks services::stageproblem
 * about the result and then either swaps the copy in or keeps the reason for refusing it. The
 * helpers at the top build an object from its kind's catalog row and keep the lists that name
 * objects (hold chain, moves, hazards, lethal, draw order) in step with the objects themselves.
 * Between begindrag() and enddrag() changes go in without a step of history, and enddrag() adds
 * one for them together.
 */
#include "shell/stageedit.h"

#include "services/objectkinds.h"

#include <algorithm>
#include <cstddef>

namespace evneb {

namespace {

using services::piece;
using services::stagefile;
using services::stageobject;

// The order here is the order the editor cycles through. The first floor picture is also what
// floorpicture() falls back on for a stage without floors.
const char* const backgrounds[] = {"warehouse", "cave", "lowercave", "safe"};
const char* const floorpictures[] = {"warehousefloor", "cavefloor", "lcavefloor", "safefloor"};

// The next of `names` after `now` (the first when `now` is not among them).
template <std::size_t n>
std::string nextof(const char* const (&names)[n], const std::string& now)
{
    // The remainder wraps the last name to the first: from "safe", index 3 of 4, (3 + 1) % 4 gives
    // 0, "warehouse".
    for (std::size_t i = 0; i < n; ++i)
        if (now == names[i]) return names[(i + 1) % n];
    return names[0];
}

// The loop after `now` in the order the editor offers them (the first when
// `now` names none): the stage file's loops, none first, with the menu's and
// the story's, which no stage of the game's own plays, last.
std::string nextloop(const std::string& now)
{
    std::vector<std::string> loops(std::begin(services::musicnames), std::end(services::musicnames));
    // The partition is stable, so the other loops keep the order of services::musicnames and the
    // cycle does not jump about.
    std::stable_partition(loops.begin(), loops.end(), [](const std::string& m) { return m != "menu" && m != "story"; });
    const auto at = std::find(loops.begin(), loops.end(), now);
    // The last loop and an unknown one both lead to the front; the end is tested first, since at +
    // 1 may not be formed from it.
    return at == loops.end() || at + 1 == loops.end() ? loops.front() : *(at + 1);
}

// The lowest number not in use after the kind's prefix: with 1 and 3 taken it gives 2, so the
// number of a removed object is used again.
std::string freename(const stagefile& s, piece p)
{
    for (int n = 1;; ++n) {
        std::string name = services::rowof(p).prefix + std::to_string(n);
        if (!services::findobject(s, name)) return name;
    }
}

// The pointer leads into s.objects, so it is good only until an object is added or taken out. Null
// when no object has the name.
stageobject* findin(stagefile& s, const std::string& name)
{
    for (stageobject& o : s.objects)
        if (o.name == name) return &o;
    return nullptr;
}

// The first object of the kind in file order, null when there is none; the pointer lasts as long
// as one from findin().
stageobject* findkind(stagefile& s, piece p)
{
    for (stageobject& o : s.objects)
        if (o.kind == p) return &o;
    return nullptr;
}

// Where a draw step stands among the layers new objects join: each kind's
// own (services/objectkinds.h; a laser's emitters one above its beams), the
// hero's shield between the hero and the enemies, and the lines of text last.
constexpr int shieldlayer = 5, textlayer = 9;
int layer(const stagefile& s, const services::drawstep& step)
{
    if (step.name == "shield") return shieldlayer;
    if (step.name == "lives" || step.name == "distance") return textlayer;
    const stageobject* o = services::findobject(s, step.name);
    // A step that names no object counts as text, so new objects go beneath it.
    if (!o) return textlayer;
    return services::rowof(o->kind).layer + (step.part == "emitters" ? 1 : 0);
}

// Puts the step after the last one of its layer or a lower one.
void drawat(stagefile& s, const services::drawstep& step)
{
    // The whole list is looked through, not just up to the first higher layer, as a stage's draw
    // order need not be sorted. With layers 1, 4, 9 and a new step of layer 4, the place is 2:
    // over its equal, under the text. With nothing at or below its layer it goes to the front.
    const int mine = layer(s, step);
    std::size_t at = 0;
    for (std::size_t i = 0; i < s.draw.size(); ++i)
        if (layer(s, s.draw[i]) <= mine) at = i + 1;
    s.draw.insert(s.draw.begin() + static_cast<std::ptrdiff_t>(at), step);
}

// The orders a new object joins, its kind's (README.md lists them).
void joinorders(stagefile& s, const stageobject& o)
{
    using services::order;
    // The object must be in s.objects already: drawat() finds its layer by its name, and a name
    // not found would be put among the text. The orders are bits, so one kind may join several
    // lists.
    const int orders = services::rowof(o.kind).orders;
    if (orders & order::held) s.holdchain.push_back(o.name);
    // A walker starts with direction 1, left. A homing enemy's line has direction 0, which turn()
    // passes over.
    if (orders & order::walks) s.moves.push_back({o.name, 1, 0});
    if (orders & order::homes) s.moves.push_back({o.name, 0, 0});
    if (orders & order::hazard) s.hazards.push_back(o.name);
    if (orders & order::lethal) s.lethal.push_back(o.name);
    if (orders & order::drawn) drawat(s, {o.name, ""});
    if (orders & order::inparts) {
        drawat(s, {o.name, "beam"});
        drawat(s, {o.name, "emitters"});
    }
}

template <typename Item, typename Test>
void eraseif(std::vector<Item>& items, Test test)
{
    items.erase(std::remove_if(items.begin(), items.end(), test), items.end());
}

// Clears the object and its name from the lists together, as a name left behind would refer to
// nothing. `name` must not be a reference to the name inside s.objects, because erasing moves or
// destroys that string while the later lines still compare with it.
void takeout(stagefile& s, const std::string& name)
{
    auto named = [&](const std::string& n) { return n == name; };
    eraseif(s.objects, [&](const stageobject& o) { return o.name == name; });
    eraseif(s.holdlist, named);
    eraseif(s.holdchain, named);
    eraseif(s.hazards, named);
    eraseif(s.lethal, named);
    eraseif(s.moves, [&](const services::enemymove& m) { return m.name == name; });
    eraseif(s.draw, [&](const services::drawstep& d) { return d.name == name; });
}

// A new object of its kind's columns with the top-left of its picture at
// (x, y): the picture its kind's row names (a floor the stage's floors'),
// three tiles drawn from there, a beam's second end 150 below its first.
stageobject made(const stagefile& s, piece p, int x, int y)
{
    // The object is only built here: the caller adds it to the stage and to the orders. Its name
    // is free in `s` as the stage stands now.
    stageobject o;
    o.kind = p;
    o.name = freename(s, p);
    o.x = x;
    o.y = y;
    o.picture = p == piece::floor ? floorpicture(s) : services::rowof(p).picture;
    if (services::hascolumn(p, "tiles")) {
        o.tiles = 3;
        o.y = y - 50;  // the tiles are drawn 50 below the height the hero stands at
    }
    if (services::hascolumn(p, "x2")) {
        o.x2 = x;
        o.y2 = y + 150;
        o.vertical = true;
    }
    return o;
}

// Brings a place into the kind's range; tiles keep one on the screen, and a
// second end keeps its distance.
void keepinside(stageobject& o)
{
    // The shift is worked out from the first end alone and then given to both, so a beam keeps its
    // length and slant; the second end is not clamped itself.
    const services::area p = services::rowof(o.kind).stands;
    const int dx = std::clamp(o.x, p.left, p.right) - o.x, dy = std::clamp(o.y, p.top, p.bottom) - o.y;
    o.x += dx;
    o.y += dy;
    // Tiles are 50 wide, so three of them may start no further left than 1 - 150 = -149, which
    // leaves their last column of pixels on the screen.
    if (services::hascolumn(o.kind, "tiles")) o.x = std::max(o.x, 1 - 50 * o.tiles);
    if (services::hascolumn(o.kind, "x2")) {
        o.x2 += dx;
        o.y2 += dy;
    }
}

}  // namespace

// Built on the first call and kept, so the reference stays good. Kinds with equal keys would stay
// in the catalog's order.
const std::vector<piece>& editpieces()
{
    static const std::vector<piece> all = [] {
        std::vector<piece> kinds;
        for (const services::kindrow& row : services::catalog()) kinds.push_back(row.kind);
        std::stable_sort(kinds.begin(), kinds.end(),
                         [](piece a, piece b) { return services::rowof(a).key < services::rowof(b).key; });
        return kinds;
    }();
    return all;
}

const char* piecelabel(piece p) { return services::rowof(p).label; }

const char* directionname(int direction)
{
    const char* const names[] = {"-", "left", "up", "right", "down"};
    // A number out of range takes the nearest name: -1 gives "-", 7 gives "down".
    return names[std::clamp(direction, 0, 4)];
}

// Bytes outside printable ASCII are dropped, whether char is signed or not. Spaces at the end go
// after the cut to 40, since the cut itself may leave one there; a name with nothing left becomes
// "my stage", so the title is never empty.
std::string titlefromname(const std::string& name)
{
    std::string title;
    for (char c : name)
        if (c >= ' ' && c <= '~' && title.size() < 40) title += c;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title.empty() ? "my stage" : title;
}

std::string floorpicture(const stagefile& s)
{
    for (const stageobject& o : s.objects)
        if (o.kind == piece::floor) return o.picture;
    return floorpictures[0];
}

// Twelve tiles of 50 make the floor 600 wide, so the key at 250 and the exit at 500 both lie
// within its length. The names in holdchain and draw must match those in objects; "fall", "shield"
// and "lives" are words of the stage file and not objects.
stagefile startingstage(const std::string& title)
{
    stagefile s;
    s.about = {"A stage of my own, made in the editor."};
    s.number = 1;
    s.title = titlefromname(title);
    s.background = "warehouse";
    s.music = "warehouse";
    s.lives = "EV";
    s.objects = {
        {piece::hero, "H", 10, 350, 0, 0, true, 0, 0, "ev"},
        {piece::floor, "F1", 0, 400, 0, 0, true, 12, 0, "warehousefloor"},
        {piece::key, "K", 250, 400, 0, 0, true, 0, 0, "key"},
        {piece::exit, "X", 500, 350, 0, 0, true, 0, 0, "exit"},
    };
    s.holdchain = {"F1"};
    s.lethal = {"fall"};
    s.draw = {{"F1", ""}, {"K", ""}, {"X", ""}, {"H", ""}, {"shield", ""}, {"lives", ""}};
    return s;
}

// The stage is taken as given, without the test apply() makes. If stageproblem finds fault with
// it, changes are refused until one of them cures the fault.
stageedit::stageedit(stagefile start) : current(std::move(start)) {}

// Returns false so that a caller can refuse and leave in one statement.
bool stageedit::refuse(const std::string& why)
{
    refusal = why;
    return false;
}

// `change` edits the copy and returns false when there is nothing to do. apply() then returns
// false with an empty refusal, which is how a caller tells that from a stage that was refused.
template <typename Change>
bool stageedit::apply(Change change)
{
    stagefile next = current;
    refusal.clear();
    if (!change(next)) return false;  // nothing to change
    const std::string why = services::stageproblem(next);
    if (!why.empty()) return refuse(why);
    // A new change makes the undone ones unreachable, so the redo stack is emptied. During a drag
    // both stacks wait for enddrag().
    if (!dragging) {
        undos.push_back(current);
        redos.clear();
    }
    current = std::move(next);
    refusal.clear();
    ++changes;
    return true;
}

std::string stageedit::place(piece p, int x, int y)
{
    if ((p == piece::key || p == piece::exit) && current.countdown > 0) {
        refuse("a stage won by a countdown has no key and no exit");
        return "";
    }
    // A kind a stage has one of (the hero, the key, the exit): the one there is moves.
    const bool single = services::rowof(p).single;
    if (const stageobject* there = single ? findkind(current, p) : nullptr) {
        // Copied, because `there` points into current, which moveto() replaces before the name is
        // returned.
        const std::string name = there->name;
        // Built just for its position, so that a kind's own offset from the pointer is applied in
        // one place, made().
        const stageobject moved = made(current, p, x, y);
        return moveto(name, moved.x, moved.y) ? name : "";
    }
    if (static_cast<int>(current.objects.size()) >= services::mostobjects) {
        refuse("a stage holds at most " + std::to_string(services::mostobjects) + " objects");
        return "";
    }
    // Filled in while the copy is edited, but handed back only if apply() kept it: a refused
    // object's name would lead nowhere.
    std::string name;
    const bool placed = apply([&](stagefile& next) {
        stageobject o = made(next, p, x, y);
        keepinside(o);
        name = o.name;
        next.objects.push_back(o);
        joinorders(next, o);
        return true;
    });
    return placed ? name : "";
}

// The second end takes the same shift as the first: a beam from (100, 100) to (100, 250) moved to
// (120, 90) ends at (120, 240). The place may then be clamped by keepinside(), so read the result
// from file().
bool stageedit::moveto(const std::string& name, int x, int y)
{
    return apply([&](stagefile& next) {
        stageobject* o = findin(next, name);
        if (!o) return false;
        const int dx = x - o->x, dy = y - o->y;
        o->x = x;
        o->y = y;
        o->x2 += dx;
        o->y2 += dy;
        keepinside(*o);
        return true;
    });
}

// An `end` other than 1 is taken as the second.
bool stageedit::moveend(const std::string& name, int end, int x, int y)
{
    return apply([&](stagefile& next) {
        stageobject* o = findin(next, name);
        if (!o || !services::hascolumn(o->kind, "x2")) return false;
        const services::area p = services::rowof(o->kind).stands;
        x = std::clamp(x, p.left, p.right);
        y = std::clamp(y, p.top, p.bottom);
        // A vertical beam's ends share their x, a horizontal one's their y.
        if (o->vertical) {
            // A sideways pull carries the whole beam: with ends (100, 50) and (100, 200), pulling
            // the second to (130, 260) gives (130, 50) and (130, 260).
            o->x = o->x2 = x;
            (end == 1 ? o->y : o->y2) = y;
        } else {
            o->y = o->y2 = y;
            (end == 1 ? o->x : o->x2) = x;
        }
        return true;
    });
}

bool stageedit::settiles(const std::string& name, int tiles)
{
    return apply([&](stagefile& next) {
        stageobject* o = findin(next, name);
        if (!o || !services::hascolumn(o->kind, "tiles")) return false;
        o->tiles = std::clamp(tiles, 1, services::mosttiles);
        return true;
    });
}

// The tests run on current before apply(), so that the hero, key and exit are refused with advice
// to move them. With a countdown set, the test on the key and exit does not apply.
bool stageedit::remove(const std::string& name)
{
    const stageobject* o = services::findobject(current, name);
    if (!o) return false;
    if (o->kind == piece::hero) return refuse("a stage has its hero: move it instead");
    if ((o->kind == piece::key || o->kind == piece::exit) && current.countdown == 0)
        return refuse("a stage won at the exit needs its key and its exit: move them instead");
    return apply([&](stagefile& next) {
        takeout(next, name);
        return true;
    });
}

bool stageedit::turn(const std::string& name)
{
    return apply([&](stagefile& next) {
        for (services::enemymove& m : next.moves)
            if (m.name == name && m.direction > 0) {
                // 1, 2, 3, 4 and back to 1: 4 % 4 + 1 is 1. Zero is kept out above, since it marks
                // a line without a direction to turn.
                m.direction = m.direction % 4 + 1;
                return true;
            }
        return false;
    });
}

// The first property the kind has is the one changed: its phase, else its tiles, else the extra
// speed on a walker's first move line.
bool stageedit::change(const std::string& name, int by)
{
    return apply([&](stagefile& next) {
        stageobject* o = findin(next, name);
        if (!o) return false;
        if (services::hascolumn(o->kind, "phase")) {
            // In C++ the remainder of a negative number is negative, so phases is added and the
            // remainder taken again: phase 0 changed by -1 becomes phases - 1.
            o->phase = ((o->phase + by) % services::phases + services::phases) % services::phases;
            return true;
        }
        if (services::hascolumn(o->kind, "tiles")) {
            o->tiles = std::clamp(o->tiles + by, 1, services::mosttiles);
            return true;
        }
        if (services::rowof(o->kind).orders & services::order::walks)
            for (services::enemymove& m : next.moves)
                if (m.name == name) {
                    m.extra = std::clamp(m.extra + by, 0, services::mostextra);
                    return true;
                }
        return false;
    });
}

bool stageedit::flip(const std::string& name)
{
    return apply([&](stagefile& next) {
        stageobject* o = findin(next, name);
        if (!o || !services::hascolumn(o->kind, "kind")) return false;
        // Signed, so a second end above or left of the first stays on that side. A vertical beam
        // from (100, 50) to (100, 200) has length 150 and turns to end at (250, 50). The lines
        // after the toggle read the new direction.
        const int length = o->vertical ? o->y2 - o->y : o->x2 - o->x;
        o->vertical = !o->vertical;
        o->x2 = o->vertical ? o->x : o->x + length;
        o->y2 = o->vertical ? o->y + length : o->y;
        return true;
    });
}

bool stageedit::retitle(const std::string& title)
{
    return apply([&](stagefile& next) {
        if (next.title == title) return false;
        next.title = title;
        return true;
    });
}

bool stageedit::nextcards()
{
    return apply([](stagefile& next) {
        const char* const stagecards[] = {"", "stg1", "stg2", "stg3", "stg4"};
        const std::string now = nextof(stagecards, next.stagecard);
        next.stagecard = now;
        // Keeps the two cards a pair by their digit: "stg2" goes with "lvl2", and no stage card
        // with no level card.
        next.levelcard = now.empty() ? "" : "lvl" + now.substr(3);
        return true;
    });
}

bool stageedit::setintro(const std::string& line)
{
    return apply([&](stagefile& next) {
        if (next.introline == line) return false;
        next.introline = line;
        return true;
    });
}

bool stageedit::setlives(const std::string& name)
{
    return apply([&](stagefile& next) {
        if (next.lives == name) return false;
        next.lives = name;
        return true;
    });
}

bool stageedit::nextbackground()
{
    return apply([](stagefile& next) {
        next.background = nextof(backgrounds, next.background);
        return true;
    });
}

bool stageedit::nexttiles()
{
    return apply([](stagefile& next) {
        // Worked out once before the loop, because the loop changes the first floor, which
        // floorpicture() reads.
        const std::string picture = nextof(floorpictures, floorpicture(next));
        for (stageobject& o : next.objects)
            if (o.kind == piece::floor) o.picture = picture;
        return true;
    });
}

bool stageedit::nextmusic()
{
    return apply([](stagefile& next) {
        next.music = nextloop(next.music);
        return true;
    });
}

// The goal is told by countdown alone: 0 is the exit, anything above it a countdown. What is taken
// away is gathered in `taken` and remembered only after apply() has kept the change, so a refused
// switch leaves goalobjects as it was. goalobjects is not part of the undo history.
bool stageedit::switchgoal()
{
    std::vector<stageobject> taken;
    const bool switched = apply([&](stagefile& next) {
        auto shown = [&](const char* word) {
            return std::any_of(next.draw.begin(), next.draw.end(),
                               [&](const services::drawstep& d) { return d.name == word; });
        };
        if (next.countdown == 0) {
            // A countdown: no key, no exit, no shield; the distance is shown.
            for (piece p : {piece::key, piece::exit})
                while (stageobject* o = findkind(next, p)) {
                    taken.push_back(*o);
                    // The name is copied because takeout() erases the object that holds it. The
                    // object was saved just before, and `o` is looked up afresh on the next turn.
                    takeout(next, std::string(o->name));
                }
            eraseif(next.draw, [](const services::drawstep& d) { return d.name == "shield"; });
            if (!shown("distance")) drawat(next, {"distance", ""});
            next.countdown = 200;
            return true;
        }
        next.countdown = 0;
        eraseif(next.draw, [](const services::drawstep& d) { return d.name == "distance"; });
        // Where they stood before the countdown, or whole on the screen near its top.
        for (piece p : {piece::key, piece::exit}) {
            stageobject o = made(next, p, p == piece::key ? 300 : 500, 50);
            for (const stageobject& kept : goalobjects)
                if (kept.kind == p) {
                    // The whole object comes back, picture and name included, unless another
                    // object has the name by now; then it gets a free one.
                    o = kept;
                    if (services::findobject(next, o.name)) o.name = freename(next, p);
                }
            next.objects.push_back(o);
            joinorders(next, o);
        }
        if (!shown("shield")) drawat(next, {"shield", ""});
        return true;
    });
    // `taken` is empty on the way back to the exit, so the remembered places last until the next
    // countdown replaces them.
    if (switched && !taken.empty()) goalobjects = taken;
    return switched;
}

bool stageedit::changecountdown(int by)
{
    return apply([&](stagefile& next) {
        if (next.countdown == 0) return false;
        // The lower bound is 1 because 0 would turn the goal back to the exit without its key and
        // exit.
        next.countdown = std::clamp(next.countdown + by, 1, 9999);
        return true;
    });
}

// The stage goes back as it was, without asking stageproblem again, since it was current before.
// The one left goes on the redo stack, and version() still goes up, so a watcher sees the change.
bool stageedit::undo()
{
    if (undos.empty()) return false;
    redos.push_back(current);
    current = undos.back();
    undos.pop_back();
    ++changes;
    return true;
}

bool stageedit::redo()
{
    if (redos.empty()) return false;
    undos.push_back(current);
    current = redos.back();
    redos.pop_back();
    ++changes;
    return true;
}

void stageedit::begindrag()
{
    dragging = true;
    dragstart = current;
}

// The two stages are compared as the text they would be saved as, so a drag that ends where it
// began adds no step and leaves the redo stack alone. Without a begindrag() before it, the call
// does nothing.
void stageedit::enddrag()
{
    if (!dragging) return;
    dragging = false;
    // One step of undo for the whole drag, when it changed anything.
    if (services::writestagefile(dragstart) == services::writestagefile(current)) return;
    undos.push_back(dragstart);
    redos.clear();
}

}  // namespace evneb
