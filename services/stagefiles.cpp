#include "services/stagefiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace services {

namespace {

constexpr int formatversion = 1;
// Far more than a stage of the most objects needs; anything bigger is not a stage file.
constexpr std::uintmax_t largestfile = 64 * 1024;

using words = std::vector<std::string>;

const char* const piecenames[] = {"hero",        "patroller", "chaser", "laser", "spike",
                                  "fadingspike", "floor",     "key",    "exit"};
const char* const directions[] = {"", "left", "up", "right", "down"};
const char* const musics[] = {"none", "menu", "story", "warehouse", "cave", "lowercave", "safe"};
// Words of the lists that are not objects' names.
const char* const reserved[] = {"fall", "shield", "lives", "distance"};

// Where every place of an object may be: the rules let enemies start off the
// screen and walk in, and floors and lasers reach past its edges.
constexpr int leftmost = -640, rightmost = 1280, topmost = -480, bottommost = 960;

struct reader {
    std::string name;  // the file, for messages
    int line = 0;      // the line being read
    stagefile s;
    std::map<std::string, int> seen;  // the settings read, with their lines
    std::map<std::string, int> made;  // every object's name, with its line
    int goalline = 0;
    bool goalset = false;

    [[noreturn]] void bad(const std::string& word, const std::string& what) const
    {
        throw badstagefile{name, line, word, what};
    }
    [[noreturn]] void badat(int at, const std::string& word, const std::string& what) const
    {
        throw badstagefile{name, at, word, what};
    }

    int number(const std::string& word, int low, int high, const char* what) const
    {
        bool digits =
            !word.empty() && word.size() <= 6 &&
            std::all_of(word.begin() + (word[0] == '-'), word.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            word != "-";
        int value = digits ? std::stoi(word) : 0;
        if (!digits || value < low || value > high)
            bad(word,
                std::string(what) + " is a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return value;
    }
    void count(const words& w, std::size_t n, const char* shape) const
    {
        if (w.size() < n) bad(w[0], std::string("the line is cut short; it is '") + shape + "'");
        if (w.size() > n) bad(w[n], std::string("more than the line holds; it is '") + shape + "'");
    }
    std::string picture(const std::string& word) const
    {
        bool plain = !word.empty() && word.size() <= 32 && std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
        if (!plain) bad(word, "a picture is named by its file without .bmp: lower-case letters, digits, _ and -");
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
                bad(key, "the " + key + " is written in plain ASCII characters");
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
            if (std::find(std::begin(musics), std::end(musics), w[1]) == std::end(musics))
                bad(w[1], "the music is one of none, menu, story, warehouse, cave, lowercave, safe");
            s.music = w[1];
        } else if (key == "lives") {
            count(w, 2, "lives NAME");
            if (w[1].size() > 8 || !std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                bad(w[1], "the name on the lives line is one to eight capital letters");
            s.lives = w[1];
        } else if (key == "goal") {
            goalline = line;
            goalset = true;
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

    void object(piece kind, const words& w)
    {
        stageobject o;
        o.kind = kind;
        auto place = [&](const std::string& x, const std::string& y) {
            o.x = number(x, leftmost, rightmost, "x");
            o.y = number(y, topmost, bottommost, "y");
        };
        switch (kind) {
        case piece::laser:
            count(w, 8, "laser NAME X1 Y1 X2 Y2 vertical|horizontal PHASE");
            place(w[2], w[3]);
            o.x2 = number(w[4], leftmost, rightmost, "x");
            o.y2 = number(w[5], topmost, bottommost, "y");
            if (w[6] != "vertical" && w[6] != "horizontal") bad(w[6], "a laser is vertical or horizontal");
            o.vertical = w[6] == "vertical";
            if (o.vertical && (o.x != o.x2 || o.y >= o.y2))
                bad(w[4], "a vertical laser runs down from its first end to its second, at one x");
            if (!o.vertical && (o.y != o.y2 || o.x >= o.x2))
                bad(w[5], "a horizontal laser runs right from its first end to its second, at one y");
            o.phase = number(w[7], 0, 59, "a cycle's start");
            break;
        case piece::floor:
            count(w, 6, "floor NAME TILES X Y PICTURE");
            o.tiles = number(w[2], 1, 13, "a floor's tiles");
            place(w[3], w[4]);
            if (o.y > 480) bad(w[4], "a floor below the bottom of the screen holds nothing");
            o.picture = picture(w[5]);
            break;
        case piece::fadingspike:
            count(w, 6, "fadingspike NAME X Y PHASE PICTURE");
            place(w[2], w[3]);
            o.phase = number(w[4], 0, 59, "a cycle's start");
            o.picture = picture(w[5]);
            break;
        default:
            count(w, 5, (std::string(piecename(kind)) + " NAME X Y PICTURE").c_str());
            place(w[2], w[3]);
            o.picture = picture(w[4]);
            // The hero's place is what its own steps keep it in.
            if (kind == piece::hero && (o.x < -30 || o.x > 560)) bad(w[2], "the hero stands from x -30 to x 560");
            if (kind == piece::hero && o.y > 480) bad(w[3], "the hero starts above the bottom of the screen");
            break;
        }
        o.name = w[1];
        bool goodname = o.name.size() <= 8 && std::isalpha(static_cast<unsigned char>(o.name[0])) &&
                        std::all_of(o.name.begin(), o.name.end(),
                                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (!goodname) bad(o.name, "a name is a letter and up to seven more letters or digits");
        if (std::find(std::begin(reserved), std::end(reserved), o.name) != std::end(reserved))
            bad(o.name, "'" + o.name + "' is a word of the lists, not a name");
        if (made.count(o.name))
            bad(o.name, "'" + o.name + "' names two objects (line " + std::to_string(made[o.name]) + " first)");
        made[o.name] = line;
        if (static_cast<int>(s.objects.size()) >= mostobjects)
            bad(o.name, "a stage holds at most " + std::to_string(mostobjects) + " objects");
        s.objects.push_back(o);
    }

    // The object a list names, which must be one of `kinds`.
    void refer(const std::string& word, std::initializer_list<piece> kinds, const char* what) const
    {
        const stageobject* o = findobject(s, word);
        if (!o) bad(word, "no object is called '" + word + "'");
        if (std::find(kinds.begin(), kinds.end(), o->kind) == kinds.end())
            bad(word, "'" + word + "' is a " + piecename(o->kind) + ", not " + what);
    }

    void list(const words& w)
    {
        const std::string& key = w[0];
        if (w.size() < 2) bad(key, "the list names nothing");
        if (key == "move") {
            const stageobject* o = findobject(s, w[1]);
            if (!o) bad(w[1], "no object is called '" + w[1] + "'");
            enemymove m;
            m.name = w[1];
            if (o->kind == piece::chaser) {
                count(w, 2, "move CHASER");
            } else if (o->kind == piece::patroller) {
                count(w, 4, "move PATROLLER left|up|right|down EXTRA");
                auto d = std::find(std::begin(directions) + 1, std::end(directions), w[2]);
                if (d == std::end(directions)) bad(w[2], "a patroller moves left, up, right or down");
                m.direction = static_cast<int>(d - std::begin(directions));
                m.extra = number(w[3], 0, 50, "the extra speed");
            } else {
                bad(w[1], "'" + w[1] + "' is a " + piecename(o->kind) + ", not a patroller or a chaser");
            }
            s.moves.push_back(m);
            return;
        }
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string& word = w[i];
            if (key == "holdlist" || key == "holdchain") {
                refer(word, {piece::floor}, "a floor");
                (key == "holdlist" ? s.holdlist : s.holdchain).push_back(word);
            } else if (key == "hazards") {
                refer(word, {piece::laser, piece::fadingspike}, "a laser or a fading spike");
                s.hazards.push_back(word);
            } else if (key == "lethal") {
                if (word != "fall")
                    refer(word, {piece::patroller, piece::chaser, piece::spike, piece::fadingspike, piece::laser},
                          "something that kills");
                s.lethal.push_back(word);
            } else {
                drawstep d;
                std::size_t dot = word.find('.');
                d.name = word.substr(0, dot);
                if (dot != std::string::npos) d.part = word.substr(dot + 1);
                if (d.name == "shield" || d.name == "lives" || d.name == "distance") {
                    if (!d.part.empty()) bad(word, "'" + d.name + "' has no parts");
                } else {
                    const stageobject* o = findobject(s, d.name);
                    if (!o) bad(word, "no object is called '" + d.name + "'");
                    if (o->kind == piece::laser && d.part != "beam" && d.part != "emitters")
                        bad(word, "a laser is drawn as NAME.beam or NAME.emitters");
                    if (o->kind != piece::laser && !d.part.empty()) bad(word, "only a laser is drawn in parts");
                }
                s.draw.push_back(d);
            }
        }
    }

    void readline(const std::string& raw)
    {
        std::istringstream split(raw);
        words w;
        for (std::string word; split >> word;) w.push_back(word);
        const std::string& key = w[0];
        static const char* const settings[] = {"number", "title", "cards", "background", "music",
                                               "lives",  "goal",  "intro", "closing"};
        static const char* const lists[] = {"holdlist", "holdchain", "move", "hazards", "lethal", "draw"};
        if (std::find(std::begin(settings), std::end(settings), key) != std::end(settings)) return setting(w, raw);
        for (int p = 0; p < 9; ++p)
            if (key == piecenames[p]) return object(static_cast<piece>(p), w);
        if (std::find(std::begin(lists), std::end(lists), key) != std::end(lists)) return list(w);
        bad(key, "'" + key + "' is not a line of a stage file");
    }

    // What the stage needs as a whole.
    void finish()
    {
        line = 0;
        for (const char* key : {"number", "title", "cards", "background", "music", "lives", "goal"})
            if (!seen.count(key)) bad(key, std::string("the stage has no '") + key + "' line");
        auto howmany = [this](piece kind) {
            return std::count_if(s.objects.begin(), s.objects.end(),
                                 [kind](const stageobject& o) { return o.kind == kind; });
        };
        if (howmany(piece::hero) != 1)
            bad("hero", howmany(piece::hero) ? "the stage has more than one hero" : "the stage has no hero");
        for (piece kind : {piece::key, piece::exit})
            if (howmany(kind) > 1) bad(piecename(kind), std::string("the stage has more than one ") + piecename(kind));
        if (s.countdown > 0 && (howmany(piece::key) || howmany(piece::exit)))
            badat(goalline, "countdown", "a countdown stage has no key and no exit");
        if (s.countdown == 0 && (!howmany(piece::key) || !howmany(piece::exit)))
            badat(goalline, "exit",
                  howmany(piece::key)    ? "the stage has a key but no exit"
                  : howmany(piece::exit) ? "the stage has an exit but no key"
                                         : "the stage has neither an exit nor a countdown");
    }
};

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
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7f)
            throw badstagefile{name, 0, "", "it is not a stage file (not plain text)"};
    std::istringstream in(text);
    std::string raw;
    bool header = false, top = true;
    while (std::getline(in, raw)) {
        ++r.line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.size() > longestline)
            r.bad("", "the line is longer than " + std::to_string(longestline) + " characters");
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
            std::string magic, version;
            split >> magic >> version;
            if (magic != "evneb-stage")
                r.bad(magic, "it is not an EV & NEB stage file (its first line is not 'evneb-stage 1')");
            if (version != std::to_string(formatversion))
                r.bad(version, "it is in stage format '" + version +
                                   "', which this game cannot read (it reads format " + std::to_string(formatversion) +
                                   ")");
            header = true;
            continue;
        }
        r.readline(raw);
    }
    if (!header) throw badstagefile{name, 0, "", "it is empty"};
    r.finish();
    return r.s;
}

stagefile loadstagefile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw badstagefile{path, 0, "", "there is no such file"};
    if (std::filesystem::file_size(path, error) > largestfile)
        throw badstagefile{path, 0, "", "it is too large to be a stage file"};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) throw badstagefile{path, 0, "", "it cannot be read (or it is empty)"};
    return readstagefile(text.str(), path);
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
    setting("cards", s.stagecard + " " + s.levelcard);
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
