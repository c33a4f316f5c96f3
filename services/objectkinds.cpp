#include "services/objectkinds.h"

#include "services/stagefiles.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace services {

namespace {

// A floor's tiles, 50 pixels each, start at its x: one must reach onto the screen.
std::optional<linefault> tilesonscreen(const stageobject& o, const std::string& column)
{
    if (column == "x" && o.x + 50 * o.tiles <= onscreen.left)
        return linefault{"x", "none of the floor's tiles is on the screen"};
    return std::nullopt;
}

// The contact test reads the first end's x of a vertical beam and its y of a
// horizontal one; the drawing joins the two ends. Each end may lie off the
// screen, as long as the beam crosses it.
std::optional<linefault> beamends(const stageobject& o, const std::string& column)
{
    if (column != "kind") return std::nullopt;
    if (o.vertical) {
        if (o.x2 != o.x) return linefault{"x2", "a vertical laser's two ends have the same x"};
        if (o.y2 <= o.y) return linefault{"y2", "a vertical laser's second end is below its first"};
    } else {
        if (o.y2 != o.y) return linefault{"y2", "a horizontal laser's two ends have the same y"};
        if (o.x2 <= o.x) return linefault{"x2", "a horizontal laser's second end is right of its first"};
    }
    if (o.x > onscreen.right) return linefault{"x1", "the laser's beam starts right of the screen"};
    if (o.y > onscreen.bottom) return linefault{"y1", "the laser's beam starts below the screen"};
    if (o.x2 < onscreen.left) return linefault{"x2", "the laser's beam ends left of the screen"};
    if (o.y2 < onscreen.top) return linefault{"y2", "the laser's beam ends above the screen"};
    return std::nullopt;
}

// The hero's own steps keep its x from -30 to 560, and below 480 it has
// fallen off the screen. A floor's tiles are drawn 50 below its height, so
// their top edge is on the screen.
constexpr area herosteps{-30, 560, -480, 480};
constexpr area floorheights{-640, 639, -50, 429};

// The editor's layers: floors 0, the key 1, the exit 2, spikes 3, the hero 4,
// its shield 5, enemies 6, the lasers' beams 7 and emitters 8, the lines of text 9.
// clang-format off
constexpr kindrow rows[] = {
//   kind                word           named             many             label     key  prefix stands        columns                   picture           orders                                          layer single rule
    {piece::hero,        "hero",        "a hero",         "heroes",        "HERO",   '1', "H",   herosteps,    "x y picture",            "ev",             order::drawn,                                   4,    true,  nullptr},
    {piece::patroller,   "patroller",   "a patroller",    "patrollers",    "PATROL", '3', "P",   everywhere,   "x y picture",            "enemy1",         order::walks | order::lethal | order::drawn,    6,    false, nullptr},
    {piece::chaser,      "chaser",      "a chaser",       "chasers",       "CHASER", '4', "C",   everywhere,   "x y picture",            "enemy3",         order::homes | order::lethal | order::drawn,    6,    false, nullptr},
    {piece::laser,       "laser",       "a laser",        "lasers",        "LASER",  '5', "L",   everywhere,   "x1 y1 x2 y2 kind phase", "",               order::hazard | order::lethal | order::inparts, 7,    false, beamends},
    {piece::spike,       "spike",       "a spike",        "spikes",        "SPIKE",  '6', "S",   onscreen,     "x y picture",            "spike",          order::lethal | order::drawn,                   3,    false, nullptr},
    {piece::fadingspike, "fadingspike", "a fading spike", "fading spikes", "FADING", '7', "D",   onscreen,     "x y phase picture",      "fadespike",      order::hazard | order::lethal | order::drawn,   3,    false, nullptr},
    {piece::floor,       "floor",       "a floor",        "floors",        "FLOOR",  '2', "F",   floorheights, "tiles x y picture",      "warehousefloor", order::held | order::drawn,                     0,    false, tilesonscreen},
    {piece::key,         "key",         "a key",          "keys",          "KEY",    '8', "K",   onscreen,     "x y picture",            "key",            order::drawn,                                   1,    true,  nullptr},
    {piece::exit,        "exit",        "an exit",        "exits",         "EXIT",   '9', "X",   onscreen,     "x y picture",            "exit",           order::drawn,                                   2,    true,  nullptr},
};
// clang-format on

constexpr bool inorder()
{
    for (int i = 0; i < kindcount; ++i)
        if (rows[i].kind != static_cast<piece>(i)) return false;
    return true;
}
static_assert(std::size(rows) == kindcount && inorder(), "one row per kind, in the order of piece");

}  // namespace

const std::vector<kindrow>& catalog()
{
    static const std::vector<kindrow> all(std::begin(rows), std::end(rows));
    return all;
}

const kindrow& rowof(piece p) { return rows[static_cast<std::size_t>(p)]; }

const kindrow* kindcalled(const std::string& word)
{
    for (const kindrow& row : rows)
        if (word == row.word) return &row;
    return nullptr;
}

std::vector<std::string> columnsof(piece p)
{
    std::istringstream words(rowof(p).columns);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

bool hascolumn(piece p, const std::string& column)
{
    const std::vector<std::string> all = columnsof(p);
    return std::find(all.begin(), all.end(), column) != all.end();
}

const char* piecename(piece p) { return rowof(p).word; }

}  // namespace services
