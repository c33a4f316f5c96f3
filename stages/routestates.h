// The stage as the route finder plays it: a state is what the past decides
// of a stage (the hero's fields, the chasers' places and the laser and fading
// spike cycles, as fields of stages/routetable.h), and a probe is a stage of
// its own that is loaded with a state, plays one frame of the stage runner
// (playframe, with nothing drawn) and reads the state after it.
//
// The patrollers' places depend on the frame number alone (a patroller's
// step reads nothing but its own place), so they come from one run of the
// stage with no keys held, the patrol clock. Once the patrollers stand where
// they stood at the start of an earlier frame, they walk the same way again;
// the clock names each frame's start by the first frame that had the
// patrollers there. So two frames of the same name play alike, and a search
// keeps a state together with the name of the frame it starts.
#pragma once

#include "services/stagefiles.h"
#include "stages/routetable.h"
#include "stages/runner.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace evneb::routing {

// A state's first fields are the hero's: x, y, jumping, jumpcount, jump, keypicked, moved.
constexpr std::size_t herofields = 7;
constexpr std::size_t yfield = 1, jumpingfield = 2, jumpfield = 4, keyfield = 5, movedfield = 6;

// Keys of one frame: bit 0 Left, bit 1 Right, bit 2 Up.
constexpr int keycombinations = 8;
// A frame's keys as the frame line of a script.
std::string scriptline(int keys);
// The keys of a frame line ("frame RU").
int keysof(const std::string& line);
// The rules see a frame's keys as one value.
heroinput inputof(int keys);
// The backup distance the runner passes to iteration `frame` (it counts down only in a countdown stage).
int distancefor(const stage& s, int frame);
// A stage of its own just past its intro, with Enter pressed: where every
// search starts. The intro's composition runs the cycles' queries once.
stage startedstage(const services::stagefile& file);

// The patrollers' places at the start of each frame, from a run with no
// keys: whatever happens to the hero there, the patrollers walk the same way.
class patrolclock {
public:
    patrolclock(const services::stagefile& file, budget& b);
    // The patrollers' places at the start of iteration `frame` (from 1).
    const std::vector<std::pair<int, int>>& before(int frame) { return places[nameof(frame)]; }
    // The name of the start of iteration `frame`: the first frame (from 0)
    // whose start had the patrollers where they are then.
    int nameof(int frame);
    // Whether two of the first `frames` iterations start with the same name.
    bool repeatsby(int frames);

private:
    void record();

    stage pace;
    std::vector<enemy1*> walkers;
    std::vector<std::vector<std::pair<int, int>>> places;  // [frame - 1], until they repeat
    std::map<std::vector<std::pair<int, int>>, int> first;
    int loopstart = 0, period = 0;
    holdings memory;
};

// What a probe's stage keeps of its dangers. The cut-down stages are for the
// lower bounds (stages/routebounds.h) and for the countdown stage's search
// (stages/routesearch.h); what they drop is left out of their states.
enum class dangers {
    all,         // the stage as it is
    nochasers,   // everything but the chasers
    patrollers,  // patrollers, fixed spikes and the fall; no chasers, lasers or fading spikes
    still,       // the fixed spikes and the fall
    fall,        // only the fall off the screen
};

// The names of the things a stage's lethal chain tests ("fall" for the fall
// off the screen), each once, in the order the chain first tests them; a
// probe may keep any of them, by their place in this list.
std::vector<std::string> dangernames(const services::stagefile& file);
// What of dangernames() the cut-down stage `kept` keeps.
std::vector<bool> keptof(const services::stagefile& file, dangers kept);
// The kind of the danger named `name` ("fall" for the fall: a hero's kind).
services::piece kindof(const services::stagefile& file, const std::string& name);

// A stage whose objects are loaded with one state after another and played
// one frame. A state holds the hero's fields, then the place of each chaser
// and the cycle of each laser and fading spike the probe keeps (a cut-down
// probe lays out only what its stage keeps; project() takes its part of a
// state of the whole stage).
//
// A hero that has fallen so far below every floor that none can ever hold it
// again only falls on. In a stage won at the exit it can never reach the key
// or the exit: play() ends its line as a death would. In a countdown stage it
// lives for ever once it is also below everything else that kills and every
// chaser is above it (it falls 20 pixels a frame, a chaser at most 6): safe().
class probe {
public:
    probe(const services::stagefile& file, dangers kept, patrolclock& clock);
    // Keeps the dangers of dangernames() whose places in `kept` are true.
    probe(const services::stagefile& file, const std::vector<bool>& kept, patrolclock& clock);

    std::size_t width() const { return fields; }
    void read(field* v) const;
    // Plays iteration `frame` from state `v` with `keys` held; `after` gets the new state.
    ending play(const field* v, int frame, int keys, field* after);
    // A countdown stage's state whose hero falls unharmed for ever.
    bool safe(const field* v) const;

    bool survival() const { return s.survival; }
    int countdown() const { return s.countdown; }
    std::size_t chasercount() const { return chasers.size(); }
    std::size_t chaserat() const { return herofields; }
    // The patrollers' places at the start of iteration `frame`.
    const std::vector<std::pair<int, int>>& patrollers(int frame) { return clock.before(frame); }

    // This probe's part of a state of the whole stage.
    void project(const field* whole, field* part) const;

private:
    void keep(const services::stagefile& file, const std::vector<bool>& kept);
    void load(const field* v, int frame);
    bool lost(const field* v) const;

    stage s;
    std::vector<enemy1*> walkers;
    // The chasers, lasers and fading spikes kept, each with its first field
    // in a state of the whole stage.
    std::vector<std::pair<enemy3*, std::size_t>> chasers;
    std::vector<std::pair<laser*, std::size_t>> lasers;
    std::vector<std::pair<spike*, std::size_t>> spikes;
    patrolclock& clock;
    std::size_t fields = 0;
    int lowestfloor = 0;   // a hero falling this far down is held by no floor again
    int lowestgoal = 0;    // nor reaches the key or the exit
    int lowestdanger = 0;  // nor is touched by anything but a chaser
};

// The key combinations worth trying from a hero state: one for each place
// the hero can reach from it. Nothing after the floor step changes the hero,
// and the rest of a frame sees the keys only through the hero, so two
// combinations that leave the hero alike play the same frame.
struct keyset {
    int count = 0;
    int keys[keycombinations] = {};
    const int* begin() const { return keys; }
    const int* end() const { return keys + count; }
};
class keychoices {
public:
    keychoices(const services::stagefile& file, patrolclock& clock, budget& b);
    keyset from(const field* state);

private:
    probe bare;
    statetable known;
    holdings memory;
    std::vector<std::uint8_t> choices;  // [hero state]: bit k for keys k
    std::size_t choicesheld = 0;
    std::vector<field> v, after;
};

}  // namespace evneb::routing
