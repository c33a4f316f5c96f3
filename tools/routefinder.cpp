// routefinder [STAGE] [--write DIR]
// Proves each stage can be won, on the game's own rules: every search plays
// the stage runner's frame (playframe, with nothing drawn) from stored states,
// breadth-first by frame, trying in each frame the combinations of Left,
// Right and Up. For each stage (or only STAGE) it prints whether it can be
// won (stage 4: whether the hero can live until the backup arrives), the
// fewest loop iterations that win it, the states explored, the time taken and
// one winning script (the frame lines of a recording), and checks that script
// on the whole stage runner. With --write it saves the script as DIR/stageN.rec,
// recorded by the game as it plays the script.
//
// A state is what the past decides: the hero's fields, the chasers' places
// and the laser and spike phases. The patrollers' places depend on the frame
// number alone, so they come from one reference run with no keys held.
//
// The full search drops only duplicates and states that cannot win in time:
// - equal states after the same frame are one;
// - of the eight key combinations it plays one for each different hero they
//   leave (nothing after the floor step changes the hero, and the rest of a
//   frame sees the keys only through the hero, so the others play the same);
// - a frame that ends in a death ends that line;
// - a state that cannot complete the stage sooner than a win already known
//   is dropped. The known win comes from a quick search that keeps only the
//   states nearest the goal each frame. The bounds come from cut-down copies
//   of the stage, searched backward over every frame up to that win: first
//   the patrollers alone, then everything but the chasers. The hero moves the
//   same whatever else is there, and a lethal chain cut down to some of its
//   tests kills only where the whole chain kills, so no line of the real
//   stage completes sooner than the same hero does in a cut-down one.
// When no state can win sooner, the quick search's line is one of the fewest.
// In stage 4 only the countdown ends the stage, so any win found is one of
// the fewest iterations; the quick search's line is the answer there.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/journal.h"
#include "services/recordingformat.h"
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "world/gamestate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace evneb {

namespace {

// Stages 1 to 3 are searched this far: the whole time bonus is spent by then.
constexpr int framebound = 2000;
// The quick search keeps this many states per frame.
constexpr std::size_t beamwidth = 2000;
// The full search gives up (undecided) past this many states in one frame.
constexpr std::size_t framecap = 20000000;

// The most of each kind any stage has; checked when a stage is set up.
constexpr std::size_t maxchasers = 2, maxlasers = 5, maxspikes = 2;

// The hero's x, y, jumping, jumpcount, jump, keypicked, moved; the chasers'
// x and y; the laser phases; the spike phases.
constexpr std::size_t herofields = 7;
constexpr std::size_t chaserfields = herofields;
constexpr std::size_t laserfields = chaserfields + 2 * maxchasers;
constexpr std::size_t spikefields = laserfields + maxlasers;
using state = std::array<std::int16_t, spikefields + maxspikes>;

// Positions and phases stay far inside 16 bits; a state that did not would be cut, so stop.
std::int16_t field16(int value)
{
    if (value < INT16_MIN || value > INT16_MAX) {
        std::fprintf(stderr, "routefinder: a value of %d does not fit a state\n", value);
        std::exit(1);
    }
    return static_cast<std::int16_t>(value);
}

// Frames left when no line can complete the stage.
constexpr int unreachable = 1 << 20;

std::size_t hashof(const state& s)
{
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the fields
    for (std::int16_t v : s) {
        h ^= static_cast<std::uint16_t>(v);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 31));
}

// States in the order they were found, with a look-up by value.
class stateset {
public:
    // The state's index, and whether it is new.
    std::pair<std::uint32_t, bool> insert(const state& s)
    {
        if (2 * (items.size() + 1) > slots.size()) grow();
        std::size_t at = slotof(s);
        if (slots[at]) return {slots[at] - 1, false};
        items.push_back(s);
        slots[at] = static_cast<std::uint32_t>(items.size());
        return {slots[at] - 1, true};
    }

    // The state's index, or -1.
    long long find(const state& s) const
    {
        if (slots.empty()) return -1;
        std::size_t at = slotof(s);
        return slots[at] ? static_cast<long long>(slots[at]) - 1 : -1;
    }

    const state& operator[](std::size_t i) const { return items[i]; }
    std::size_t size() const { return items.size(); }
    std::vector<state> take()
    {
        slots.clear();
        return std::move(items);
    }

private:
    std::size_t slotof(const state& s) const
    {
        std::size_t mask = slots.size() - 1;
        std::size_t at = hashof(s) & mask;
        while (slots[at] && items[slots[at] - 1] != s) at = (at + 1) & mask;
        return at;
    }

    void grow()
    {
        slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), 0);
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::size_t at = hashof(items[i]) & mask;
            while (slots[at]) at = (at + 1) & mask;
            slots[at] = static_cast<std::uint32_t>(i + 1);
        }
    }

    std::vector<state> items;
    std::vector<std::uint32_t> slots;  // index + 1; 0 when empty
};

// Keys of one frame: bit 0 Left, bit 1 Right, bit 2 Up.
constexpr int keycombinations = 8;

// A frame's keys as the frame line of a script.
std::string scriptline(int keys)
{
    std::vector<int> held;
    if (keys & 1) held.push_back(KEY_LEFT);
    if (keys & 2) held.push_back(KEY_RIGHT);
    if (keys & 4) held.push_back(KEY_UP);
    return services::frameline(held);
}

// The rules see a frame's keys as one value; Up counts only when a jump can start.
heroinput inputof(int keys) { return heroinput{(keys & 1) != 0, (keys & 2) != 0, (keys & 4) != 0}; }

// The backup distance the runner passes to iteration `frame` (it only counts down in stage 4).
int distancefor(const stage& s, int frame) { return s.survival ? backupstart + 1 - frame : backupstart; }

std::vector<enemy1*> patrollersof(const stage& s)
{
    std::vector<enemy1*> out;
    for (const enemystep& e : s.enemies)
        if (e.patroller) out.push_back(e.patroller);
    return out;
}

std::vector<enemy3*> chasersof(const stage& s)
{
    std::vector<enemy3*> out;
    for (const enemystep& e : s.enemies)
        if (e.chaser) out.push_back(e.chaser);
    return out;
}

// A stage just past its intro, with Enter pressed: where every search starts.
stage startedstage(int number)
{
    stage s = makestage(number);
    headless::releaseall();
    introframe(s, nullptr);
    enterplay(s);
    return s;
}

// The patrollers' places at the start of each frame, from a run with no keys.
// Whatever happens to the hero there, the patrollers walk the same way.
class patrolclock {
public:
    explicit patrolclock(int number) : pace(startedstage(number)), walkers(patrollersof(pace)) { record(); }

    const std::vector<std::pair<int, int>>& before(int frame)
    {
        while (static_cast<int>(places.size()) < frame) {
            playframe(pace, inputof(0), distancefor(pace, static_cast<int>(places.size())), nullptr);
            record();
        }
        return places[frame - 1];
    }

private:
    void record()
    {
        places.emplace_back();
        for (enemy1* p : walkers) places.back().emplace_back(p->x, p->y);
    }

    stage pace;
    std::vector<enemy1*> walkers;
    std::vector<std::vector<std::pair<int, int>>> places;  // [frame - 1]
};

// What a probe's stage keeps of its dangers. The cut-down stages are for the
// lower bounds; what they drop is left out of their states.
enum class dangers {
    all,         // the stage as it is
    nochasers,   // everything but the chasers
    patrollers,  // patrollers, fixed spikes and the fall; no chasers, lasers or fading spikes
    fall,        // only the fall off the screen
};

// A stage whose objects are loaded with one state after another and played one frame.
class probe {
public:
    probe(int number, dangers kept)
        : s(startedstage(number)), walkers(patrollersof(s)), chasers(chasersof(s)), clock(number)
    {
        if (chasers.size() > maxchasers || s.lasers.size() > maxlasers || s.spikes.size() > maxspikes) {
            std::fprintf(stderr, "routefinder: stage %d has more objects than a state holds\n", number);
            std::exit(1);
        }
        if (kept == dangers::all) return;
        if (kept == dangers::nochasers) {
            std::vector<enemystep> enemies;
            for (const enemystep& e : s.enemies)
                if (e.patroller) enemies.push_back(e);
            std::vector<lethaltest> lethal;
            for (const lethaltest& t : s.lethal)
                if (!t.chaser) lethal.push_back(t);
            s.enemies = enemies;
            s.lethal = lethal;
            chasers.clear();
            return;
        }
        std::vector<enemystep> enemies;
        for (const enemystep& e : s.enemies)
            if (e.patroller && kept == dangers::patrollers) enemies.push_back(e);
        std::vector<lethaltest> lethal;
        for (const lethaltest& t : s.lethal) {
            bool fall = !t.patroller && !t.chaser && !t.fixedspike && !t.fading && !t.beam;
            if (fall || (kept == dangers::patrollers && (t.patroller || t.fixedspike))) lethal.push_back(t);
        }
        s.enemies = enemies;
        s.hazards.clear();
        s.lethal = lethal;
        // What no test looks at any more stays out of the state.
        chasers.clear();
        lasers.clear();
        spikes.clear();
    }

    state read() const
    {
        state v{};
        const hero& h = *s.player;
        std::size_t i = 0;
        for (int field : {h.x, h.y, h.jumping, h.jumpcount, h.jump, int(h.keypicked), h.moved}) v[i++] = field16(field);
        for (std::size_t c = 0; c < chasers.size(); ++c) {
            v[chaserfields + 2 * c] = field16(chasers[c]->x);
            v[chaserfields + 2 * c + 1] = field16(chasers[c]->y);
        }
        for (std::size_t l = 0; l < lasers.size(); ++l) v[laserfields + l] = field16(lasers[l]->phase);
        for (std::size_t f = 0; f < spikes.size(); ++f) v[spikefields + f] = field16(spikes[f]->phase);
        return v;
    }

    // Plays iteration `frame` from state `v` with `keys` held; `after` gets the new state.
    ending play(const state& v, int frame, int keys, state& after)
    {
        load(v, frame);
        ending e = playframe(s, inputof(keys), distancefor(s, frame), nullptr);
        after = read();
        return e;
    }

    bool survival() const { return s.survival; }
    bool haschasers() const { return !chasers.empty(); }

    // What this probe's stage keeps of a state of the whole stage.
    state project(const state& v) const
    {
        state p{};
        std::copy(v.begin(), v.begin() + herofields, p.begin());
        for (std::size_t c = 0; c < chasers.size(); ++c) {
            p[chaserfields + 2 * c] = v[chaserfields + 2 * c];
            p[chaserfields + 2 * c + 1] = v[chaserfields + 2 * c + 1];
        }
        for (std::size_t l = 0; l < lasers.size(); ++l) p[laserfields + l] = v[laserfields + l];
        for (std::size_t f = 0; f < spikes.size(); ++f) p[spikefields + f] = v[spikefields + f];
        return p;
    }

private:
    void load(const state& v, int frame)
    {
        hero& h = *s.player;
        h.x = v[0];
        h.y = v[1];
        h.jumping = v[2];
        h.jumpcount = v[3];
        h.jump = v[4];
        h.keypicked = v[5] != 0;
        h.moved = v[6];
        for (std::size_t c = 0; c < chasers.size(); ++c) {
            chasers[c]->x = v[chaserfields + 2 * c];
            chasers[c]->y = v[chaserfields + 2 * c + 1];
        }
        for (std::size_t l = 0; l < lasers.size(); ++l) lasers[l]->phase = v[laserfields + l];
        for (std::size_t f = 0; f < spikes.size(); ++f) spikes[f]->phase = v[spikefields + f];
        const auto& places = clock.before(frame);
        for (std::size_t p = 0; p < walkers.size(); ++p) walkers[p]->setloc(places[p].first, places[p].second);
    }

    stage s;
    std::vector<enemy1*> walkers;
    std::vector<enemy3*> chasers;
    std::vector<laser*> lasers = s.lasers;
    std::vector<spike*> spikes = s.spikes;
    patrolclock clock;
};

// The fewest frames to completion from each hero state, at any time, with
// only the fall off the screen to die of.
class anytimebound {
public:
    explicit anytimebound(int number)
    {
        probe bare(number, dangers::fall);
        if (bare.survival()) return;                        // the countdown, not the hero's place, decides the end
        std::vector<std::vector<std::uint32_t>> before(1);  // predecessors
        std::vector<std::uint32_t> finishing;               // states with a completing move
        known.insert(bare.read());
        for (std::uint32_t i = 0; i < known.size(); ++i) {
            bool finishes = false;
            for (int keys = 0; keys < keycombinations; ++keys) {
                state after;
                ending e = bare.play(known[i], 1, keys, after);
                if (e == ending::completion) finishes = true;
                if (e != ending::none) continue;
                auto [j, fresh] = known.insert(after);
                if (fresh) before.emplace_back();
                before[j].push_back(i);
            }
            if (finishes) finishing.push_back(i);
        }
        // Breadth-first backwards from the finishing states.
        frames.assign(known.size(), unreachable);
        for (std::uint32_t i : finishing) frames[i] = 1;
        for (std::size_t k = 0; k < finishing.size(); ++k)
            for (std::uint32_t b : before[finishing[k]])
                if (frames[b] == unreachable) {
                    frames[b] = frames[finishing[k]] + 1;
                    finishing.push_back(b);
                }
    }

    int operator()(int /*frame*/, const state& v) const
    {
        if (frames.empty()) return 0;
        long long i = known.find(heroof(v));
        return i < 0 ? 0 : frames[i];
    }

    std::size_t states() const { return known.size(); }

    static state heroof(const state& v)
    {
        state h{};
        std::copy(v.begin(), v.begin() + herofields, h.begin());
        return h;
    }

private:
    stateset known;
    std::vector<int> frames;
};

// The fewest frames to completion from each state of a cut-down stage after
// each iteration up to `within`; states that cannot complete by then count as
// unreachable. While the hero has not moved it cannot die and its line is the
// whole stage's line with no keys, which is taken as it is (a chain that stops
// at a test the cut-down stage has dropped would otherwise run on and advance
// cycles the whole stage leaves alone); every other line of the whole stage
// survives a frame only where no test of its chain hits, and then the cut-down
// chain runs the same tests less some, with the same answers.
class timedbound {
public:
    template <typename prior>
    timedbound(int number, dangers kept, int within, const prior& least) : bare(number, kept)
    {
        if (bare.survival()) return;
        probe whole(number, dangers::all);
        state idle = whole.read();
        bool idling = true;
        struct node {
            std::vector<std::uint32_t> next;  // indices in the following frame
            bool finishes = false;
        };
        known.resize(within + 1);
        // The idle line's state is the first of each frame it reaches.
        known[0].insert(bare.project(idle));
        std::vector<std::vector<node>> nodes(within);
        for (int frame = 1; frame <= within; ++frame) {
            bool idlewent = false;
            if (idling) {
                state after;
                idling = whole.play(idle, frame, 0, after) == ending::none && after[6] == 0;
                idle = after;
                if (idling) idlewent = known[frame].insert(bare.project(idle)).first == 0;
            }
            nodes[frame - 1].resize(known[frame - 1].size());
            // Waiting is a way on too: the idle line's next state.
            if (idlewent) nodes[frame - 1][0].next.push_back(0);
            for (std::uint32_t i = 0; i < known[frame - 1].size(); ++i)
                for (int keys = 0; keys < keycombinations; ++keys) {
                    state after;
                    ending e = bare.play(known[frame - 1][i], frame, keys, after);
                    if (e == ending::completion) nodes[frame - 1][i].finishes = true;
                    if (e != ending::none || after[6] == 0) continue;
                    if (frame + least(frame, after) > within) continue;
                    nodes[frame - 1][i].next.push_back(known[frame].insert(after).first);
                }
        }
        // Backward, from the last frame to the first.
        frames.resize(within + 1);
        frames[within].assign(known[within].size(), unreachable);
        for (int frame = within - 1; frame >= 0; --frame) {
            frames[frame].assign(known[frame].size(), unreachable);
            for (std::size_t i = 0; i < known[frame].size(); ++i) {
                const node& n = nodes[frame][i];
                if (n.finishes) frames[frame][i] = 1;
                for (std::uint32_t j : n.next) frames[frame][i] = std::min(frames[frame][i], frames[frame + 1][j] + 1);
            }
        }
    }

    int operator()(int frame, const state& v) const
    {
        if (frames.empty()) return 0;
        if (frame >= static_cast<int>(frames.size())) return unreachable;
        long long i = known[frame].find(bare.project(v));
        return i < 0 ? 0 : frames[frame][i];
    }

    std::size_t states() const
    {
        std::size_t n = 0;
        for (const stateset& k : known) n += k.size();
        return n;
    }

private:
    probe bare;
    std::vector<stateset> known;           // [frame]
    std::vector<std::vector<int>> frames;  // [frame][index]
};

// The key combinations worth trying from a hero state: one for each place
// the hero can reach from it. Nothing after the floor step changes the hero,
// and the rest of a frame sees the keys only through the hero, so two
// combinations that leave the hero alike play the same frame.
class keychoices {
public:
    explicit keychoices(int number) : bare(number, dangers::fall) {}

    const std::vector<int>& from(const state& v)
    {
        auto [i, fresh] = known.insert(anytimebound::heroof(v));
        if (fresh) {
            stateset reached;
            choices.emplace_back();
            for (int keys = 0; keys < keycombinations; ++keys) {
                state after;
                bare.play(known[i], 1, keys, after);
                if (reached.insert(after).second) choices.back().push_back(keys);
            }
        }
        return choices[i];
    }

private:
    probe bare;
    stateset known;
    std::vector<std::vector<int>> choices;
};

// How wide a search may grow and how late a win may come.
struct limits {
    std::size_t beam = 0;  // keep at most this many states per frame, the nearest the goal (0: all)
    int within = 0;        // drop a state that cannot complete by this iteration
};

struct result {
    bool won = false;
    bool alldead = false;    // ended because no line was left
    bool capped = false;     // ended because a frame grew past framecap
    int frames = 0;          // the iteration that wins, or the last one searched
    long long states = 0;    // distinct states over all frames
    long long tries = 0;     // frames played
    std::size_t widest = 0;  // the most states in one frame
    std::vector<std::string> script;
};

// How a state of a frame was reached: its parent in the frame before and the keys.
struct step {
    std::uint32_t parent;
    std::uint8_t keys;
};

// Breadth-first by frame from the start of play; `least` gives the fewest
// frames a state after a given iteration still needs.
template <typename bound>
result search(int number, const bound& least, const limits& limit)
{
    result r;
    probe p(number, dangers::all);
    keychoices choices(number);
    std::vector<state> layer{p.read()};
    std::vector<std::vector<step>> history;  // [frame - 1][index in that frame]
    r.states = 1;

    for (int frame = 1; frame <= limit.within && !r.won; ++frame) {
        stateset reached;
        std::vector<step> how;
        long long winner = -1;
        for (std::uint32_t i = 0; i < layer.size() && winner < 0; ++i)
            for (int keys : choices.from(layer[i])) {
                state after;
                ending e = p.play(layer[i], frame, keys, after);
                ++r.tries;
                if (e == ending::death) continue;
                if (e == ending::completion) {
                    winner = static_cast<long long>(how.size());
                    how.push_back({i, static_cast<std::uint8_t>(keys)});
                    break;
                }
                if (frame + least(frame, after) > limit.within) continue;
                if (reached.insert(after).second) how.push_back({i, static_cast<std::uint8_t>(keys)});
            }
        std::vector<state> next = reached.take();
        if (limit.beam && winner < 0 && next.size() > limit.beam) {
            // Keep the states nearest the goal; among equals, a spread by hash.
            std::vector<std::pair<std::pair<int, std::size_t>, std::uint32_t>> order;
            for (std::uint32_t i = 0; i < next.size(); ++i)
                order.push_back({{least(frame, next[i]), hashof(next[i])}, i});
            std::nth_element(order.begin(), order.begin() + limit.beam, order.end());
            order.resize(limit.beam);
            std::vector<state> kept;
            std::vector<step> keptwhy;
            for (const auto& o : order) {
                kept.push_back(next[o.second]);
                keptwhy.push_back(how[o.second]);
            }
            next = std::move(kept);
            how = std::move(keptwhy);
        }
        r.frames = frame;
        r.states += static_cast<long long>(how.size());
        r.widest = std::max(r.widest, how.size());
        history.push_back(std::move(how));
        if (winner >= 0) {
            r.won = true;
            std::vector<std::string> backwards;
            auto at = static_cast<std::uint32_t>(winner);
            for (int f = frame; f >= 1; --f) {
                const step& st = history[f - 1][at];
                backwards.push_back(scriptline(st.keys));
                at = st.parent;
            }
            r.script.assign(backwards.rbegin(), backwards.rend());
        } else if (next.empty()) {
            r.alldead = true;
        } else if (next.size() > framecap) {
            r.capped = true;
        }
        if (r.alldead || r.capped) break;
        layer = std::move(next);
    }
    return r;
}

// A stage's answer: first the lower bound with only the fall to die of, then
// a quick search that keeps the states nearest the goal finds some win in U
// iterations, then the full search of every state that could still win by
// U finds the fewest.
struct verdict {
    result answer;         // the fewest-frame win, or the search that found none
    long long states = 0;  // over every search and bound
    long long tries = 0;   // frames played by the searches
    std::string how;
    double seconds = 0;
};

verdict solve(int number)
{
    auto started = std::chrono::steady_clock::now();
    verdict v;
    probe start(number, dangers::all);
    const bool survival = start.survival();
    const int bound = survival ? backupstart + 1 : framebound;
    char text[300];

    anytimebound anytime(number);
    v.states = static_cast<long long>(anytime.states());
    if (anytime(0, start.read()) >= unreachable) {
        v.how = "the hero cannot complete it even with no enemies and no hazards";
    } else {
        result quick = search(number, anytime, {beamwidth, bound});
        v.states += quick.states;
        v.tries += quick.tries;
        if (quick.won && survival) {
            // Only the countdown ends this stage, so every win takes the same number of iterations.
            v.answer = quick;
            std::snprintf(text, sizeof text,
                          "a line that lives through the countdown, found keeping %zu states per frame; every win "
                          "takes exactly %d iterations",
                          beamwidth, bound);
        } else if (quick.won) {
            // Two bounds, each from a cut-down stage: the patrollers alone,
            // then everything but the chasers (pruned by the first). Every
            // state that could still win sooner than the quick search did is
            // searched; with no such win, the quick line is one of the fewest.
            auto none = [](int, const state&) { return 0; };
            timedbound patrollers(number, dangers::patrollers, quick.frames, none);
            timedbound nochasers(number, dangers::nochasers, quick.frames, patrollers);
            auto least = [&](int frame, const state& s) { return std::max(patrollers(frame, s), nochasers(frame, s)); };
            result sooner = search(number, least, {0, quick.frames - 1});
            v.states += static_cast<long long>(patrollers.states() + nochasers.states()) + sooner.states;
            v.tries += sooner.tries;
            v.answer = sooner.won ? sooner : quick;
            std::snprintf(text, sizeof text,
                          "a quick search (%zu states per frame) wins in %d; no state can complete sooner than "
                          "%d iterations among the patrollers alone, %d among all but the chasers; every state "
                          "that could win sooner searched, the fewest is %d",
                          beamwidth, quick.frames, patrollers(0, start.read()), nochasers(0, start.read()),
                          v.answer.frames);
        } else {
            v.answer = search(number, anytime, {0, bound});
            v.states += v.answer.states;
            v.tries += v.answer.tries;
            const char* why = v.answer.alldead  ? "every line dies"
                              : v.answer.capped ? "undecided, too many states"
                                                : "no win";
            std::snprintf(text, sizeof text, "%s by iteration %d, keeping every state that could still win", why,
                          v.answer.frames);
        }
        v.how = text;
    }
    v.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return v;
}

// Plays the frames through the whole stage runner, as the game would: the
// iteration that completes the stage, or 0.
int replay(int number, const std::vector<std::string>& frames)
{
    startcampaign(number);
    std::vector<snapshot> run = playscript(number, frames);
    for (const snapshot& s : run)
        if (s.end != ending::none) return s.end == ending::completion ? s.frame : 0;
    return 0;
}

// The winning script as a recording, written by the game's own recorder as
// the stage runner plays it on the keys: the intro's Enter, the frames and
// how the stage ended.
bool writescript(const std::string& folder, int number, const std::vector<std::string>& frames)
{
    std::string path = folder + "/stage" + std::to_string(number) + ".rec", problem;
    if (!services::startrecording(path, true, problem)) {
        std::fprintf(stderr, "routefinder: %s\n", problem.c_str());
        return false;
    }
    startcampaign(number);
    playscript(number, frames, {}, inputdevice::keyboard);
    services::finishjournal();
    return true;
}

}  // namespace

}  // namespace evneb

int main(int argc, char** argv)
{
    using namespace evneb;
    int only = 0;
    std::string folder;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--write") == 0 && a + 1 < argc)
            folder = argv[++a];
        else if (argv[a][0] >= '1' && argv[a][0] <= '4' && argv[a][1] == '\0')
            only = argv[a][0] - '0';
        else {
            std::fprintf(stderr, "usage: routefinder [STAGE] [--write DIR]   (STAGE 1 to 4; all by default)\n");
            return 2;
        }
    }
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "routefinder: %s\n", problem.c_str());
        return 1;
    }
    delay = 60;

    bool allgood = true;
    double total = 0;
    for (int number = 1; number <= 4; ++number) {
        if (only && number != only) continue;
        verdict v = solve(number);
        total += v.seconds;
        const result& r = v.answer;
        if (r.won) {
            int completes = replay(number, r.script);
            bool agrees = completes == r.frames;
            allgood = allgood && agrees;
            std::printf("stage %d: winnable yes, fewest iterations %d, states explored %lld, %.2f s\n", number,
                        r.frames, v.states, v.seconds);
            std::printf("  %s\n", v.how.c_str());
            std::printf("  frames played %lld; the stage runner %s\n", v.tries,
                        agrees ? "completes the script on its last line" : "DISAGREES with the script");
            std::printf("--- stage %d script, %zu lines ---\n", number, r.script.size());
            for (const std::string& line : r.script) std::printf("%s\n", line.c_str());
            std::printf("--- end of stage %d script ---\n", number);
            if (!folder.empty()) allgood = writescript(folder, number, r.script) && allgood;
        } else {
            allgood = false;
            std::printf("stage %d: winnable no: %s; states explored %lld, frames played %lld, %.2f s\n", number,
                        v.how.c_str(), v.states, v.tries, v.seconds);
        }
        std::fflush(stdout);
    }
    std::printf("total %.2f s\n", total);
    platform::stop();
    return allgood ? 0 : 1;
}
END_OF_MAIN()
