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

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace evneb::routing {

// Frames left when no line can complete the stage.
constexpr int unreachable = 1 << 20;

// The fewest frames to completion from each hero state, at any time, in a
// stage cut down to the dangers that do not change with time (the fall, or
// the fall and the fixed spikes): its states are the hero's alone.
class anytimebound {
public:
    anytimebound(const services::stagefile& file, patrolclock& clock, budget& b, dangers kept);
    int operator()(int frame, const field* v) const;
    // Every place (x, y) the hero stood in the states searched, once each.
    std::vector<std::pair<int, int>> places() const;

private:
    statetable known;
    holdings held;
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
    // `least` is a bound already known, which keeps this one's states few; it
    // is asked about states of the cut-down stage, so it may look at the
    // hero's fields alone.
    template <typename prior>
    timedbound(const services::stagefile& file, patrolclock& clock, budget& b, const std::vector<bool>& kept,
               int within, const prior& least);
    // `v` is a state of the whole stage after iteration `frame`.
    int operator()(int frame, const field* v) const;

private:
    // The states of one frame and how each goes on into the next.
    struct layer {
        std::unique_ptr<statetable> states;
        std::vector<std::uint32_t> first;  // [state]: where its ways on start in `next`; one more at the end
        std::vector<std::uint32_t> next;   // the states of the next frame it goes on to
        std::vector<bool> finishes;        // [state]: some way on completes the stage
        std::vector<std::uint16_t> left;   // [state]: the fewest frames to completion, or `none`
        long long waysheld = 0;            // the memory `first`, `next` and `finishes` take
    };
    static constexpr std::uint16_t none = 0xffff;
    void backward(int within);

    holdings held;
    probe bare;
    std::vector<layer> frames;  // [frame]
    mutable std::vector<field> scratch;
};

template <typename prior>
timedbound::timedbound(const services::stagefile& file, patrolclock& clock, budget& b, const std::vector<bool>& kept,
                       int within, const prior& least)
    : held(b), bare(file, kept, clock)
{
    if (bare.survival()) return;
    probe whole(file, dangers::all, clock);
    const std::size_t w = bare.width();
    std::vector<field> idle(whole.width()), idleafter(whole.width()), v(w), after(w), projected(w);
    whole.read(idle.data());
    bool idling = true;
    frames.resize(static_cast<std::size_t>(within) + 1);
    for (layer& l : frames) l.states = std::make_unique<statetable>(w, b);
    // The idle line's state is the first of each frame it reaches.
    bare.project(idle.data(), projected.data());
    frames[0].states->insert(projected.data());
    for (int frame = 1; frame <= within; ++frame) {
        b.atframe(frame);
        layer& from = frames[static_cast<std::size_t>(frame) - 1];
        statetable& into = *frames[static_cast<std::size_t>(frame)].states;
        bool idlewent = false;
        if (idling) {
            idling = whole.play(idle.data(), frame, 0, idleafter.data()) == ending::none && idleafter[movedfield] == 0;
            idle = idleafter;
            if (idling) {
                bare.project(idle.data(), projected.data());
                idlewent = into.insert(projected.data()).first == 0;
            }
        }
        const std::size_t count = from.states->size();
        from.waysheld = static_cast<long long>((count + 1) * sizeof(std::uint32_t) + count / 8 + 8);
        held.add(from.waysheld);
        from.finishes.assign(count, false);
        from.first.reserve(count + 1);
        std::size_t nextheld = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            from.first.push_back(static_cast<std::uint32_t>(from.next.size()));
            // Waiting is a way on too: the idle line's next state.
            if (i == 0 && idlewent) from.next.push_back(0);
            std::copy((*from.states)[i], (*from.states)[i] + w, v.begin());
            for (int keys = 0; keys < keycombinations; ++keys) {
                const ending e = bare.play(v.data(), frame, keys, after.data());
                b.played();
                if (e == ending::completion) from.finishes[i] = true;
                if (e != ending::none || after[movedfield] == 0) continue;
                if (frame + least(frame, after.data()) > within) continue;
                from.next.push_back(into.insert(after.data()).first);
            }
            held.track(from.next, nextheld);
        }
        from.first.push_back(static_cast<std::uint32_t>(from.next.size()));
        from.waysheld += static_cast<long long>(nextheld * sizeof(std::uint32_t));
    }
    backward(within);
    for (const layer& l : frames) b.kept(l.states->size());
}

}  // namespace evneb::routing
