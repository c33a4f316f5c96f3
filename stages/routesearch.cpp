#include "stages/routesearch.h"

#include "stages/routebounds.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace evneb::routing {

namespace {

// How a state of a frame was reached: its parent in the frame before and the keys.
struct step {
    std::uint32_t parent;
    std::uint8_t keys;
};

// A state and the name of the frame it starts, in the two fields after the state's own.
void stamp(field* v, std::size_t w, int name)
{
    v[w] = static_cast<field>(name & 0xffff);
    v[w + 1] = static_cast<field>(name >> 16);
}

}  // namespace

// The states of a frame are found in a table of their own, which becomes the
// next frame's; with a beam, those kept are copied into a table of their own.
// A search of every state that drops states met before keeps them all in one
// table, each frame's after the frame before's.
void search(const services::stagefile& file, patrolclock& clock, budget& b, const framebound& least, const plan& how,
            result& r)
{
    probe p(file, dangers::all, clock);
    keychoices choices(file, clock, b);
    const std::size_t w = p.width();
    const std::size_t keyw = w + 2;
    // States met before are worth keeping only when two frames of the search can have the same name.
    const bool sameagain = how.sameagain && (!how.lastframe || clock.repeatsby(how.lastframe + 1));
    const bool onetable = sameagain && !how.beam;
    std::unique_ptr<statetable> seen;  // every state kept so far, when states met before are dropped
    if (sameagain) seen = std::make_unique<statetable>(keyw, b);
    auto layer = std::make_unique<statetable>(keyw, b);
    std::vector<field> from(keyw), after(keyw);
    p.read(from.data());
    stamp(from.data(), w, clock.nameof(1));
    (onetable ? *seen : *layer).insert(from.data());
    if (sameagain && !onetable) seen->insert(from.data());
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
        std::size_t stepsheld = 0;
        long long winner = -1;
        for (std::uint32_t i = 0; i < count && winner < 0; ++i) {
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
                stamp(after.data(), w, name);
                if (!onetable && sameagain && seen->find(after.data()) >= 0) continue;
                if (into.insert(after.data()).second) {
                    steps.push_back({i, static_cast<std::uint8_t>(keys)});
                    memory.track(steps, stepsheld);
                }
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
        if (sameagain && !onetable && winner < 0)
            for (std::size_t i = 0; i < found; ++i) seen->insert((*reached)[i]);
        b.kept(found);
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

namespace {

// How near a state's hero is to being touched: the margin, in pixels, by
// which the nearest chaser, and the nearest patroller where it will stand
// next, is outside the hero's box; more is safer. Only the order the
// outlasting search tries a state's ways on in comes from it.
int margin(probe& p, const field* v, int frame)
{
    const int x = v[0], y = v[yfield];
    int nearest = 1000;
    auto near = [&](int ex, int ey) {
        nearest = std::min(nearest, std::max(std::abs(ex - x) - 24, std::abs(ey - y) - 14));
    };
    for (std::size_t c = 0; c < p.chasercount(); ++c) near(v[p.chaserat() + 2 * c], v[p.chaserat() + 2 * c + 1]);
    for (const auto& [px, py] : p.patrollers(frame + 2)) near(px, py);
    return std::min(nearest, 100);  // far enough is as good as farther
}

}  // namespace

// Depth-first from the start of play, one state and name at a time; each
// state's ways on are tried safest first. A state is on the line being
// searched (from the start to where the search stands), or done: then it is
// known how many frames the longest line from it lives, and which way on
// that line takes.
void outlast(const services::stagefile& file, patrolclock& clock, budget& b, int end, outlasting& r)
{
    probe p(file, dangers::all, clock);
    keychoices choices(file, clock, b);
    const std::size_t w = p.width();
    const std::size_t keyw = w + 2;
    statetable nodes(keyw, b);
    holdings memory(b);
    constexpr std::int32_t unseen = -1, online = -2;
    std::vector<std::int32_t> lives;  // unseen, online, or done: the frames its longest line lives
    std::vector<std::uint32_t> next;  // done: the state its longest line goes on to
    std::vector<std::uint8_t> nextkeys;
    std::size_t livesheld = 0, nextheld = 0, keysheld = 0;

    struct level {
        std::uint32_t node = 0;
        int count = 0, at = 0;  // ways on, and how many have been taken
        std::uint32_t child[keycombinations] = {};
        std::uint8_t keys[keycombinations] = {};
        int best = 0;  // the most frames a line from here lives, of the ways tried
        std::uint32_t bestchild = 0;
        std::uint8_t bestkeys = 0;
    };
    std::vector<level> line;
    std::vector<field> from(keyw), after(keyw);

    auto known = [&](std::uint32_t node) {
        if (node < lives.size()) return;
        lives.push_back(unseen);
        next.push_back(0);
        nextkeys.push_back(0);
        memory.track(lives, livesheld);
        memory.track(next, nextheld);
        memory.track(nextkeys, keysheld);
    };
    // The keys of the line so far, each level's way on, then `last`.
    auto script = [&](int last) {
        r.script.clear();
        for (const level& l : line) r.script.push_back(scriptline(l.keys[l.at - 1]));
        if (last >= 0) r.script.push_back(scriptline(last));
    };
    auto won = [&](const char* how) {
        r.won = true;
        r.how = how;
        b.won(end);
    };
    // Tries the ways on from `node` after `depth` frames; true when one of
    // them wins at once: it lives through the last frame, or falls for ever.
    auto expand = [&](std::uint32_t node, int depth) {
        level l;
        l.node = node;
        std::copy(nodes[node], nodes[node] + keyw, from.begin());
        std::vector<std::pair<int, int>> order;  // margin, way
        for (int keys : choices.from(from.data())) {
            const ending e = p.play(from.data(), depth + 1, keys, after.data());
            b.played();
            if (e == ending::death) continue;
            if (e == ending::completion || p.safe(after.data())) {
                script(keys);
                if (e != ending::completion) {
                    won("fall");
                    while (static_cast<int>(r.script.size()) < end) r.script.push_back(scriptline(0));
                } else {
                    won("through");
                }
                return true;
            }
            stamp(after.data(), w, clock.nameof(depth + 2));
            const std::uint32_t child = nodes.insert(after.data()).first;
            known(child);
            l.child[l.count] = child;
            l.keys[l.count] = static_cast<std::uint8_t>(keys);
            order.emplace_back(-margin(p, after.data(), depth + 1), l.count);
            ++l.count;
        }
        // The safest first; among the equally safe, fewer keys first.
        std::stable_sort(order.begin(), order.end());
        level sorted = l;
        for (std::size_t i = 0; i < order.size(); ++i) {
            sorted.child[i] = l.child[order[i].second];
            sorted.keys[i] = l.keys[order[i].second];
        }
        lives[node] = online;
        line.push_back(sorted);
        b.atframe(depth);
        r.longest = std::max(r.longest, depth);
        return false;
    };

    p.read(from.data());
    stamp(from.data(), w, clock.nameof(1));
    known(nodes.insert(from.data()).first);
    if (expand(0, 0)) return;
    while (!line.empty()) {
        level& top = line.back();
        const int depth = static_cast<int>(line.size()) - 1;
        if (top.at == top.count) {
            // Every way on from here is known: so is the longest line from here.
            lives[top.node] = top.best;
            next[top.node] = top.bestchild;
            nextkeys[top.node] = top.bestkeys;
            const int lived = top.best;
            const std::uint32_t done = top.node;
            line.pop_back();
            b.kept(1);
            if (line.empty()) {
                r.longest = lived;
                return;
            }
            level& parent = line.back();
            if (1 + lived > parent.best) {
                parent.best = 1 + lived;
                parent.bestchild = done;
                parent.bestkeys = parent.keys[parent.at - 1];
            }
            continue;
        }
        const std::uint32_t child = top.child[top.at];
        const int keys = top.keys[top.at];
        ++top.at;
        if (lives[child] == online) {
            // Back to a state on the line: from there round to here and back, for ever.
            std::size_t at = 0;
            while (line[at].node != child) ++at;
            script(-1);
            const std::vector<std::string> loop(r.script.begin() + static_cast<long>(at), r.script.end());
            r.cycle = static_cast<int>(loop.size());
            for (std::size_t i = 0; static_cast<int>(r.script.size()) < end; ++i)
                r.script.push_back(loop[i % loop.size()]);
            r.script.resize(static_cast<std::size_t>(end));
            won("cycle");
            return;
        }
        if (lives[child] >= 0) {
            if (depth + 1 + lives[child] >= end) {
                // A line known from an earlier visit lives to the end from here.
                script(-1);
                for (std::uint32_t at = child; static_cast<int>(r.script.size()) < end; at = next[at])
                    r.script.push_back(scriptline(nextkeys[at]));
                won("through");
                return;
            }
            if (1 + lives[child] > top.best) {
                top.best = 1 + lives[child];
                top.bestchild = child;
                top.bestkeys = static_cast<std::uint8_t>(keys);
            }
            continue;
        }
        if (expand(child, depth + 1)) return;
    }
}

}  // namespace evneb::routing
