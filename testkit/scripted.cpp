#include "testkit/scripted.h"

#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/controls.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "services/settings.h"
#include "stages/stages.h"

#include <cstdio>
#include <istream>
#include <sstream>
#include <stdexcept>

namespace evneb {

namespace {

struct scriptended {};

// Holds the keys on the pad's default controls (see inputdevice).
void holdonpad(int scancode)
{
    switch (scancode) {
    case KEY_LEFT: headless::padaxis(6, -127); break;
    case KEY_RIGHT: headless::padaxis(0, 127); break;
    case KEY_UP: headless::padbutton(0, true); break;
    case KEY_ESC: headless::padbutton(6, true); break;
    case KEY_Y: headless::padbutton(3, true); break;
    case KEY_N: headless::padbutton(1, true); break;
    case KEY_ENTER: headless::padbutton(7, true); break;
    default: throw std::invalid_argument("no pad control for key " + std::to_string(scancode));
    }
}

void holdkeys(const std::vector<int>& keys, inputdevice device)
{
    headless::releaseall();
    for (int scancode : keys) {
        if (device == inputdevice::gamepad)
            holdonpad(scancode);
        else
            headless::hold(scancode, true);
    }
}

void holdline(const std::string& line, inputdevice device) { holdkeys(keysof(line), device); }

snapshot take(const stage& s, const stagewatch& w)
{
    snapshot shot;
    shot.frame = w.frame;
    const hero& h = *s.player;
    shot.player = {h.x, h.y, h.jumping, h.jumpcount, h.jump, h.keypicked, h.moved};
    for (figure* e : s.enemyorder) shot.enemies.emplace_back(e->x, e->y);
    for (laser* l : s.lasers) shot.lasers.push_back(l->phase);
    for (spike* f : s.spikes) shot.spikes.push_back(f->phase);
    shot.drawn = w.drawn;
    shot.distance = w.distance;
    shot.life = hero::life;
    shot.level = hero::level;
    shot.timebonus = hero::timebonus;
    shot.end = w.end;
    return shot;
}

template <typename T>
void jsonlist(std::ostringstream& out, const std::vector<T>& items)
{
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << (items[i] ? "true" : "false");
    out << ']';
}

void jsonnumbers(std::ostringstream& out, const std::vector<int>& items)
{
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) out << (i ? "," : "") << items[i];
    out << ']';
}

// Plays one attempt on the lines from `next` on, adding its snapshots to
// `shots`, and leaves `next` at the first line not read. False when the
// script ran out before the stage ended.
bool playattempt(stage& s, const std::vector<std::string>& lines, std::size_t& next,
                 const std::function<void(const snapshot&)>& each, std::vector<snapshot>& shots,
                 inputdevice device = inputdevice::keyboard)
{
    stagehooks hooks;
    hooks.watch = [&](const stage& s, const stagewatch& w) {
        shots.push_back(take(s, w));
        if (each) each(shots.back());
    };
    hooks.beforeframe = [&](int) {
        if (next >= lines.size()) throw scriptended{};
        holdline(lines[next++], device);
    };
    hooks.pausepoll = [&] {
        if (next >= lines.size()) throw scriptended{};
        holdline(lines[next++], device);
    };
    holdkeys({KEY_ENTER}, device);
    bool ended = true;
    try {
        runstage(s, hooks);
    } catch (const scriptended&) {
        services::freeallpictures();
        ended = false;
    }
    headless::releaseall();
    return ended;
}

// Removes the rest watcher however the session ends.
struct restwatch {
    explicit restwatch(std::function<void(int)> watcher) { headless::onrest(std::move(watcher)); }
    ~restwatch() { headless::onrest({}); }
    restwatch(const restwatch&) = delete;
    restwatch& operator=(const restwatch&) = delete;
};

}  // namespace

void resetheadless()
{
    headless::reset();
    services::setdatafolder("");
    services::setsettingspath("");
    services::resetcontrols();
}

std::vector<snapshot> playscript(int number, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each, inputdevice device)
{
    stage s = makestage(number);
    std::vector<snapshot> shots;
    std::size_t next = 0;
    playattempt(s, lines, next, each, shots, device);
    return shots;
}

std::vector<snapshot> playscript(stage& s, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each)
{
    std::vector<snapshot> shots;
    std::size_t next = 0;
    playattempt(s, lines, next, each, shots);
    return shots;
}

std::vector<snapshot> playattempts(int number, const std::vector<std::string>& lines,
                                   const std::function<void(const snapshot&)>& each, inputdevice device)
{
    std::vector<snapshot> shots;
    std::size_t next = 0;
    for (;;) {
        stage s = makestage(number);
        if (!playattempt(s, lines, next, each, shots, device)) break;
        if (shots.back().end != ending::death || hero::life <= 0 || next >= lines.size()) break;
    }
    return shots;
}

std::string tojson(const snapshot& s)
{
    std::ostringstream out;
    const herostate& h = s.player;
    out << "{\"frame\":" << s.frame << ",\"hero\":{\"x\":" << h.x << ",\"y\":" << h.y << ",\"jumping\":" << h.jumping
        << ",\"jumpcount\":" << h.jumpcount << ",\"jump\":" << h.jump
        << ",\"keypicked\":" << (h.keypicked ? "true" : "false") << ",\"moved\":" << h.moved << "},\"enemies\":[";
    for (std::size_t i = 0; i < s.enemies.size(); ++i)
        out << (i ? "," : "") << '[' << s.enemies[i].first << ',' << s.enemies[i].second << ']';
    out << "],\"lasers\":";
    jsonnumbers(out, s.lasers);
    out << ",\"spikes\":";
    jsonnumbers(out, s.spikes);
    out << ",\"drawn\":{\"beams\":";
    jsonlist(out, s.drawn.beams);
    out << ",\"spikes\":";
    jsonlist(out, s.drawn.spikes);
    out << ",\"key\":" << (s.drawn.key ? "true" : "false") << ",\"shield\":" << (s.drawn.shield ? "true" : "false")
        << "},\"life\":" << s.life << ",\"level\":" << s.level << ",\"timebonus\":" << s.timebonus << ",\"end\":";
    const char* end = endingname(s.end);
    if (end)
        out << '"' << end << '"';
    else
        out << "null";
    out << '}';
    return out.str();
}

int playsession(const std::vector<std::string>& lines, const std::function<void(int line, int ms)>& each)
{
    // Every line is read before the program starts, so a bad name stops nothing half-way.
    std::vector<std::vector<int>> held;
    for (const std::string& line : lines) held.push_back(sessionkeys(line));
    std::size_t count = 0;
    restwatch watch([&](int ms) {
        ++count;
        if (each) each(static_cast<int>(count), ms);
        headless::releaseall();
        if (count > held.size()) {
            headless::closeat(headless::now());
            return;
        }
        for (int scancode : held[count - 1]) headless::hold(scancode, true);
        // A wait for a key the script never presses fails instead of spinning on.
        headless::setdeadline(headless::now() + ms + 10 * 60 * 1000);
    });
    try {
        return runprogram();
    } catch (const headless::outofscript&) {
        platform::stop();
        throw std::runtime_error("after rest " + std::to_string(count) +
                                 " the program waits for a key the session script does not hold");
    }
}

std::vector<int> sessionkeys(const std::string& line)
{
    static const std::pair<const char*, int> names[] = {
        {"left", KEY_LEFT}, {"right", KEY_RIGHT}, {"up", KEY_UP}, {"esc", KEY_ESC}, {"enter", KEY_ENTER},
        {"y", KEY_Y},       {"n", KEY_N},         {"f1", KEY_F1}, {"f2", KEY_F2},   {"f3", KEY_F3},
        {"1", KEY_1},       {"2", KEY_2},         {"3", KEY_3},   {"4", KEY_4},     {"5", KEY_5},
        {"6", KEY_6},       {"7", KEY_7},         {"8", KEY_8},   {"9", KEY_9}};
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<int> keys;
    std::string word;
    while (words >> word) {
        int scancode = 0;
        for (auto [name, code] : names)
            if (word == name) scancode = code;
        if (!scancode) throw std::invalid_argument("no key is called \"" + word + "\"");
        keys.push_back(scancode);
    }
    return keys;
}

std::string sessionnote(const std::string& line)
{
    std::size_t mark = line.find('#');
    if (mark == std::string::npos) return "";
    std::size_t from = line.find_first_not_of(" \t", mark + 1);
    std::size_t to = line.find_last_not_of(" \t\r");
    return from == std::string::npos || to < from ? "" : line.substr(from, to - from + 1);
}

std::uint64_t picturehash(BITMAP* bitmap)
{
    const std::uint64_t prime = 1099511628211ull;
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < bitmap->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(bitmap->line[y]);
        for (int x = 0; x < bitmap->w; ++x) {
            hash = (hash ^ (row[x] & 0xffu)) * prime;
            hash = (hash ^ (row[x] >> 8)) * prime;
        }
    }
    return hash;
}

std::string hexhash(std::uint64_t hash)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::vector<int> keysof(const std::string& line)
{
    const std::pair<char, int> letters[] = {{'L', KEY_LEFT}, {'R', KEY_RIGHT}, {'U', KEY_UP},
                                            {'E', KEY_ESC},  {'Y', KEY_Y},     {'N', KEY_N}};
    std::vector<int> keys;
    for (auto [letter, scancode] : letters)
        if (line.find(letter) != std::string::npos) keys.push_back(scancode);
    return keys;
}

bool showstext(BITMAP* bitmap, int x, int y, const std::string& text, bool opaque)
{
    const int white = makecol(255, 255, 255);
    const int black = makecol(0, 0, 0);
    BITMAP* glyphs = create_bitmap_ex(16, 8 * static_cast<int>(text.size()), 8);
    clear_to_color(glyphs, makecol(255, 0, 255));
    textout_ex(glyphs, font, text.c_str(), 0, 0, white, -1);
    bool same = true;
    for (int gy = 0; gy < glyphs->h && same; ++gy)
        for (int gx = 0; gx < glyphs->w && same; ++gx) {
            int seen = getpixel(bitmap, x + gx, y + gy);
            if (getpixel(glyphs, gx, gy) == white)
                same = seen == white;
            else if (opaque)
                same = seen == black;
        }
    destroy_bitmap(glyphs);
    return same;
}

std::vector<std::string> readscript(std::istream& in)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace evneb
