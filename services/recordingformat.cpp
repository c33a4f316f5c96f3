/*
 * Turns the text of a recording into a header and a list of checked lines, and builds such lines
 * for writing. readrecording() gives the first line that is neither blank nor a note to
 * readheader(); each later line is looked up by its first word in one table of rules, loses its
 * time if its kind has one, and is checked for shape. A line that does not fit throws
 * badrecording. The building functions do no checking, so their arguments must already fit those
 * rules.
 */
#include "services/recordingformat.h"

#include "services/version.h"
#include "services/words.h"

#include <algorithm>
#include <sstream>

namespace services {

namespace {

// Format 2 names the rules version in the header; format 1 named only the
// game's version, and its recordings were all played under rules 1.
constexpr int formatversion = 2;
const char* const rules1games[] = {"1.1"};

// The comfort options a header may name after its speed, each at most once.
const std::pair<const char*, bool gamestart::*> startoptions[] = {{"quickretry", &gamestart::quickretry}};
const char* const screens[] = {"story1", "story2", "story3", "story4", "help",  "credits",
                               "score",  "intro1", "intro2", "intro3", "intro4"};

using words = std::vector<std::string>;

// `most` bounds the length so that later conversions cannot overflow: nine digits reach 999999999,
// which fits an int.
bool digits(const std::string& word, std::size_t most)
{
    if (word.empty() || word.size() > most) return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool oneof(const std::string& word, std::initializer_list<const char*> choices)
{
    return std::any_of(choices.begin(), choices.end(), [&word](const char* c) { return word == c; });
}

bool onedigit(const std::string& word, char low, char high)
{
    return word.size() == 1 && word[0] >= low && word[0] <= high;
}

bool menuword(const words& w)
{
    return w.size() == 2 &&
           std::any_of(std::begin(menukeynames), std::end(menukeynames), [&w](const char* key) { return w[1] == key; });
}

bool screenword(const words& w)
{
    return w.size() == 2 &&
           std::any_of(std::begin(screens), std::end(screens), [&w](const char* screen) { return w[1] == screen; });
}

// Each of L, R, U and E at most once, or "-" for none.
bool framewords(const words& w)
{
    if (w.size() != 2) return false;
    if (w[1] == "-") return true;
    std::string seen;
    for (char c : w[1]) {
        // The order is free: "UR" passes as "RU" does, while "RR" fails on its second letter.
        if (std::string(framekeyletters).find(c) == std::string::npos || seen.find(c) != std::string::npos)
            return false;
        seen += c;
    }
    return !seen.empty();
}

bool endwords(const words& w)
{
    return w.size() == 4 && onedigit(w[1], '1', '4') && oneof(w[2], {"death", "completion", "quit"}) && digits(w[3], 7);
}

// A file's name (or, from earlier builds, a path) of any words, then its
// content hash: 64 hexadecimal digits, or an earlier build's 16.
bool stagewords(const words& w) { return w.size() >= 3 && (contenthashword(w.back()) || formerhashword(w.back())); }

bool overwords(const words& w)
{
    // A score may be negative: for "-25" the sign is cut off and "25" is checked. A split word is
    // never empty, so its first character can be read.
    bool score = w.size() == 3 && w[1] == "score" && digits(w[2][0] == '-' ? w[2].substr(1) : w[2], 9);
    bool stage =
        w.size() == 5 && oneof(w[1], {"quit", "lost"}) && w[2] == "in" && w[3] == "stage" && onedigit(w[4], '1', '4');
    return score || stage;
}

// What each kind of line holds after its kind word, and what is said when it does not.
struct linerule {
    const char* kind;
    bool timed;  // a decision: ends with the time since the line before
    // Gets the words with the kind first and the time already taken off: "menu ENTER +3120"
    // arrives as two words, so the size checks leave the time out.
    bool (*fits)(const words& w);
    const char* shape;
};

// clang-format off
const linerule rules[] = {
//   kind     timed  fits        said when it does not fit
    {"menu",  true,  menuword,   "a menu line names one of ESC, ENTER, F1, F2, F3"},
    {"speed", true,  [](const words& w) { return w.size() == 2 && onedigit(w[1], '1', '9'); },
                                 "a speed line names one digit from 1 to 9"},
    {"enter", true,  screenword, "an enter line names the screen that waits: story1-4, help, credits, score or intro1-4"},
    {"frame", false, framewords, "a frame line holds the keys L, R, U and E, each at most once, or -"},
    {"pause", true,  [](const words& w) { return w.size() == 2 && oneof(w[1], {"Y", "N", "YN"}); },
                                 "a pause line holds Y, N or YN"},
    {"end",   false, endwords,   "an end line is 'end STAGE death|completion|quit FRAMES'"},
    {"over",  false, overwords,  "an over line is 'over score N', 'over quit in stage S' or 'over lost in stage S'"},
    {"stage", false, stagewords, "a stage line is 'stage FILE HASH', the hash 64 hexadecimal digits"},
};
// clang-format on

const linerule* ruleof(const std::string& kind)
{
    for (const linerule& r : rules)
        if (kind == r.kind) return &r;
    return nullptr;
}

std::string joined(const words& w)
{
    std::string text;
    for (std::size_t i = 0; i < w.size(); ++i) text += (i ? " " : "") + w[i];
    return text;
}

// Reads the first line: the format, the rules, the game, the speed and the
// comfort options.
void readheader(const words& w, int number, const std::string& name, recording& r)
{
    // Always throws, so the code after a bad() call can rely on what was just tested, such as the
    // number of words.
    auto bad = [&](const std::string& what) { throw badrecording{name, number, what}; };
    if (w[0] != "evneb-recording") bad("it is not an EV & NEB recording");
    // The size is tested first so that w[1] exists; the limit of three digits lets std::stoi read
    // the number for the message.
    if (w.size() < 2 || !digits(w[1], 3) || (w[1] != "1" && w[1] != std::to_string(formatversion)))
        bad("it is in recording format " + (w.size() < 2 ? std::string("?") : w[1]) +
            (w.size() >= 2 && digits(w[1], 3) && std::stoi(w[1]) > formatversion ? ", which a newer EV & NEB wrote and"
                                                                                 : ", which") +
            " this game cannot read (it reads formats 1 and " + std::to_string(formatversion) + ")");
    const bool first = w[1] == "1";
    // Format 1: "evneb-recording 1 game V speed N"; format 2 puts "rules R" before the game.
    const std::size_t at = first ? 2 : 4;
    if (first ? w.size() < 6 || w[2] != "game" || w[4] != "speed"
              : w.size() < 8 || w[2] != "rules" || !digits(w[3], 6) || w[4] != "game" || w[6] != "speed")
        bad(first ? "the first line is not 'evneb-recording 1 game VERSION speed N [OPTION]...'"
                  : "the first line is not 'evneb-recording 2 rules N game VERSION speed N [OPTION]...'");
    // `at` is the place of the word "game": in "evneb-recording 2 rules 1 game 1.1 speed 4" it is
    // 4, which puts the version at 5, the speed at 7 and any options from 8.
    r.game = w[at + 1];
    if (first) {
        if (std::find(std::begin(rules1games), std::end(rules1games), r.game) == std::end(rules1games))
            bad("it was made by EV & NEB " + shown(r.game) + ", whose rules this game does not know");
        r.rules = 1;
    } else {
        r.rules = std::stoi(w[3]);
        if (std::find(knownrules.begin(), knownrules.end(), r.rules) == knownrules.end())
            bad("it was played under rules " + w[3] + " (EV & NEB " + shown(r.game) +
                "), which this game does not know; it plays rules " + std::to_string(rulesversion));
    }
    const std::string& speed = w[at + 3];
    if (!onedigit(speed, '1', '9')) bad("the game speed is not 1 to 9");
    // Starts from the defaults, so an option the header does not name stays off.
    r.start = gamestart{};
    r.start.speed = speed[0] - '0';
    for (std::size_t i = at + 4; i < w.size(); ++i) {
        auto known = std::find_if(std::begin(startoptions), std::end(startoptions),
                                  [&](const auto& option) { return w[i] == option.first; });
        if (known == std::end(startoptions)) bad("'" + shown(w[i]) + "' is not an option of the game (quickretry)");
        if (std::count(w.begin() + static_cast<long>(at) + 4, w.end(), w[i]) > 1)
            bad("'" + shown(w[i]) + "' is named twice");
        r.start.*(known->second) = true;
    }
}

}  // namespace

badrecording::badrecording(const std::string& file, int line, const std::string& what)
    : std::runtime_error("recording " + file + (line ? ", line " + std::to_string(line) : "") + ": " + what),
      file(file),
      line(line),
      what(what)
{}

recording readrecording(const std::string& text, const std::string& name)
{
    // Read as unsigned, bytes of 0x80 and up, as in UTF-8 names, pass; as signed char they would
    // be negative and refused.
    for (unsigned char c : text)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t')
            throw badrecording{name, 0, "it is not a recording (not text)"};
    recording r;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool header = false;
    std::size_t consumed = 0;
    while (std::getline(in, raw)) {
        ++number;
        // Each line counts its newline too, so the sum passes the text's size only when the last
        // line has none: "a\nb" reaches 4 against 3. Such a line is refused even if it looks
        // whole, since "frame RU" cut to "frame R" would still fit. Counting comes before the
        // carriage return is taken off, which would upset the sum.
        consumed += raw.size() + 1;
        if (consumed > text.size()) throw badrecording{name, number, "the line is cut short"};
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream split(raw);
        recordline l;
        l.number = number;
        for (std::string w; split >> w;) l.words.push_back(w);
        if (l.words.empty()) continue;
        if (l.words[0][0] == '#') {
            // A note: its text after the #, trimmed.
            std::size_t from = raw.find_first_not_of(" \t", raw.find('#') + 1);
            l.text = from == std::string::npos ? "" : raw.substr(from, raw.find_last_not_of(" \t") + 1 - from);
            // A note written "#text" has the mark joined to its first word; a lone "#" is what
            // note() looks for.
            l.words = {"#"};
            if (header) r.lines.push_back(std::move(l));
            continue;
        }
        if (!header) {
            readheader(l.words, number, name, r);
            header = true;
            continue;
        }
        const linerule* rule = ruleof(l.words[0]);
        if (rule && rule->timed) {
            const std::string& last = l.words.back();
            // A timed line needs its kind, at least one word and the time. A time on an untimed
            // kind stays among the words, so "frame RU +5" fails the shape check below.
            if (l.words.size() < 3 || last[0] != '+' || !digits(last.substr(1), 9))
                throw badrecording{name, number, "the line does not end with its time (+MILLISECONDS)"};
            l.after = std::stoll(last.substr(1));
            l.words.pop_back();
        }
        l.text = joined(l.words);
        if (!rule) throw badrecording{name, number, "'" + shown(l.text) + "' is not a line of a recording"};
        if (!rule->fits(l.words)) throw badrecording{name, number, rule->shape};
        // Notes do not count, so they may stand between the header and the stage line; a second
        // stage line is refused, because the first is already in the list.
        bool first = std::none_of(r.lines.begin(), r.lines.end(), [](const recordline& l) { return !l.note(); });
        if (l.words[0] == "stage" && !first)
            throw badrecording{name, number, "a stage line comes right after the first line"};
        r.lines.push_back(std::move(l));
    }
    if (!header) throw badrecording{name, 0, "it is empty"};
    return r;
}

std::string headerline(const gamestart& start)
{
    // Writes the current format and rules only. Options come out in the table's order, though
    // readheader() takes them in any.
    std::string line = "evneb-recording " + std::to_string(formatversion) + " rules " + std::to_string(rulesversion) +
                       " game " + gameversion + " speed " + std::to_string(start.speed);
    for (const auto& [option, field] : startoptions)
        if (start.*field) line += std::string(" ") + option;
    return line;
}

std::string speedline(int digit) { return "speed " + std::to_string(digit); }

std::string enterline(const std::string& screen) { return "enter " + screen; }

std::string framelineof(const std::string& letters)
{
    std::string held;
    // Other characters are dropped and the order is kept: "RXU" gives "frame RU". A repeated
    // letter is not removed and the reader refuses it, so each must be passed once.
    for (char letter : letters)
        if (std::string(framekeyletters).find(letter) != std::string::npos) held += letter;
    return "frame " + (held.empty() ? std::string("-") : held);
}

// At least one must be true: without a letter the line would not be read back.
std::string pauseline(bool yes, bool no) { return std::string("pause ") + (yes ? "Y" : "") + (no ? "N" : ""); }

std::string endline(int stage, const char* how, int frames)
{
    return "end " + std::to_string(stage) + " " + how + " " + std::to_string(frames);
}

std::string overline(const std::string& result) { return "over " + result; }

std::string stageline(const std::string& name, const std::string& hash) { return "stage " + name + " " + hash; }

std::string stagename(const recordline& line)
{
    std::string path;
    // The name is all that stands between the kind and the hash, as it may hold spaces: "stage my
    // tower.stage HASH" gives "my tower.stage".
    for (std::size_t i = 1; i + 1 < line.words.size(); ++i) path += (i > 1 ? " " : "") + line.words[i];
    // Earlier builds wrote the whole path; only the file's own name is kept.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stagehash(const recordline& line) { return line.words.back(); }

// Menu, speed, enter and pause lines need this to be read back; the other kinds must go without
// it.
std::string timed(const std::string& line, long long after) { return line + " +" + std::to_string(after); }

std::string frameletters(const std::string& line)
{
    if (line.rfind("frame ", 0) != 0 || line == "frame -") return "";
    return line.substr(6);
}

bool holdsletter(const recordline& line, char letter)
{
    // Counts on the reader having taken the time off: "pause YN +1200" is two words by now and
    // holds both Y and N.
    if (line.words.size() != 2 || (line.words[0] != "frame" && line.words[0] != "pause")) return false;
    return line.words[1].find(letter) != std::string::npos;
}

}  // namespace services
