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

constexpr int formatversion = 1;

using words = std::vector<std::string>;

const char* const piecenames[] = {"hero",        "patroller", "chaser", "laser", "spike",
                                  "fadingspike", "floor",     "key",    "exit"};
const char* const directions[] = {"", "left", "up", "right", "down"};
const char* const musics[] = {"none", "menu", "story", "warehouse", "cave", "lowercave", "safe"};
const char* const settings[] = {"number", "title", "cards", "background", "music", "lives", "goal", "intro", "closing"};
const char* const lists[] = {"holdlist", "holdchain", "move", "hazards", "lethal", "draw"};

// Words of the lists that are not objects' names, and the one list each stands in.
struct reservedword {
    const char* word;
    const char* list;
};
const reservedword reserved[] = {{"fall", "lethal"}, {"shield", "draw"}, {"lives", "draw"}, {"distance", "draw"}};

template <typename list>
bool among(const list& all, const std::string& word)
{
    return std::find(std::begin(all), std::end(all), word) != std::end(all);
}

// Where each kind of object may stand: the top-left corner of its picture,
// a floor's left end and standing height, a laser's two ends. The hero's own
// steps keep its x from -30 to 560, and below 480 it has fallen off the
// screen. Enemies may start up to a screen's width or height away and walk
// or home in. Still things stand on the screen; a floor's tiles are drawn 50
// below its height, so their top edge is on the screen. A laser's ends may
// lie off the screen, as long as its beam crosses it (checked apart).
struct area {
    int left, right, top, bottom;
};
constexpr area everywhere{-640, 1280, -480, 960};
constexpr area onscreen{0, 639, 0, 479};
area placeof(piece kind)
{
    switch (kind) {
    case piece::hero: return {-30, 560, -480, 480};
    case piece::patroller:
    case piece::chaser:
    case piece::laser: return everywhere;
    case piece::floor: return {-640, 639, -50, 429};
    default: return onscreen;
    }
}

// "a hero", "a fading spike", "an exit": a kind as a sentence names it.
std::string akind(piece kind)
{
    if (kind == piece::fadingspike) return "a fading spike";
    return (kind == piece::exit ? "an " : "a ") + std::string(piecename(kind));
}

struct reader {
    std::string name;  // the file, for messages
    int line = 0;      // the line being read
    stagefile s;
    std::map<std::string, int> seen;   // the settings read, with their lines
    std::map<std::string, int> made;   // every object's name, with its line
    std::map<std::string, int> ahead;  // every object line's name in the file, with its first line
    std::map<std::string, int> drawn;  // "shield" and "distance" in the draw order, with their lines
    int goalline = 0;

    [[noreturn]] void bad(const std::string& word, const std::string& what) const
    {
        throw badstagefile{name, line, word, what};
    }
    [[noreturn]] void badat(int at, const std::string& word, const std::string& what) const
    {
        throw badstagefile{name, at, word, what};
    }

    int number(const std::string& word, int low, int high, const std::string& what) const
    {
        bool digits =
            !word.empty() && word.size() <= 6 && word != "-" &&
            std::all_of(word.begin() + (word[0] == '-'), word.end(), [](char c) { return c >= '0' && c <= '9'; });
        int value = digits ? std::stoi(word) : 0;
        if (!digits || value < low || value > high)
            bad(word, what + " is a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return value;
    }
    void count(const words& w, std::size_t n, const std::string& shape) const
    {
        if (w.size() < n) bad(w[0], "the line is cut short (it is '" + shape + "')");
        if (w.size() > n) bad(w[n], "the line holds more than '" + shape + "'");
    }
    std::string picture(const std::string& word) const
    {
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
        std::size_t from = raw.find_first_not_of(" \t");
        from = raw.find_first_of(" \t", from);
        from = from == std::string::npos ? std::string::npos : raw.find_first_not_of(" \t", from);
        if (from == std::string::npos) return "";
        return raw.substr(from, raw.find_last_not_of(" \t") + 1 - from);
    }

    void setting(const words& w, const std::string& raw)
    {
        const std::string& key = w[0];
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
            if (!among(musics, w[1]))
                bad(w[1], "the music is one of none, menu, story, warehouse, cave, lowercave and safe");
            s.music = w[1];
        } else if (key == "lives") {
            count(w, 2, "lives NAME");
            if (w[1].size() > 8 || !std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                bad(w[1], "the name on the lives line is one to eight capital letters");
            s.lives = w[1];
        } else if (key == "goal") {
            goalline = line;
            if (w.size() >= 2 && w[1] == "exit") {
                count(w, 2, "goal exit");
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

    void object(piece kind, const words& w)
    {
        stageobject o;
        o.kind = kind;
        const std::string kindname = piecename(kind);
        const area where = placeof(kind);
        auto x = [&](const std::string& word, const char* which) {
            return number(word, where.left, where.right, akind(kind) + "'s " + which);
        };
        auto y = [&](const std::string& word, const char* which) {
            return number(word, where.top, where.bottom, akind(kind) + "'s " + which);
        };
        const char* shape = kind == piece::laser         ? "laser NAME X1 Y1 X2 Y2 vertical|horizontal PHASE"
                            : kind == piece::floor       ? "floor NAME TILES X Y PICTURE"
                            : kind == piece::fadingspike ? "fadingspike NAME X Y PHASE PICTURE"
                                                         : nullptr;
        count(w,
              kind == piece::laser                                 ? 8
              : kind == piece::floor || kind == piece::fadingspike ? 6
                                                                   : 5,
              shape ? shape : kindname + " NAME X Y PICTURE");
        objectname(w[1]);
        o.name = w[1];
        switch (kind) {
        case piece::laser:
            o.x = x(w[2], "x1");
            o.y = y(w[3], "y1");
            o.x2 = x(w[4], "x2");
            o.y2 = y(w[5], "y2");
            if (w[6] != "vertical" && w[6] != "horizontal") bad(w[6], "a laser is vertical or horizontal");
            o.vertical = w[6] == "vertical";
            // The contact test reads the first end's x of a vertical beam and
            // its y of a horizontal one; the drawing joins the two ends.
            if (o.vertical) {
                if (o.x2 != o.x) bad(w[4], "a vertical laser's two ends have the same x");
                if (o.y2 <= o.y) bad(w[5], "a vertical laser's second end is below its first");
            } else {
                if (o.y2 != o.y) bad(w[5], "a horizontal laser's two ends have the same y");
                if (o.x2 <= o.x) bad(w[4], "a horizontal laser's second end is right of its first");
            }
            if (o.x > onscreen.right) bad(w[2], "the laser's beam starts right of the screen");
            if (o.y > onscreen.bottom) bad(w[3], "the laser's beam starts below the screen");
            if (o.x2 < onscreen.left) bad(w[4], "the laser's beam ends left of the screen");
            if (o.y2 < onscreen.top) bad(w[5], "the laser's beam ends above the screen");
            o.phase = number(w[7], 0, 59, "a laser's phase");
            break;
        case piece::floor:
            o.tiles = number(w[2], 1, 13, "a floor's number of tiles");
            o.x = x(w[3], "x");
            if (o.x + 50 * o.tiles <= onscreen.left) bad(w[3], "none of the floor's tiles is on the screen");
            o.y = y(w[4], "y");
            o.picture = picture(w[5]);
            break;
        case piece::fadingspike:
            o.x = x(w[2], "x");
            o.y = y(w[3], "y");
            o.phase = number(w[4], 0, 59, "a fading spike's phase");
            o.picture = picture(w[5]);
            break;
        default:
            o.x = x(w[2], "x");
            o.y = y(w[3], "y");
            o.picture = picture(w[4]);
            break;
        }
        if (static_cast<int>(s.objects.size()) >= mostobjects)
            bad(o.name, "a stage holds at most " + std::to_string(mostobjects) + " objects");
        if (kind == piece::hero || kind == piece::key || kind == piece::exit)
            for (const stageobject& other : s.objects)
                if (other.kind == kind)
                    bad(o.name,
                        "the stage has " + akind(kind) + " already (line " + std::to_string(made[other.name]) + ")");
        made[o.name] = line;
        s.objects.push_back(o);
    }

    // The object a list names, which must be one of `kinds`.
    const stageobject& refer(const std::string& word, const std::string& list, std::initializer_list<piece> kinds,
                             const char* what) const
    {
        for (const reservedword& r : reserved)
            if (word == r.word) bad(word, "'" + word + "' stands only in the " + r.list + " list");
        const stageobject* o = findobject(s, word);
        if (!o) {
            auto later = ahead.find(word);
            if (later != ahead.end() && later->second > line)
                bad(word, "'" + word + "' is named before its own line (line " + std::to_string(later->second) + ")");
            bad(word, "no object is called '" + word + "'");
        }
        if (kinds.size() && std::find(kinds.begin(), kinds.end(), o->kind) == kinds.end())
            bad(word, "'" + word + "' is " + akind(o->kind) + ", and " + list + " names only " + what);
        return *o;
    }

    template <typename T>
    void add(std::vector<T>& list, const T& item, const std::string& key, const std::string& word)
    {
        if (static_cast<int>(list.size()) >= longestlist)
            bad(word, "the " + key + " list names at most " + std::to_string(longestlist) + " steps");
        list.push_back(item);
    }

    void list(const words& w)
    {
        const std::string& key = w[0];
        if (w.size() < 2) bad(key, "the line names nothing");
        if (key == "move") {
            const stageobject& o = refer(w[1], "move", {piece::patroller, piece::chaser}, "patrollers and chasers");
            enemymove m;
            m.name = w[1];
            if (o.kind == piece::chaser) {
                count(w, 2, "move CHASER");
            } else {
                count(w, 4, "move PATROLLER left|up|right|down EXTRA");
                auto d = std::find(std::begin(directions) + 1, std::end(directions), w[2]);
                if (d == std::end(directions)) bad(w[2], "a patroller moves left, up, right or down");
                m.direction = static_cast<int>(d - std::begin(directions));
                m.extra = number(w[3], 0, 50, "a patroller's extra speed");
            }
            add(s.moves, m, key, w[1]);
            return;
        }
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string& word = w[i];
            if (key == "holdlist" || key == "holdchain") {
                refer(word, key, {piece::floor}, "floors");
                add(key == "holdlist" ? s.holdlist : s.holdchain, word, key, word);
            } else if (key == "hazards") {
                refer(word, key, {piece::laser, piece::fadingspike}, "lasers and fading spikes");
                add(s.hazards, word, key, word);
            } else if (key == "lethal") {
                if (word != "fall")
                    refer(word, key, {piece::patroller, piece::chaser, piece::spike, piece::fadingspike, piece::laser},
                          "what kills: enemies, spikes, lasers and 'fall'");
                add(s.lethal, word, key, word);
            } else {
                add(s.draw, drawingstep(word), key, word);
            }
        }
    }

    drawstep drawingstep(const std::string& word)
    {
        drawstep d;
        std::size_t dot = word.find('.');
        d.name = word.substr(0, dot);
        if (dot != std::string::npos) d.part = word.substr(dot + 1);
        if (d.name == "shield" || d.name == "lives" || d.name == "distance") {
            if (dot != std::string::npos) bad(word, "'" + d.name + "' is drawn whole, with no part");
            if (d.name != "lives" && !drawn.count(d.name)) drawn[d.name] = line;
            return d;
        }
        if (d.name.empty()) bad(word, "a draw step names an object or one of shield, lives and distance");
        const stageobject& o = refer(d.name, "draw", {}, "");
        if (o.kind == piece::laser && d.part != "beam" && d.part != "emitters")
            bad(word, "a laser is drawn in two steps, " + d.name + ".beam and " + d.name + ".emitters");
        if (o.kind != piece::laser && dot != std::string::npos)
            bad(word, "only a laser is drawn in parts, and " + d.name + " is " + akind(o.kind));
        return d;
    }

    void readline(const std::string& raw)
    {
        std::istringstream split(raw);
        words w;
        for (std::string word; split >> word;) w.push_back(word);
        const std::string& key = w[0];
        if (among(settings, key)) return setting(w, raw);
        for (int p = 0; p < 9; ++p)
            if (key == piecenames[p]) return object(static_cast<piece>(p), w);
        if (among(lists, key)) return list(w);
        bad(key, "'" + key + "' does not start a line of a stage file");
    }

    // What the stage needs as a whole: every setting, a hero, and the goal's objects.
    void finish()
    {
        for (const char* key : {"number", "title", "background", "music", "lives", "goal"})
            if (!seen.count(key)) badat(0, key, std::string("the stage has no '") + key + "' line");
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
    std::size_t at = raw.find_first_not_of(" \t", longestline);
    if (at == std::string::npos) return "";
    std::size_t start = raw.find_last_of(" \t", at);
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t end = std::min(raw.find_first_of(" \t", at), raw.size());
    return raw.substr(start, std::min<std::size_t>(32, end - start));
}

// The file's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string> linesof(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        lines.push_back(raw);
    }
    return lines;
}

std::string padded(std::string text, std::size_t width)
{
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
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

struct rowwriter {
    std::string text;
    void row(const std::string& kind, const std::string& name, const std::vector<std::string>& numbers,
             const std::vector<std::string>& after = {})
    {
        text += services::row(kind, name, numbers, after) + "\n";
    }
    // A list of words on lines of at most 100 characters, each starting with `key`.
    void list(const std::string& key, const std::vector<std::string>& items)
    {
        std::string line;
        for (const std::string& item : items) {
            if (!line.empty() && line.size() + 1 + item.size() > 100) {
                text += line + "\n";
                line.clear();
            }
            line += line.empty() ? padded(key, 13) + item : " " + item;
        }
        if (!line.empty()) text += line + "\n";
    }
};

// The column row of an object's table, in the columns of its rows.
std::string header(piece kind)
{
    switch (kind) {
    case piece::laser: return row("#", "name", {"x1", "y1", "x2", "y2"}, {padded("kind", 10) + right("phase", 5)});
    case piece::floor: return row("#", "name", {"tiles", "x", "y"}, {"picture"});
    case piece::fadingspike: return row("#", "name", {"x", "y", "phase"}, {"picture"});
    default: return row("#", "name", {"x", "y"}, {"picture"});
    }
}

}  // namespace

const char* piecename(piece p) { return piecenames[static_cast<int>(p)]; }

namespace {

// The lists an object of each kind is left out of only by mistake, and what
// that does.
enum class order { lethal, move, hold, draw };
struct needed {
    std::initializer_list<piece> kinds;
    order list;
    const char* missing;
    const char* then;
};
// clang-format off
const needed neededlists[] = {
//   kinds                                                                            list          missing                                          then
    {{piece::patroller, piece::chaser, piece::laser, piece::spike, piece::fadingspike}, order::lethal, "is not in the lethal list",                     "it cannot hurt the hero"},
    {{piece::patroller, piece::chaser},                                                 order::move,   "has no move line",                              "it never moves"},
    {{piece::floor},                                                                    order::hold,   "is in neither the holdlist nor the holdchain",  "it holds nothing, and the hero falls through it"},
    {{piece::hero, piece::patroller, piece::chaser, piece::laser, piece::spike, piece::fadingspike, piece::floor,
      piece::key, piece::exit},                                                         order::draw,   "is not in the draw list",                       "it is never drawn"},
};
// clang-format on

bool listed(const stagefile& s, order list, const std::string& name)
{
    auto in = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    switch (list) {
    case order::lethal: return in(s.lethal);
    case order::hold: return in(s.holdlist) || in(s.holdchain);
    case order::move:
        return std::any_of(s.moves.begin(), s.moves.end(), [&](const enemymove& m) { return m.name == name; });
    default: return std::any_of(s.draw.begin(), s.draw.end(), [&](const drawstep& d) { return d.name == name; });
    }
}

}  // namespace

std::vector<std::string> stagewarnings(const stagefile& s)
{
    std::vector<std::string> said;
    for (const stageobject& o : s.objects)
        for (const needed& n : neededlists)
            if (std::find(n.kinds.begin(), n.kinds.end(), o.kind) != n.kinds.end() && !listed(s, n.list, o.name))
                said.push_back(o.name + ", " + akind(o.kind) + ", " + n.missing + ": " + n.then);
    return said;
}

const stageobject* findobject(const stagefile& s, const std::string& name)
{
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
        if (split >> kind >> object && among(piecenames, kind)) r.ahead.emplace(object, static_cast<int>(i) + 1);
    }
    bool header = false, top = true;
    for (const std::string& raw : lines) {
        ++r.line;
        if (raw.size() > longestline)
            r.bad(pastlimit(raw), "the line is longer than " + std::to_string(longestline) + " characters");
        std::size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) {
            top = top && r.s.about.empty();
            continue;
        }
        if (raw[first] == '#') {
            // The comments at the very top tell what the stage is; the others are the file's own.
            if (top && !header) {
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

badstagefile::badstagefile(const std::string& file, int line, const std::string& word, const std::string& what)
    : std::runtime_error("stage file " + file + (line ? ", line " + std::to_string(line) : "") +
                         (word.empty() ? "" : ", at '" + shown(word) + "'") + ": " + what),
      file(file),
      line(line),
      word(word),
      what(what)
{}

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
        const std::string kind = piecename(o.kind);
        switch (o.kind) {
        case piece::laser:
            line(kind, {o.name, n(o.x), n(o.y), n(o.x2), n(o.y2), o.vertical ? "vertical" : "horizontal", n(o.phase)});
            break;
        case piece::floor: line(kind, {o.name, n(o.tiles), n(o.x), n(o.y)}); break;
        case piece::fadingspike: line(kind, {o.name, n(o.x), n(o.y), n(o.phase)}); break;
        default: line(kind, {o.name, n(o.x), n(o.y)}); break;
        }
    }
    line("holdlist", s.holdlist);
    line("holdchain", s.holdchain);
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
    for (const std::string& line : s.about) out.text += line.empty() ? "#\n" : "# " + line + "\n";
    out.text += "evneb-stage " + std::to_string(formatversion) + "\n";
    auto setting = [&out](const std::string& key, const std::string& value) {
        out.text += padded(key, 13) + value + "\n";
    };
    setting("number", std::to_string(s.number));
    setting("title", s.title);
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
        if (header(o.kind) != last) out.text += (last = header(o.kind)) + "\n";
        auto n = [](int v) { return std::to_string(v); };
        switch (o.kind) {
        case piece::laser:
            out.row("laser", o.name, {n(o.x), n(o.y), n(o.x2), n(o.y2)},
                    {padded(o.vertical ? "vertical" : "horizontal", 10) + right(n(o.phase), 5)});
            break;
        case piece::floor: out.row("floor", o.name, {n(o.tiles), n(o.x), n(o.y)}, {o.picture}); break;
        case piece::fadingspike: out.row("fadingspike", o.name, {n(o.x), n(o.y), n(o.phase)}, {o.picture}); break;
        default: out.row(piecename(o.kind), o.name, {n(o.x), n(o.y)}, {o.picture}); break;
        }
    }

    out.text += "\n# The orders of a frame.\n";
    out.list("holdlist", s.holdlist);
    out.list("holdchain", s.holdchain);
    bool moveheader = false;
    for (const enemymove& m : s.moves) {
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
        readstagefile(writestagefile(s), "");
    } catch (const badstagefile& bad) {
        std::string where = bad.line ? "line " + std::to_string(bad.line) + ": " : "";
        return where + bad.what;
    }
    return "";
}

}  // namespace services
