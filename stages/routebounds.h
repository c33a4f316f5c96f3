// Lower bounds for the route finder: the fewest frames a state still needs
// to complete a stage won at the exit, worked out exactly on a cut-down copy
// of the stage (stages/routestates.h). The hero moves the same whatever else
// is there, and a lethal chain cut down to some of its tests kills only where
// the whole chain kills (any contact of the whole chain ends it in a death
// once the hero has moved), so no line of the real stage completes sooner
// than the same hero does in a cut-down one: each bound is admissible, and
// so is the greatest of several.
#pragma once

#include "services/stagefiles.h"
#include "stages/routestates.h"
#include "stages/routetable.h"

#include <memory>
#include <vector>

namespace evneb::routing {

// Frames left when no line can complete the stage.
constexpr int unreachable = 1 << 20;

// The fewest frames to completion from each hero state, at any time, in a
// stage cut down to the dangers that do not change with time (the fall, or
// the fall and the fixed spikes): its states are the hero's alone.
//
// It also knows, for each laser and fading spike, the fewest frames before
// the hero could stand within its reach. A cycle the hero cannot reach by a
// search's last frame is of no account to that search: forget() sets its
// field to -1 (never a cycle's own value), so that states differing only
// there are one. The hero's distance to a reach falls by at most one a
// frame, so a cycle forgotten stays forgotten on every line on from there.
class anytimebound {
public:
    anytimebound(const services::stagefile& file, patrolclock& clock, budget& b, dangers kept);
    int operator()(int frame, const field* v) const;
    // Forgets in `v`, a state after iteration `frame` laid out as `p` lays
    // them out, each cycle the hero cannot reach by iteration `last`.
    void forget(const probe& p, field* v, int frame, int last) const;

private:
    statetable known;
    std::vector<int> frames;
    std::vector<std::vector<int>> soonest;  // [danger][state]: frames until the hero could be within its reach
    holdings held;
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
    // `least` is a bound already known, which keeps this one's states few; it
    // is asked about states of the cut-down stage, so it may look at the
    // hero's fields alone. `forgetting` leaves out the cycles that cannot
    // matter by `within`.
    template <typename prior>
    timedbound(const services::stagefile& file, patrolclock& clock, budget& b, const std::vector<bool>& kept,
               int within, const prior& least, const anytimebound& forgetting);
    int operator()(int frame, const field* v) const;

private:
    holdings held;  // the frames kept
    probe bare;
    const anytimebound& forgetting;
    std::vector<std::unique_ptr<statetable>> known;  // [frame]
    std::vector<std::vector<int>> frames;            // [frame][index]
    mutable std::vector<field> scratch;
};

template <typename prior>
timedbound::timedbound(const services::stagefile& file, patrolclock& clock, budget& b, const std::vector<bool>& kept,
                       int within, const prior& least, const anytimebound& forgetting)
    : held(b), bare(file, kept, clock), forgetting(forgetting)
{
    if (bare.survival()) return;
    probe whole(file, dangers::all, clock);
    const std::size_t w = bare.width();
    std::vector<field> idle(whole.width()), idleafter(whole.width()), v(w), after(w), projected(w);
    whole.read(idle.data());
    bool idling = true;
    struct node {
        std::vector<std::uint32_t> next;  // indices in the following frame
        bool finishes = false;
    };
    for (int frame = 0; frame <= within; ++frame) known.push_back(std::make_unique<statetable>(w, b));
    // The idle line's state is the first of each frame it reaches.
    bare.project(idle.data(), projected.data());
    forgetting.forget(bare, projected.data(), 0, within);
    known[0]->insert(projected.data());
    std::vector<std::vector<node>> nodes(within);
    holdings memory(b);
    for (int frame = 1; frame <= within; ++frame) {
        b.atframe(frame);
        bool idlewent = false;
        if (idling) {
            idling = whole.play(idle.data(), frame, 0, idleafter.data()) == ending::none && idleafter[movedfield] == 0;
            idle = idleafter;
            if (idling) {
                bare.project(idle.data(), projected.data());
                forgetting.forget(bare, projected.data(), frame, within);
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
                forgetting.forget(bare, after.data(), frame, within);
                nodes[frame - 1][i].next.push_back(known[frame]->insert(after.data()).first);
                memory.add(4);
            }
        }
    }
    // Backward, from the last frame to the first.
    frames.resize(within + 1);
    held.add(static_cast<long long>(known[within]->size() * sizeof(int)));
    frames[within].assign(known[within]->size(), unreachable);
    for (int frame = within - 1; frame >= 0; --frame) {
        held.add(static_cast<long long>(known[frame]->size() * sizeof(int)));
        frames[frame].assign(known[frame]->size(), unreachable);
        for (std::size_t i = 0; i < known[frame]->size(); ++i) {
            const node& n = nodes[frame][i];
            if (n.finishes) frames[frame][i] = 1;
            for (std::uint32_t j : n.next) frames[frame][i] = std::min(frames[frame][i], frames[frame + 1][j] + 1);
        }
    }
    for (const auto& k : known) b.kept(k->size());
}

}  // namespace evneb::routing
