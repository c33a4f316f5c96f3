#include "stages/routebounds.h"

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
    // Breadth-first backwards from the states given, which are `first` frames away.
    auto backwards = [&](std::vector<std::uint32_t> from, int first) {
        std::vector<int> away(known.size(), unreachable);
        held.add(static_cast<long long>(known.size() * sizeof(int)));
        for (std::uint32_t i : from) away[i] = first;
        for (std::size_t k = 0; k < from.size(); ++k)
            for (std::uint32_t p : before[from[k]])
                if (away[p] == unreachable) {
                    away[p] = away[from[k]] + 1;
                    from.push_back(p);
                }
        return away;
    };
    frames = backwards(finishing, 1);
    // A state within a cycle's reach is 0 frames from it (its own frame's test asked the cycle).
    reachtest reach(file);
    soonest.resize(reach.count());
    for (std::size_t d = 0; d < reach.count(); ++d) {
        if (!reach.cycles(d)) continue;
        std::vector<std::uint32_t> within;
        for (std::uint32_t i = 0; i < known.size(); ++i)
            if (reach.within(d, known[i][0], known[i][yfield])) within.push_back(i);
        soonest[d] = backwards(within, 0);
    }
    b.kept(known.size());
}

void anytimebound::forget(const probe& p, field* v, int frame, int last) const
{
    if (frames.empty()) return;
    const long long i = known.find(v);  // the hero's fields come first
    if (i < 0) return;
    for (const auto& [at, danger] : p.cycles()) {
        const std::vector<int>& away = soonest[danger];
        if (!away.empty() && frame + away[static_cast<std::size_t>(i)] > last) v[at] = -1;
    }
}

int anytimebound::operator()(int /*frame*/, const field* v) const
{
    if (frames.empty()) return 0;
    const long long i = known.find(v);  // the hero's fields come first
    return i < 0 ? 0 : frames[static_cast<std::size_t>(i)];
}

int timedbound::operator()(int frame, const field* v) const
{
    if (frames.empty()) return 0;
    if (frame >= static_cast<int>(frames.size())) return unreachable;
    std::vector<field>& p = scratch;
    p.resize(bare.width());
    bare.project(v, p.data());
    forgetting.forget(bare, p.data(), frame, static_cast<int>(frames.size()) - 1);
    const long long i = known[frame]->find(p.data());
    return i < 0 ? 0 : frames[frame][static_cast<std::size_t>(i)];
}

}  // namespace evneb::routing
