// How the route finder works, and why what it leaves out cannot hide a win.
//
// A state is what the past decides: the hero's fields, the chasers' places
// and the laser and fading spike cycles. The patrollers' places depend on the
// frame number alone (a patroller's step reads nothing but its own place), so
// they come from one run of the stage with no keys held, the patrol clock.
// Once the patrollers stand where they stood at the start of an earlier
// frame, they walk the same way again; the clock names each frame's start by
// the first frame that had the patrollers there. In a stage won at the exit
// nothing else of the frame number counts, so a state met again at the start
// of a frame of the same name is the state met before, later: whatever it can
// do, the first one did sooner. In a countdown stage the countdown counts too.
//
// The searches drop only what cannot win, or cannot win sooner:
// - equal states at the start of the same frame are one, and in a stage won
//   at the exit a state met again later, as above;
// - of the eight key combinations it plays one for each different hero they
//   leave (nothing after the floor step changes the hero, and the rest of a
//   frame sees the keys only through the hero, so the others play the same);
// - a frame that ends in a death ends that line;
// - a state from which the hero alone, with only the fall to die of, can
//   never reach the exit with the key is dropped;
// - a state that cannot complete the stage sooner than a win already known
//   is dropped. The known win comes from a quick search that keeps only the
//   states nearest the goal each frame. The bounds come from cut-down copies
//   of the stage, searched backward over every frame up to that win: first
//   the patrollers alone, then everything but the chasers. The hero moves the
//   same whatever else is there, and a lethal chain cut down to some of its
//   tests kills only where the whole chain kills, so no line of the real
//   stage completes sooner than the same hero does in a cut-down one.
// When no state can win sooner, the quick search's line is one of the fewest.
// In a countdown stage only the countdown ends the stage, so any win found is
// one of the fewest frames.
//
// So "cannot be won" is a proof for all time, of one of three kinds: the hero
// alone cannot reach the exit with the key from where it starts; in a stage
// won at the exit, every state reachable from the start was searched (none
// new is left, however long the stage is played) and none completes it; in a
// countdown stage, every line dies before the countdown ends.
#include "stages/routefinder.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/recordingformat.h"
#include "stages/stages.h"
#include "world/objects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <utility>

namespace evneb {

namespace {

// The quick search keeps this many states per frame, for at most this many frames.
constexpr std::size_t beamwidth = 2000;
constexpr int quickframes = 2000;
// Far past any stage file the reader accepts: a file that grew this much
// while it was being proven is not read.
constexpr std::uintmax_t largeststage = 1 << 20;
// Frames left when no line can complete the stage.
constexpr int unreachable = 1 << 20;

using field = std::int16_t;
// A state's first fields are the hero's: x, y, jumping, jumpcount, jump, keypicked, moved.
constexpr std::size_t herofields = 7;
constexpr std::size_t movedfield = 6;

// Why a search ends before its answer: the limits, or a stop.
struct searchended {
    const char* why;
};

// The limits, the stop flag and the report of one answer, which every search
// and bound looks at as it goes.
class budget {
public:
    budget(const routelimits& limits, routecontrol* control)
        : limits(limits), control(control), started(std::chrono::steady_clock::now())
    {}

    void step(const char* name)
    {
        now.step = name;
        now.frame = 0;
        check();
    }
    void atframe(int frame) { now.frame = frame; }
    void won(int frames)
    {
        now.bestwin = frames;
        check();
    }
    void kept(std::size_t states) { now.states += static_cast<long long>(states); }
    // Every frame played passes here; every 256th looks at the clock and the stop flag.
    void played()
    {
        if ((++now.plays & 255) == 0) check();
    }
    // Memory taken (or given back, when negative) by what the searches keep.
    void holding(long long bytes)
    {
        memory += bytes;
        if (bytes > 0 && memory > static_cast<long long>(limits.megabytes) * 1024 * 1024) throw searchended{"memory"};
    }
    // What a search or a table gives back as it ends; giving back never throws.
    void giveback(long long bytes) noexcept { memory -= bytes; }
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }
    void check()
    {
        now.seconds = seconds();
        if (control) control->report(now);
        if (control && control->stopping()) throw searchended{"stopped"};
        if (now.seconds > limits.seconds) throw searchended{"time"};
    }
    const routeprogress& progress() const { return now; }

private:
    routelimits limits;
    routecontrol* control;
    std::chrono::steady_clock::time_point started;
    routeprogress now;
    long long memory = 0;
};

// Memory a search or bound holds besides its tables, given back when it ends.
class holdings {
public:
    explicit holdings(budget& b) : b(b) {}
    ~holdings() { b.giveback(bytes); }
    holdings(const holdings&) = delete;
    holdings& operator=(const holdings&) = delete;
    void add(long long more)
    {
        bytes += more;
        b.holding(more);
    }

private:
    budget& b;
    long long bytes = 0;
};

// Positions and cycles stay far inside 16 bits (the reader keeps places
// within the screen and a little beyond it); a state that did not would be cut.
field fit(int value)
{
    if (value < INT16_MIN || value > INT16_MAX) throw searchended{"range"};
    return static_cast<field>(value);
}

std::size_t hashof(const field* s, std::size_t width)
{
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the fields
    for (std::size_t i = 0; i < width; ++i) {
        h ^= static_cast<std::uint16_t>(s[i]);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 31));
}

// States of `width` fields in the order they were found, with a look-up by
// value. Each slot keeps the upper half of its state's hash beside the index,
// so a look-up reads a stored state only when the halves agree.
class statetable {
public:
    statetable(std::size_t width, budget& b) : width(width), b(b) {}
    ~statetable() { b.giveback(bytes); }
    statetable(const statetable&) = delete;
    statetable& operator=(const statetable&) = delete;

    // The state's index, and whether it is new.
    std::pair<std::uint32_t, bool> insert(const field* s)
    {
        if (2 * (count + 1) > slots.size()) grow();
        const std::size_t h = hashof(s, width);
        const std::size_t at = slotof(s, h);
        if (slots[at]) return {indexin(slots[at]), false};
        fields.insert(fields.end(), s, s + width);
        slots[at] = tagof(h) | ++count;
        account();
        return {static_cast<std::uint32_t>(count - 1), true};
    }

    // The state's index, or -1.
    long long find(const field* s) const
    {
        if (slots.empty()) return -1;
        std::size_t at = slotof(s, hashof(s, width));
        return slots[at] ? static_cast<long long>(indexin(slots[at])) : -1;
    }

    // Valid until the next insert.
    const field* operator[](std::size_t i) const { return fields.data() + i * width; }
    std::size_t size() const { return count; }

    const std::size_t width;

private:
    static std::uint64_t tagof(std::size_t h) { return static_cast<std::uint64_t>(h) >> 32 << 32; }
    static std::uint32_t indexin(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

    std::size_t slotof(const field* s, std::size_t h) const
    {
        const std::size_t mask = slots.size() - 1;
        const std::uint64_t tag = tagof(h);
        std::size_t at = h & mask;
        while (slots[at] && ((slots[at] >> 32 << 32) != tag ||
                             std::memcmp((*this)[indexin(slots[at])], s, width * sizeof(field)) != 0))
            at = (at + 1) & mask;
        return at;
    }

    void grow()
    {
        slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t h = hashof((*this)[i], width);
            std::size_t at = h & mask;
            while (slots[at]) at = (at + 1) & mask;
            slots[at] = tagof(h) | (i + 1);
        }
        account();
    }

    void account()
    {
        long long now = static_cast<long long>(fields.capacity() * sizeof(field) + slots.capacity() * 8);
        long long more = now - bytes;
        bytes = now;
        if (more) b.holding(more);
    }

    budget& b;
    std::size_t count = 0;
    std::vector<field> fields;         // count * width
    std::vector<std::uint64_t> slots;  // the hash's upper half, and index + 1 below it; 0 when empty
    long long bytes = 0;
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

// The backup distance the runner passes to iteration `frame` (it counts down only in a countdown stage).
int distancefor(const stage& s, int frame) { return s.survival ? s.countdown + 1 - frame : s.countdown; }

std::vector<enemy1*> patrollersof(const stage& s)
{
    std::vector<enemy1*> out;
    for (const enemystep& e : s.enemies)
        if (e.patroller && std::find(out.begin(), out.end(), e.patroller) == out.end()) out.push_back(e.patroller);
    return out;
}

std::vector<enemy3*> chasersof(const stage& s)
{
    std::vector<enemy3*> out;
    for (const enemystep& e : s.enemies)
        if (e.chaser && std::find(out.begin(), out.end(), e.chaser) == out.end()) out.push_back(e.chaser);
    return out;
}

// A stage of its own just past its intro, with Enter pressed: where every
// search starts. The intro's composition runs the cycles' queries once.
stage startedstage(const services::stagefile& file)
{
    stage s = buildstage(file);
    introframe(s, nullptr);
    enterplay(s);
    return s;
}

// The patrollers' places at the start of each frame, from a run with no
// keys: whatever happens to the hero there, the patrollers walk the same way.
class patrolclock {
public:
    patrolclock(const services::stagefile& file, budget& b)
        : pace(startedstage(file)), walkers(patrollersof(pace)), memory(b)
    {
        record();
    }

    // The patrollers' places at the start of iteration `frame` (from 1).
    const std::vector<std::pair<int, int>>& before(int frame) { return places[nameof(frame)]; }

    // The name of the start of iteration `frame`: the first frame (from 0)
    // whose start had the patrollers where they are then.
    int nameof(int frame)
    {
        while (!period && static_cast<int>(places.size()) < frame) {
            playframe(pace, inputof(0), distancefor(pace, static_cast<int>(places.size())), nullptr);
            record();
        }
        int i = frame - 1;
        if (period && i >= loopstart) i = loopstart + (i - loopstart) % period;
        return i;
    }

private:
    void record()
    {
        std::vector<std::pair<int, int>> now;
        for (enemy1* p : walkers) now.emplace_back(p->x, p->y);
        auto [at, fresh] = first.emplace(now, static_cast<int>(places.size()));
        if (!fresh) {
            // From here on the patrollers go round the same frames again.
            loopstart = at->second;
            period = static_cast<int>(places.size()) - loopstart;
            return;
        }
        places.push_back(std::move(now));
        memory.add(static_cast<long long>(2 * (walkers.size() * 8 + 64)));
    }

    stage pace;
    std::vector<enemy1*> walkers;
    std::vector<std::vector<std::pair<int, int>>> places;  // [frame - 1], until they repeat
    std::map<std::vector<std::pair<int, int>>, int> first;
    int loopstart = 0, period = 0;
    holdings memory;
};

// What a probe's stage keeps of its dangers. The cut-down stages are for the
// lower bounds; what they drop is left out of their states.
enum class dangers {
    all,         // the stage as it is
    nochasers,   // everything but the chasers
    patrollers,  // patrollers, fixed spikes and the fall; no chasers, lasers or fading spikes
    fall,        // only the fall off the screen
};

// A stage whose objects are loaded with one state after another and played
// one frame. Every probe of a stage lays its states out as the whole stage
// does; what a cut-down one drops stays 0.
class probe {
public:
    probe(const services::stagefile& file, dangers kept, patrolclock& clock)
        : s(startedstage(file)),
          walkers(patrollersof(s)),
          chasers(chasersof(s)),
          lasers(s.lasers),
          spikes(s.spikes),
          clock(clock)
    {
        chaserat = herofields;
        laserat = chaserat + 2 * chasers.size();
        spikeat = laserat + lasers.size();
        fields = spikeat + spikes.size();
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

    // The fields of a state of the whole stage.
    std::size_t width() const { return fields; }

    void read(field* v) const
    {
        std::fill(v, v + fields, field(0));
        const hero& h = *s.player;
        std::size_t i = 0;
        for (int value : {h.x, h.y, h.jumping, h.jumpcount, h.jump, int(h.keypicked), h.moved}) v[i++] = fit(value);
        for (std::size_t c = 0; c < chasers.size(); ++c) {
            v[chaserat + 2 * c] = fit(chasers[c]->x);
            v[chaserat + 2 * c + 1] = fit(chasers[c]->y);
        }
        for (std::size_t l = 0; l < lasers.size(); ++l) v[laserat + l] = fit(lasers[l]->phase);
        for (std::size_t f = 0; f < spikes.size(); ++f) v[spikeat + f] = fit(spikes[f]->phase);
    }

    // Plays iteration `frame` from state `v` with `keys` held; `after` gets the new state.
    ending play(const field* v, int frame, int keys, field* after)
    {
        load(v, frame);
        ending e = playframe(s, inputof(keys), distancefor(s, frame), nullptr);
        read(after);
        return e;
    }

    bool survival() const { return s.survival; }
    int countdown() const { return s.countdown; }

    // What this probe's stage keeps of a state of the whole stage.
    void project(const field* v, field* p) const
    {
        std::fill(p, p + fields, field(0));
        std::copy(v, v + herofields, p);
        std::copy(v + chaserat, v + chaserat + 2 * chasers.size(), p + chaserat);
        std::copy(v + laserat, v + laserat + lasers.size(), p + laserat);
        std::copy(v + spikeat, v + spikeat + spikes.size(), p + spikeat);
    }

private:
    void load(const field* v, int frame)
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
            chasers[c]->x = v[chaserat + 2 * c];
            chasers[c]->y = v[chaserat + 2 * c + 1];
        }
        for (std::size_t l = 0; l < lasers.size(); ++l) lasers[l]->phase = v[laserat + l];
        for (std::size_t f = 0; f < spikes.size(); ++f) spikes[f]->phase = v[spikeat + f];
        const auto& places = clock.before(frame);
        for (std::size_t p = 0; p < walkers.size(); ++p) walkers[p]->setloc(places[p].first, places[p].second);
    }

    stage s;
    std::vector<enemy1*> walkers;
    std::vector<enemy3*> chasers;
    std::vector<laser*> lasers;
    std::vector<spike*> spikes;
    patrolclock& clock;
    std::size_t chaserat = 0, laserat = 0, spikeat = 0, fields = 0;
};

// The fewest frames to completion from each hero state, at any time, with
// only the fall off the screen to die of.
class anytimebound {
public:
    anytimebound(const services::stagefile& file, patrolclock& clock, budget& b) : known(herofields, b)
    {
        probe bare(file, dangers::fall, clock);
        if (bare.survival()) return;  // the countdown, not the hero's place, decides the end
        holdings memory(b);
        std::vector<field> v(bare.width()), after(bare.width());
        std::vector<std::vector<std::uint32_t>> before(1);  // predecessors
        std::vector<std::uint32_t> finishing;               // states with a completing move
        bare.read(v.data());
        known.insert(v.data());
        for (std::uint32_t i = 0; i < known.size(); ++i) {
            bool finishes = false;
            std::copy(known[i], known[i] + herofields, v.begin());
            for (int keys = 0; keys < keycombinations; ++keys) {
                ending e = bare.play(v.data(), 1, keys, after.data());
                b.played();
                if (e == ending::completion) finishes = true;
                if (e != ending::none) continue;
                auto [j, fresh] = known.insert(after.data());
                if (fresh) {
                    before.emplace_back();
                    memory.add(32);
                }
                before[j].push_back(i);
                memory.add(4);
            }
            if (finishes) finishing.push_back(i);
        }
        // Breadth-first backwards from the finishing states.
        frames.assign(known.size(), unreachable);
        for (std::uint32_t i : finishing) frames[i] = 1;
        for (std::size_t k = 0; k < finishing.size(); ++k)
            for (std::uint32_t p : before[finishing[k]])
                if (frames[p] == unreachable) {
                    frames[p] = frames[finishing[k]] + 1;
                    finishing.push_back(p);
                }
        b.kept(known.size());
    }

    int operator()(int /*frame*/, const field* v) const
    {
        if (frames.empty()) return 0;
        long long i = known.find(v);  // the hero's fields come first
        return i < 0 ? 0 : frames[i];
    }

    // Every place the search had the hero stand, once each.
    std::vector<std::pair<int, int>> places() const
    {
        std::vector<std::pair<int, int>> all;
        for (std::size_t i = 0; i < known.size(); ++i) all.emplace_back(known[i][0], known[i][1]);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }

private:
    statetable known;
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
    timedbound(const services::stagefile& file, patrolclock& clock, budget& b, dangers kept, int within,
               const prior& least)
        : bare(file, kept, clock)
    {
        if (bare.survival()) return;
        probe whole(file, dangers::all, clock);
        const std::size_t w = bare.width();
        std::vector<field> idle(w), v(w), after(w), projected(w);
        whole.read(idle.data());
        bool idling = true;
        struct node {
            std::vector<std::uint32_t> next;  // indices in the following frame
            bool finishes = false;
        };
        for (int frame = 0; frame <= within; ++frame) known.push_back(std::make_unique<statetable>(w, b));
        // The idle line's state is the first of each frame it reaches.
        bare.project(idle.data(), projected.data());
        known[0]->insert(projected.data());
        std::vector<std::vector<node>> nodes(within);
        holdings memory(b);
        for (int frame = 1; frame <= within; ++frame) {
            b.atframe(frame);
            bool idlewent = false;
            if (idling) {
                idling = whole.play(idle.data(), frame, 0, after.data()) == ending::none && after[movedfield] == 0;
                idle = after;
                if (idling) {
                    bare.project(idle.data(), projected.data());
                    idlewent = known[frame]->insert(projected.data()).first == 0;
                }
            }
            nodes[frame - 1].resize(known[frame - 1]->size());
            memory.add(static_cast<long long>(known[frame - 1]->size() * sizeof(node)));
            // Waiting is a way on too: the idle line's next state.
            if (idlewent) nodes[frame - 1][0].next.push_back(0);
            for (std::uint32_t i = 0; i < known[frame - 1]->size(); ++i) {
                std::copy((*known[frame - 1])[i], (*known[frame - 1])[i] + w, v.begin());
                for (int keys = 0; keys < keycombinations; ++keys) {
                    ending e = bare.play(v.data(), frame, keys, after.data());
                    b.played();
                    if (e == ending::completion) nodes[frame - 1][i].finishes = true;
                    if (e != ending::none || after[movedfield] == 0) continue;
                    if (frame + least(frame, after.data()) > within) continue;
                    nodes[frame - 1][i].next.push_back(known[frame]->insert(after.data()).first);
                    memory.add(4);
                }
            }
        }
        // Backward, from the last frame to the first.
        frames.resize(within + 1);
        frames[within].assign(known[within]->size(), unreachable);
        for (int frame = within - 1; frame >= 0; --frame) {
            frames[frame].assign(known[frame]->size(), unreachable);
            for (std::size_t i = 0; i < known[frame]->size(); ++i) {
                const node& n = nodes[frame][i];
                if (n.finishes) frames[frame][i] = 1;
                for (std::uint32_t j : n.next) frames[frame][i] = std::min(frames[frame][i], frames[frame + 1][j] + 1);
            }
        }
        for (const auto& k : known) b.kept(k->size());
    }

    int operator()(int frame, const field* v) const
    {
        if (frames.empty()) return 0;
        if (frame >= static_cast<int>(frames.size())) return unreachable;
        std::vector<field>& p = scratch;
        p.resize(bare.width());
        bare.project(v, p.data());
        long long i = known[frame]->find(p.data());
        return i < 0 ? 0 : frames[frame][i];
    }

private:
    probe bare;
    std::vector<std::unique_ptr<statetable>> known;  // [frame]
    std::vector<std::vector<int>> frames;            // [frame][index]
    mutable std::vector<field> scratch;
};

// The key combinations worth trying from a hero state: one for each place
// the hero can reach from it. Nothing after the floor step changes the hero,
// and the rest of a frame sees the keys only through the hero, so two
// combinations that leave the hero alike play the same frame.
class keychoices {
public:
    keychoices(const services::stagefile& file, patrolclock& clock, budget& b)
        : bare(file, dangers::fall, clock), known(herofields, b), b(b), memory(b), v(bare.width()), after(bare.width())
    {}

    const std::vector<int>& from(const field* state)
    {
        auto [i, fresh] = known.insert(state);  // the hero's fields come first
        if (fresh) {
            statetable reached(herofields, b);
            choices.emplace_back();
            memory.add(64);
            std::copy(state, state + herofields, v.begin());
            for (int keys = 0; keys < keycombinations; ++keys) {
                bare.play(v.data(), 1, keys, after.data());
                if (reached.insert(after.data()).second) choices.back().push_back(keys);
            }
        }
        return choices[i];
    }

private:
    probe bare;
    statetable known;
    budget& b;
    holdings memory;
    std::vector<std::vector<int>> choices;
    std::vector<field> v, after;
};

// How one search runs.
struct plan {
    std::size_t beam = 0;    // keep at most this many states per frame, the nearest the goal (0: all)
    int within = 0;          // drop a state that cannot complete by this iteration (0: no such bound)
    int lastframe = 0;       // search no further than this iteration (0: no end)
    bool sameagain = false;  // a state met again at the start of a frame of the same name is dropped
};

struct result {
    bool won = false;
    bool exhausted = false;  // no line left, and none dropped but by death, the hero alone or as met before
    int frames = 0;          // the iteration that wins, else the last one searched
    std::vector<std::string> script;
};

// How a state of a frame was reached: its parent in the frame before and the keys.
struct step {
    std::uint32_t parent;
    std::uint8_t keys;
};

// Breadth-first by frame from the start of play; `least` gives the fewest
// frames a state after a given iteration still needs. `r` holds how far it
// got even when the limits end it.
//
// The states of a frame are found in a table of their own, which becomes the
// next frame's; with a beam, those kept are copied into a table of their own.
// A search of every state that drops states met before keeps them all in one
// table, each frame's after the frame before's.
template <typename bound>
void search(const services::stagefile& file, patrolclock& clock, budget& b, const bound& least, const plan& how,
            result& r)
{
    probe p(file, dangers::all, clock);
    keychoices choices(file, clock, b);
    const std::size_t w = p.width();
    // A state and the name of the frame it starts, in two fields.
    const std::size_t keyw = w + 2;
    auto stamp = [w](field* v, int name) {
        v[w] = static_cast<field>(name & 0xffff);
        v[w + 1] = static_cast<field>(name >> 16);
    };
    const bool onetable = how.sameagain && !how.beam;
    std::unique_ptr<statetable> seen;  // every state kept so far, when states met before are dropped
    if (how.sameagain) seen = std::make_unique<statetable>(keyw, b);
    auto layer = std::make_unique<statetable>(keyw, b);
    std::vector<field> from(keyw), after(keyw);
    p.read(from.data());
    stamp(from.data(), clock.nameof(1));
    (onetable ? *seen : *layer).insert(from.data());
    if (how.sameagain && !onetable) seen->insert(from.data());
    std::size_t first = 0, count = 1;        // the frame's states in their table
    std::vector<std::vector<step>> history;  // [frame - 1][index in that frame]
    holdings memory(b);
    bool dropped = false;  // a state left out that could still win later

    for (int frame = 1; !how.lastframe || frame <= how.lastframe; ++frame) {
        b.atframe(frame);
        const int name = clock.nameof(frame + 1);
        std::unique_ptr<statetable> reached;
        if (!onetable) reached = std::make_unique<statetable>(keyw, b);
        statetable& into = onetable ? *seen : *reached;
        const std::size_t start = into.size();
        std::vector<step> steps;
        long long winner = -1;
        for (std::uint32_t i = 0; i < count && winner < 0; ++i) {
            // A copy: the table may grow while the frame is played.
            const field* stored = (onetable ? *seen : *layer)[first + i];
            std::copy(stored, stored + keyw, from.begin());
            for (int keys : choices.from(from.data())) {
                ending e = p.play(from.data(), frame, keys, after.data());
                b.played();
                if (e == ending::death) continue;
                if (e == ending::completion) {
                    winner = static_cast<long long>(steps.size());
                    steps.push_back({i, static_cast<std::uint8_t>(keys)});
                    break;
                }
                int left = least(frame, after.data());
                if (left >= unreachable) continue;
                if (how.within && frame + left > how.within) {
                    dropped = true;
                    continue;
                }
                stamp(after.data(), name);
                if (!onetable && how.sameagain && seen->find(after.data()) >= 0) continue;
                if (into.insert(after.data()).second) steps.push_back({i, static_cast<std::uint8_t>(keys)});
            }
        }
        std::size_t found = into.size() - start;
        if (how.beam && winner < 0 && found > how.beam) {
            // Keep the states nearest the goal; among equals, a spread by hash.
            std::vector<std::pair<std::pair<int, std::size_t>, std::uint32_t>> order;
            for (std::uint32_t i = 0; i < found; ++i)
                order.push_back({{least(frame, into[i]), hashof(into[i], keyw)}, i});
            std::nth_element(order.begin(), order.begin() + how.beam, order.end());
            order.resize(how.beam);
            auto kept = std::make_unique<statetable>(keyw, b);
            std::vector<step> keptsteps;
            for (const auto& o : order) {
                kept->insert(into[o.second]);
                keptsteps.push_back(steps[o.second]);
            }
            reached = std::move(kept);
            steps = std::move(keptsteps);
            found = how.beam;
            dropped = true;
        }
        if (how.sameagain && !onetable && winner < 0)
            for (std::size_t i = 0; i < found; ++i) seen->insert((*reached)[i]);
        b.kept(found);
        memory.add(static_cast<long long>(steps.capacity() * sizeof(step)));
        history.push_back(std::move(steps));
        if (winner >= 0) {
            r.won = true;
            r.frames = frame;
            std::vector<std::string> backwards;
            auto at = static_cast<std::uint32_t>(winner);
            for (int f = frame; f >= 1; --f) {
                const step& st = history[f - 1][at];
                backwards.push_back(scriptline(st.keys));
                at = st.parent;
            }
            r.script.assign(backwards.rbegin(), backwards.rend());
            return;
        }
        r.frames = frame;
        if (found == 0) {
            r.exhausted = !dropped;
            return;
        }
        if (!onetable) layer = std::move(reached);
        first = onetable ? start : 0;
        count = found;
    }
}

// Plays the script's frames on a stage of its own, as the stage runner
// plays them: the iteration that completes the stage, or 0.
int completes(const services::stagefile& file, const std::vector<std::string>& script)
{
    const routetrace trace = traceroute(file, script);
    return trace.end == ending::completion ? static_cast<int>(trace.places.size()) - 1 : 0;
}

// Works out the answer; `a` holds what is known so far when the limits end it.
void solve(const services::stagefile& file, budget& b, routeanswer& a)
{
    char text[400];
    patrolclock clock(file, b);
    b.step("the hero alone");
    anytimebound anytime(file, clock, b);
    probe start(file, dangers::all, clock);
    std::vector<field> first(start.width());
    start.read(first.data());
    const bool survival = start.survival();
    const int end = start.countdown() + 1;  // the frame a countdown stage is won in
    if (!survival) {
        int fewest = anytime(0, first.data());
        if (fewest >= unreachable) {
            a.verdict = routeverdict::cannot;
            a.proof =
                "the hero cannot reach the exit with the key from where it starts, whatever is pressed, even "
                "with every enemy and hazard taken away: every place it can reach was searched";
            a.reached = anytime.places();
            return;
        }
        a.nowinwithin = fewest - 1;
    }

    auto winwith = [&](const result& r) {
        a.frames = r.frames;
        a.script = r.script;
        b.won(r.frames);
    };
    // Runs a search of every state that could win; however it ends, no line
    // wins within the frames it finished.
    auto searchfor = [&](result& r, const auto& run) {
        try {
            run();
        } catch (const searchended&) {
            if (!survival) a.nowinwithin = std::max(a.nowinwithin, r.frames);
            throw;
        }
    };
    auto cannot = [&](const result& r) {
        a.verdict = routeverdict::cannot;
        std::snprintf(text, sizeof text,
                      survival ? "every line dies before the countdown ends: every state was searched, to frame %d"
                               : "every state the stage can reach from its start was searched (to frame %d, where "
                                 "nothing new was left) and none reaches the exit with the key",
                      r.frames);
        a.proof = text;
    };

    b.step("a quick search");
    result quick;
    search(file, clock, b, anytime, {beamwidth, 0, survival ? end : quickframes, !survival}, quick);
    if (quick.won) {
        winwith(quick);
        if (survival) {
            // Only the countdown ends this stage, so every win takes the same number of frames.
            a.verdict = routeverdict::won;
            std::snprintf(text, sizeof text,
                          "a line lives through the countdown, and only the countdown ends the stage: every win "
                          "takes exactly %d frames",
                          end);
            a.proof = text;
            return;
        }
        // Two bounds, each from a cut-down stage: the patrollers alone, then
        // everything but the chasers (pruned by the first). Every state that
        // could still win sooner than the quick search did is searched; with
        // no such win, the quick line is one of the fewest.
        b.step("bounds");
        auto none = [](int, const field*) { return 0; };
        timedbound patrollers(file, clock, b, dangers::patrollers, quick.frames, none);
        timedbound nochasers(file, clock, b, dangers::nochasers, quick.frames, patrollers);
        a.nowinwithin = std::max({a.nowinwithin, patrollers(0, first.data()) - 1, nochasers(0, first.data()) - 1});
        auto least = [&](int frame, const field* s) { return std::max(patrollers(frame, s), nochasers(frame, s)); };
        b.step("every state");
        result sooner;
        if (quick.frames > 1)
            searchfor(sooner, [&] {
                search(file, clock, b, least, {0, quick.frames - 1, quick.frames - 1, true}, sooner);
            });
        if (sooner.won) winwith(sooner);
        a.verdict = routeverdict::won;
        std::snprintf(text, sizeof text,
                      "a quick search (%zu states a frame) won in %d; every state that could still win sooner was "
                      "searched (none can complete in fewer than %d frames among the patrollers alone, %d among all "
                      "but the chasers), and the fewest is %d",
                      beamwidth, quick.frames, patrollers(0, first.data()), nochasers(0, first.data()), a.frames);
        a.proof = text;
        return;
    }
    if (quick.exhausted) return cannot(quick);

    // Every state, for as long as the limits allow.
    b.step("every state");
    result full;
    searchfor(full, [&] { search(file, clock, b, anytime, {0, 0, survival ? end : 0, !survival}, full); });
    if (full.won) {
        winwith(full);
        a.verdict = routeverdict::won;
        a.proof = "every state was searched frame by frame, and none wins sooner";
    } else {
        cannot(full);
    }
}

}  // namespace

routeprogress routecontrol::progress() const
{
    std::lock_guard<std::mutex> hold(guard);
    return latest;
}

void routecontrol::report(const routeprogress& now)
{
    std::lock_guard<std::mutex> hold(guard);
    latest = now;
}

routeanswer findroute(const services::stagefile& file, const routelimits& limits, routecontrol* control)
{
    budget b(limits, control);
    routeanswer a;
    const char* why = nullptr;
    try {
        solve(file, b, a);
    } catch (const searchended& ended) {
        why = ended.why;
    } catch (const std::bad_alloc&) {
        why = "memory";
    }
    if (why) {
        a.verdict = routeverdict::undecided;
        a.stopped = std::strcmp(why, "stopped") == 0;
        char text[300];
        const char* reason = a.stopped                         ? "stopped"
                             : std::strcmp(why, "time") == 0   ? "out of time"
                             : std::strcmp(why, "memory") == 0 ? "out of memory for its states"
                                                               : "a place or cycle went past what a state holds";
        a.proof = reason;
        if (a.nowinwithin > 0) {
            std::snprintf(text, sizeof text, "; no line wins in %d frames or fewer", a.nowinwithin);
            a.proof += text;
        }
        if (a.frames) a.proof += "; a win in " + std::to_string(a.frames) + " frames was found, fewer not ruled out";
    } else if (a.verdict == routeverdict::won && completes(file, a.script) != a.frames) {
        // The line is played once more on a fresh stage: a state that missed
        // something the stage keeps would show here.
        a.verdict = routeverdict::undecided;
        a.proof = "the winning line found does not win when played again";
    }
    a.seconds = b.seconds();
    a.states = b.progress().states;
    a.plays = b.progress().plays;
    if (control) {
        routeprogress last = b.progress();
        last.step = "done";
        last.seconds = a.seconds;
        control->report(last);
    }
    return a;
}

std::optional<services::stagepar> knownpar(const std::string& stagepath)
{
    std::string problem;
    services::stagepar par;
    if (!services::loadparfile(services::parpath(stagepath), par, problem)) {
        if (!problem.empty()) platform::warn("the par of " + stagepath + " is not shown: " + problem);
        return std::nullopt;
    }
    // A par is for what decides the stage's play (its play hash); a par file
    // of an earlier build, for the bytes it was proven on. A stage changed in
    // play since has none yet.
    std::string bytes;
    if (!services::readbytes(stagepath, largeststage, bytes, problem)) return std::nullopt;
    if (services::hashof(par.hash, bytes)) return par;
    try {
        if (par.hash == services::playhash(services::readstagefile(bytes, stagepath))) return par;
    } catch (const services::badstagefile&) {
        // Not a stage the game plays: no par.
    }
    return std::nullopt;
}

std::string introparline(const std::string& stagepath)
{
    const std::optional<services::stagepar> par = knownpar(stagepath);
    if (!par) return "";
    return par->winnable ? "PAR: " + std::to_string(par->frames) + " FRAMES" : "PAR: CANNOT BE WON";
}

routeanswer findpar(const std::string& stagepath, const routelimits& limits, std::string& problem,
                    routecontrol* control)
{
    problem.clear();
    // The reader's own checks and messages first; then the bytes, read once,
    // so that the par is keyed by the very bytes proven.
    services::loadstagefile(stagepath);
    std::string bytes, why;
    if (!services::readbytes(stagepath, largeststage, bytes, why))
        throw services::badstagefile{stagepath, 0, "", "it cannot be read (" + why + ")"};
    const services::stagefile file = services::readstagefile(bytes, stagepath);
    routeanswer answer = findroute(file, limits, control);
    if (answer.verdict == routeverdict::undecided) return answer;
    services::stagepar par;
    par.hash = services::playhash(file);
    par.winnable = answer.verdict == routeverdict::won;
    par.frames = par.winnable ? answer.frames : 0;
    if (par.winnable && par.frames <= services::longestroute) par.route = answer.script;
    services::keepparfile(services::parpath(stagepath), par, std::filesystem::path(stagepath).filename().string(),
                          problem);
    return answer;
}

routetrace traceroute(const services::stagefile& file, const std::vector<std::string>& lines)
{
    stage s = startedstage(file);
    routetrace trace;
    trace.places.push_back({s.player->x, s.player->y});
    for (const std::string& line : lines) {
        if (line.rfind("frame ", 0) != 0) continue;
        const int frame = static_cast<int>(trace.places.size());
        trace.end = playframe(s, arrowsof(line), distancefor(s, frame), nullptr);
        trace.places.push_back({s.player->x, s.player->y});
        if (trace.end != ending::none) break;
    }
    return trace;
}

heroinput arrowsof(const std::string& line)
{
    heroinput in;
    if (line.rfind("frame ", 0) != 0) return in;
    const std::string keys = line.substr(6);
    in.left = keys.find('L') != std::string::npos;
    in.right = keys.find('R') != std::string::npos;
    in.up = keys.find('U') != std::string::npos;
    return in;
}

std::string verdictline(const routeanswer& answer)
{
    char text[80];
    switch (answer.verdict) {
    case routeverdict::won: std::snprintf(text, sizeof text, "can be won in %d frames", answer.frames); break;
    case routeverdict::cannot: return "cannot be won";
    default:
        std::snprintf(text, sizeof text, answer.seconds < 10 ? "undecided after %.1f s" : "undecided after %.0f s",
                      answer.seconds);
        break;
    }
    return text;
}

}  // namespace evneb
