/*
 * Works out how few frames a state needs to complete the stage, by searching a cut-down stage
 * forwards and then counting back from the completing moves. The any-time bound does both in its
 * constructor and keeps one number for each hero state; the timed bound keeps one for each state
 * of each frame, filled in by backward(). Queries only look the numbers up, and answer 0 where
 * nothing is known, which never overstates what is left.
 */
#include "stages/routebounds.h"

#include <algorithm>

namespace evneb::routing {

anytimebound::anytimebound(const services::stagefile& file, patrolclock& clock, budget& b, dangers kept)
    : known(herofields, b), held(b)
{
    probe bare(file, kept, clock);
    if (bare.survival()) return;  // the countdown, not the hero's place, decides the end
    holdings memory(b);
    std::vector<field> v(bare.width()), after(bare.width());
    std::vector<std::vector<std::uint32_t>> before(1);  // predecessors
    std::vector<std::uint32_t> finishing;               // states with a completing move
    bare.read(v.data());
    known.insert(v.data());
    // The table doubles as the search's queue: new states are added at its end while the loop
    // walks it.
    for (std::uint32_t i = 0; i < known.size(); ++i) {
        bool finishes = false;
        std::copy(known[i], known[i] + herofields, v.begin());
        for (int keys = 0; keys < keycombinations; ++keys) {
            // The frame is always given as 1, since the dangers kept here do not depend on it.
            const ending e = bare.play(v.data(), 1, keys, after.data());
            b.played();
            if (e == ending::completion) finishes = true;
            if (e != ending::none) continue;
            auto [j, fresh] = known.insert(after.data());
            if (fresh) {
                before.emplace_back();
                memory.add(static_cast<long long>(sizeof(std::vector<std::uint32_t>)));
            }
            // Several key combinations may lead from i to j and list i more than once; the
            // backward pass numbers a state only once.
            before[j].push_back(i);
            memory.add(static_cast<long long>(sizeof(std::uint32_t)));
        }
        if (finishes) finishing.push_back(i);
    }
    // Breadth-first backwards from the finishing states.
    held.add(static_cast<long long>(known.size() * sizeof(int)));
    frames.assign(known.size(), unreachable);
    for (std::uint32_t i : finishing) frames[i] = 1;
    // `finishing` grows as it is walked, nearest states first, so the first number a state gets is
    // its smallest: 1 for a completing move, 2 for a state one move before it.
    for (std::size_t k = 0; k < finishing.size(); ++k)
        for (std::uint32_t p : before[finishing[k]])
            if (frames[p] == unreachable) {
                frames[p] = frames[finishing[k]] + 1;
                finishing.push_back(p);
            }
    b.kept(known.size());
}

int anytimebound::operator()(int /*frame*/, const field* v) const
{
    if (frames.empty()) return 0;
    const long long i = known.find(v);  // the hero's fields come first
    return i < 0 ? 0 : frames[static_cast<std::size_t>(i)];
}

std::vector<std::pair<int, int>> anytimebound::places() const
{
    std::vector<std::pair<int, int>> all;
    for (std::size_t i = 0; i < known.size(); ++i) all.emplace_back(known[i][0], known[i][1]);
    std::sort(all.begin(), all.end());
    // States at one place that differ in other fields become one entry; sorting brings them
    // together for unique.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

void timedbound::backward(int within)
{
    // From the last frame to the first; each frame's ways on are let go once
    // its fewest frames are known.
    layer& last = frames[static_cast<std::size_t>(within)];
    held.add(static_cast<long long>(last.states->size() * sizeof(std::uint16_t)));
    // No frames remain after the last one, so none of its states can complete in time.
    last.left.assign(last.states->size(), none);
    for (int frame = within - 1; frame >= 0; --frame) {
        layer& l = frames[static_cast<std::size_t>(frame)];
        const layer& after = frames[static_cast<std::size_t>(frame) + 1];
        held.add(static_cast<long long>(l.states->size() * sizeof(std::uint16_t)));
        l.left.assign(l.states->size(), none);
        for (std::size_t i = 0; i < l.states->size(); ++i) {
            // Completing on the next move costs 1; otherwise it is one more than the best way on,
            // so successors with 7 and 4 left give 5.
            int fewest = l.finishes[i] ? 1 : unreachable;
            for (std::uint32_t k = l.first[i]; k < l.first[i + 1]; ++k)
                if (after.left[l.next[k]] != none) fewest = std::min(fewest, after.left[l.next[k]] + 1);
            if (fewest != unreachable) l.left[i] = static_cast<std::uint16_t>(fewest);
        }
        // Only `left` is read from here on, so the budget gets the memory of the ways back.
        held.add(-l.waysheld);
        l.next = {};
        l.first = {};
        l.finishes = {};
    }
}

int timedbound::operator()(int frame, const field* v) const
{
    if (frames.empty()) return 0;
    if (frame >= static_cast<int>(frames.size())) return unreachable;
    // The scratch buffer is shared by all calls on this object, so two must not run at once.
    std::vector<field>& p = scratch;
    p.resize(bare.width());
    bare.project(v, p.data());
    const layer& l = frames[static_cast<std::size_t>(frame)];
    const long long i = l.states->find(p.data());
    if (i < 0) return 0;
    const std::uint16_t left = l.left[static_cast<std::size_t>(i)];
    return left == none ? unreachable : left;
}

}  // namespace evneb::routing
