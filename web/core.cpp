// The core's face to the browser (evneb-core.wasm): plain C functions over
// the core (evnebcore), taking text in memory the page writes and answering
// in one JSON text the page reads (evneb_answer). web/evneb.js wraps them.
//
// Two things can be going on at once, each on its own stage:
// - a recording watched (viewer.js): evneb_setstage for the stage files,
//   evneb_loadrecording, then evneb_seek to any moment of any attempt;
// - a stage played (play.js): evneb_play, evneb_enter, evneb_frame with the
//   keys held, evneb_answer at the pause, evneb_retry after a death, and
//   evneb_recording for what was played, in the game's recording format.
// The game state (hero::life and the rest) is the rules' own global: the
// functions of each put it back as that one left it.
#include "services/recordingformat.h"
#include "services/stagefiles.h"
#include "stages/recordedgame.h"
#include "stages/snapshot.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Each is named in cmake/web.cmake's list of the core's exports.
#define EXPORT(name) extern "C" __attribute__((used))

namespace {

using namespace evneb;

std::string answer;  // the last call's answer
std::array<std::string, 5> stagetexts;
std::unique_ptr<recordedgame> watched;

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

const char* const cardnames[] = {"death", "completion", "stagetitle", "leveltitle", "prompt"};

// One item as a short array: its kind's letter, then its values.
struct itemjson {
    std::ostringstream& out;
    void operator()(const drawpicture& p) const { out << "[\"p\"," << p.picture << ',' << p.x << ',' << p.y << ']'; }
    void operator()(const drawbeam& b) const
    {
        out << "[\"b\"," << b.x1 << ',' << b.y1 << ',' << b.x2 << ',' << b.y2 << ']';
    }
    void operator()(const drawdisc& d) const { out << "[\"d\"," << d.x << ',' << d.y << ',' << d.radius << ']'; }
    void operator()(const drawring& r) const { out << "[\"r\"," << r.x << ',' << r.y << ',' << r.radius << ']'; }
    void operator()(const drawtext& t) const { out << "[\"t\"," << t.x << ',' << t.y << ',' << quoted(t.text) << ']'; }
    void operator()(const drawcard& c) const
    {
        out << "[\"c\",\"" << cardnames[static_cast<int>(c.which)] << "\"," << c.x << ',' << c.y << ']';
    }
    void operator()(const drawtitle& t) const { out << "[\"T\"," << quoted(t.text) << ',' << t.y << ']'; }
};

void items(std::ostringstream& out, const std::vector<drawitem>& all, bool& first)
{
    for (const drawitem& item : all) {
        out << (first ? "" : ",");
        first = false;
        std::visit(itemjson{out}, item);
    }
}

// What a stage's frames are drawn with, by the names its file gives.
std::string stagejson(const stage& s)
{
    std::ostringstream out;
    out << "{\"number\":" << s.number << ",\"title\":" << quoted(s.title) << ",\"background\":" << quoted(s.background)
        << ",\"pictures\":[";
    for (std::size_t i = 0; i < s.pictures.size(); ++i) out << (i ? "," : "") << quoted(s.pictures[i]);
    out << "],\"cards\":{";
    for (int c = 0; c < cardcount; ++c)
        out << (c ? "," : "") << '"' << cardnames[c] << "\":" << quoted(cardpicture(s, static_cast<card>(c)));
    out << "},\"survival\":" << (s.survival ? "true" : "false") << '}';
    return out.str();
}

// A moment of an attempt: its state (as evneb --verify --trace writes it),
// what it shows with the cards over it, and the stage.
std::string momentjson(const attempt& a, const std::vector<drawitem>& over, bool withstage)
{
    std::ostringstream out;
    out << "{\"state\":" << tojson(snapshotof(a.s, a.watch)) << ",\"draw\":[";
    bool first = true;
    items(out, a.drawing.items, first);
    items(out, over, first);
    out << "],\"paused\":" << (a.paused() ? "true" : "false");
    if (withstage) out << ",\"stage\":" << stagejson(a.s);
    out << '}';
    return out.str();
}

// The cards a moment shows: the intro's, the death card, the completion's.
std::vector<drawitem> cardsof(const attempt& a, bool intro, bool pausedhere)
{
    if (intro) return introcards(a.s);
    if (a.watch.end == ending::death) return deathcards();
    if (a.watch.end == ending::completion) return completioncards(a.s);
    if (pausedhere) return pausecards();
    return {};
}

// A refusal, in the verifier's words: why, and the line of the recording at fault (0: none).
int refused(const std::string& why, int line = 0)
{
    answer = "{\"error\":" + quoted(why) + ",\"line\":" + std::to_string(line) + "}";
    return 1;
}

// ---- A stage played

// The game state (the rules' globals) of one of the two, kept between calls.
struct gamestate {
    int life = 5, level = 0, timebonus = 2000;
};

// For one call: the globals are `held`'s, then kept in it again, and what
// they were before is put back.
class using_ {
public:
    explicit using_(gamestate& held) : held(held)
    {
        hero::life = held.life;
        hero::level = held.level;
        hero::timebonus = held.timebonus;
    }
    ~using_()
    {
        held = {hero::life, hero::level, hero::timebonus};
        hero::life = before.life;
        hero::level = before.level;
        hero::timebonus = before.timebonus;
    }
    using_(const using_&) = delete;
    using_& operator=(const using_&) = delete;

private:
    gamestate& held;
    const gamestate before{hero::life, hero::level, hero::timebonus};
};

gamestate watchedstate;

struct playing {
    services::stagefile file;
    std::string filename, hash;
    stage built;
    std::unique_ptr<attempt> now;
    std::vector<std::string> lines;  // the recording so far
    gamestate held;
    bool entered = false;
};
std::unique_ptr<playing> game;

void newattempt()
{
    game->now.reset();
    game->built = buildstage(game->file);
    game->now = std::make_unique<attempt>(game->built);
    game->entered = false;
}

std::string playjson(bool withstage)
{
    const attempt& a = *game->now;
    std::string moment = momentjson(a, cardsof(a, !game->entered, a.paused()), withstage);
    moment.pop_back();
    return moment + ",\"life\":" + std::to_string(hero::life) + ",\"score\":" + std::to_string(hero::timebonus) + "}";
}

}  // namespace

EXPORT(evneb_alloc) char* evneb_alloc(int size)
{
    return static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
}
EXPORT(evneb_free) void evneb_free(char* p) { std::free(p); }
EXPORT(evneb_answer) const char* evneb_answer() { return answer.c_str(); }
EXPORT(evneb_answersize) int evneb_answersize() { return static_cast<int>(answer.size()); }

// The text of campaign stage n (1 to 4), or of the stage a recording names (0).
EXPORT(evneb_setstage) void evneb_setstage(int n, const char* text, int size)
{
    if (n >= 0 && n <= 4) stagetexts[static_cast<std::size_t>(n)] = std::string(text, static_cast<std::size_t>(size));
}

// Plays the recording through; answers its attempts and outcome, or why it is refused.
EXPORT(evneb_loadrecording) int evneb_loadrecording(const char* text, int size)
{
    watched.reset();
    const using_ state(watchedstate);
    try {
        watched = std::make_unique<recordedgame>(std::string(text, static_cast<std::size_t>(size)), "the recording",
                                                 [](int n) { return stagetexts[static_cast<std::size_t>(n)]; });
    } catch (const services::badrecording& bad) {
        return refused(bad.what, bad.line);
    } catch (const std::runtime_error& bad) {
        return refused(bad.what());
    }
    std::ostringstream out;
    out << "{\"outcome\":" << quoted(watched->outcome()) << ",\"onestage\":" << (watched->onestage() ? "true" : "false")
        << ",\"attempts\":[";
    const auto& all = watched->attempts();
    for (std::size_t i = 0; i < all.size(); ++i) {
        out << (i ? "," : "") << "{\"stage\":" << all[i].stage << ",\"speed\":" << all[i].speed
            << ",\"end\":" << quoted(endingname(all[i].end)) << ",\"keys\":[";
        for (std::size_t f = 0; f < all[i].keys.size(); ++f)
            out << (f ? "," : "") << quoted(all[i].keys[f] + (all[i].pauses[f].empty() ? "" : " " + all[i].pauses[f]));
        out << "]}";
    }
    out << "]}";
    answer = out.str();
    return 0;
}

// Frame `frame` (0: the intro) of attempt `a` of the recording loaded.
EXPORT(evneb_seek) int evneb_seek(int a, int frame, int withstage)
{
    if (!watched || a < 0 || static_cast<std::size_t>(a) >= watched->attempts().size())
        return refused("no such attempt");
    const using_ state(watchedstate);
    watched->seek(static_cast<std::size_t>(a), frame);
    const attempt& now = watched->now();
    const recordedattempt& r = watched->attempts()[static_cast<std::size_t>(a)];
    const bool pausedhere = now.watch.frame > 0 && !r.pauses[static_cast<std::size_t>(now.watch.frame - 1)].empty();
    answer = momentjson(now, cardsof(now, now.watch.frame == 0, pausedhere), withstage != 0);
    return 0;
}

// A game of the one stage in the stage file, as `evneb --stage` plays it:
// five lives and the time bonus from 2000. `name` and `hash` go on the
// recording's stage line.
EXPORT(evneb_play)
int evneb_play(const char* text, int size, const char* name, int namesize, const char* hash, int hashsize)
{
    game.reset();
    try {
        auto made = std::make_unique<playing>();
        made->file = services::readstagefile(std::string(text, static_cast<std::size_t>(size)), "the stage");
        made->filename.assign(name, static_cast<std::size_t>(namesize));
        made->hash.assign(hash, static_cast<std::size_t>(hashsize));
        made->lines = {services::headerline({}), services::stageline(made->filename, made->hash)};
        game = std::move(made);
    } catch (const std::runtime_error& bad) {
        return refused(bad.what());
    }
    const using_ state(game->held);
    startcampaign(game->file.number);
    newattempt();
    answer = playjson(true);
    return 0;
}

// Enter at the intro, `after` ms since the recording's line before.
EXPORT(evneb_enter) int evneb_enter(int after)
{
    if (!game || game->entered) return refused("no intro waits");
    const using_ state(game->held);
    game->now->enter();
    game->entered = true;
    game->lines.push_back(services::timed(services::enterline("intro" + std::to_string(game->built.number)), after));
    answer = playjson(false);
    return 0;
}

// One frame on the keys held: 1 Left, 2 Right, 4 Up, 8 Esc. The recording
// keeps what the game reads: Up only when a jump could start, Esc only at
// the pause check of a frame that goes on.
EXPORT(evneb_frame) int evneb_frame(int keys)
{
    if (!game || !game->entered || game->now->over() || game->now->paused()) return refused("no frame is due");
    const using_ state(game->held);
    attempt& a = *game->now;
    const heroinput in{(keys & 1) != 0, (keys & 2) != 0, (keys & 4) != 0 && a.s.player->canstartjump()};
    a.frame(in, (keys & 8) != 0);
    std::string letters = std::string(in.left ? "L" : "") + (in.right ? "R" : "") + (in.up ? "U" : "");
    if (!a.over() && (keys & 8)) letters += "E";
    game->lines.push_back(services::framelineof(letters));
    if (a.over()) game->lines.push_back(services::endline(a.s.number, endingname(a.watch.end), a.watch.frame));
    answer = playjson(false);
    return 0;
}

// The pause prompt's answer: Y quits, N plays on.
EXPORT(evneb_answerpause) int evneb_answerpause(int quit, int after)
{
    if (!game || !game->now->paused()) return refused("no pause waits");
    const using_ state(game->held);
    attempt& a = *game->now;
    a.answer(quit != 0);
    game->lines.push_back(services::timed(services::pauseline(quit != 0, quit == 0), after));
    if (a.over()) game->lines.push_back(services::endline(a.s.number, endingname(a.watch.end), a.watch.frame));
    answer = playjson(false);
    return 0;
}

// After a death with lives left: the stage again from its intro.
EXPORT(evneb_retry) int evneb_retry()
{
    if (!game || !game->now->over() || game->now->watch.end != ending::death || game->held.life <= 0)
        return refused("no retry");
    const using_ state(game->held);
    newattempt();
    answer = playjson(true);
    return 0;
}

// The recording of the game played so far.
EXPORT(evneb_recording) int evneb_recording()
{
    if (!game) return refused("no game");
    answer.clear();
    for (const std::string& line : game->lines) answer += line + "\n";
    return 0;
}
