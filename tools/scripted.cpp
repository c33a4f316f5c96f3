/*
 * Drives a stage from lines of text and records its state as it runs. playscript hangs hooks on
 * runstage: before a frame or at a pause poll the next line sets the held keys, and the watch hook
 * copies the state into a snapshot. Both kinds of line come from one shared position, so their
 * order must match the order in which the stage asks for them. The rest turns snapshots into JSON,
 * reads scripts and checks text on a bitmap.
 */
#include "tools/scripted.h"

#include "platform/headless.h"
#include "platform/pictures.h"
#include "platform/platform.h"
#include "stages/stages.h"

#include <istream>
#include <sstream>

namespace evneb {

namespace {

// Thrown by the hooks when the lines run out, to leave runstage from within; playscript catches
// it.
struct scriptended {};

void holdline(const std::string& line)
{
    // Each line is the whole key state, not a change to it: after "frame LU", "frame L" lets go of
    // Up.
    headless::releaseall();
    for (int scancode : keysof(line)) headless::hold(scancode, true);
}

// Copies plain values, so a snapshot stays usable after the stage has moved on or is gone.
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

}  // namespace

// Null for an ending without a name, which tojson writes as a bare null.
const char* endingname(ending e)
{
    switch (e) {
    case ending::death: return "death";
    case ending::completion: return "completion";
    case ending::quit: return "quit";
    default: return nullptr;
    }
}

std::vector<snapshot> playscript(int number, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each)
{
    stage s = makestage(number);
    return playscript(s, lines, each);
}

std::vector<snapshot> playscript(stage& s, const std::vector<std::string>& lines,
                                 const std::function<void(const snapshot&)>& each)
{
    std::vector<snapshot> shots;
    std::size_t next = 0;  // the next line to read
    stagehooks hooks;
    hooks.watch = [&](const stage& s, const stagewatch& w) {
        shots.push_back(take(s, w));
        // The reference lasts only for the call, since the vector may move its snapshots as it
        // grows.
        if (each) each(shots.back());
    };
    hooks.beforeframe = [&](int) {
        if (next >= lines.size()) throw scriptended{};
        holdline(lines[next++]);
    };
    // Takes from the same position as frames: with "frame E" then "pause Y", the frame uses the
    // first line and the poll the second.
    hooks.pausepoll = [&] {
        if (next >= lines.size()) throw scriptended{};
        holdline(lines[next++]);
    };
    headless::releaseall();
    // Enter is down as runstage starts; the first line played releases it.
    headless::hold(KEY_ENTER, true);
    try {
        runstage(s, hooks);
    } catch (const scriptended&) {
        // Running out of lines is a normal end: the pictures are freed here because the exception
        // cut runstage short, and the snapshots so far are still returned.
        platform::freeallpictures();
    }
    headless::releaseall();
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
    if (end) out << '"' << end << '"';
    else out << "null";
    out << '}';
    return out.str();
}

std::vector<int> keysof(const std::string& line)
{
    const std::pair<char, int> letters[] = {{'L', KEY_LEFT}, {'R', KEY_RIGHT}, {'U', KEY_UP},
                                            {'E', KEY_ESC},  {'Y', KEY_Y},     {'N', KEY_N}};
    std::vector<int> keys;
    // Only the capital letters count, wherever they stand, so "pause Y +600" gives KEY_Y and
    // "frame -" gives no key.
    for (auto [letter, scancode] : letters)
        if (line.find(letter) != std::string::npos) keys.push_back(scancode);
    return keys;
}

// Draws the text on a bitmap of its own and compares pixel by pixel: where a glyph is white the
// screen must be white, and elsewhere it must be black if opaque, or is ignored if not.
bool showstext(BITMAP* bitmap, int x, int y, const std::string& text, bool opaque)
{
    const int white = makecol(255, 255, 255);
    const int black = makecol(0, 0, 0);
    // Room for 8 by 8 characters, so three of them take 24 by 8 pixels. The depth is fixed at 16
    // bits, while makecol packs for the current mode, so the comparison relies on that mode being
    // 16-bit too.
    BITMAP* glyphs = create_bitmap_ex(16, 8 * static_cast<int>(text.size()), 8);
    clear_to_color(glyphs, makecol(255, 0, 255));
    textout_ex(glyphs, font, text.c_str(), 0, 0, white, -1);
    bool same = true;
    for (int gy = 0; gy < glyphs->h && same; ++gy)
        for (int gx = 0; gx < glyphs->w && same; ++gx) {
            int seen = getpixel(bitmap, x + gx, y + gy);
            if (getpixel(glyphs, gx, gy) == white) same = seen == white;
            else if (opaque) same = seen == black;
        }
    destroy_bitmap(glyphs);
    return same;
}

// Blank lines are kept, and when played each uses up a frame or poll with no key held.
std::vector<std::string> readscript(std::istream& in)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace evneb
