// Laser and spike cycles, and lethal contact.
#include "world/objects.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace evneb {

namespace {

using runs = std::vector<std::pair<bool, int>>;  // (on, calls in a row)

// A query also advances the object's phase, so the answers are folded into stretches as they come:
// off, off, on becomes {off, 2}, {on, 1}. The empty test must come first because back() needs an
// element. Passing the method as a pointer lets one helper serve both laserprog and prog, whose
// classes and names differ. The object is changed by the run, so a second run on it would start
// from a later phase.
template <class cycling>
runs runlengths(cycling& object, bool (cycling::*query)(), int calls)
{
    runs seen;
    for (int call = 0; call < calls; ++call) {
        bool on = (object.*query)();
        if (!seen.empty() && seen.back().first == on)
            ++seen.back().second;
        else
            seen.push_back({on, 1});
    }
    return seen;
}

constexpr bool on = true, off = false;

}  // namespace

// The answer depends on the phase before the call: 0 to 29 is off, 30 to 59 is on. Reaching 60
// puts the phase back to 1, not 0, so a full round takes 59 calls and later off stretches last 29.
// A start at 35 leaves 25 on calls, for phases 35 to 59.
TEST(HazardCycle, StretchesFromEveryStartingPhase)
{
    struct row {
        int phase;
        runs stretches;
    };
    const row rows[] = {
        {0, {{off, 30}, {on, 30}, {off, 29}, {on, 30}, {off, 29}}},
        {15, {{off, 15}, {on, 30}, {off, 29}, {on, 30}, {off, 29}}},
        {30, {{on, 30}, {off, 29}, {on, 30}, {off, 29}}},
        {35, {{on, 25}, {off, 29}, {on, 30}, {off, 29}}},
        {40, {{on, 20}, {off, 29}, {on, 30}, {off, 29}}},
        {50, {{on, 10}, {off, 29}, {on, 30}, {off, 29}}},
        {59, {{on, 1}, {off, 29}, {on, 30}, {off, 29}}},
    };
    for (const row& r : rows) {
        int calls = 0;
        for (const auto& stretch : r.stretches) calls += stretch.second;
        // One call more shows that the last stretch really ended.
        runs expected = r.stretches;
        // For phase 15 the stretches add up to 133 calls, so call 134 has to be on. If the last
        // off stretch ran longer, its count would be 30 and the lists would differ.
        expected.push_back({!expected.back().first, 1});

        // The laser takes its starting phase as the last argument of setloc, the spike through
        // setphase. No hero is needed because the cycles are queried directly.
        laser l;
        l.setloc(320, 320, 200, 400, 1, r.phase);
        EXPECT_EQ(runlengths(l, &laser::laserprog, calls + 1), expected) << "laser from " << r.phase;

        spike s;
        s.setloc(100, 100);
        s.setphase(r.phase);
        EXPECT_EQ(runlengths(s, &spike::prog, calls + 1), expected) << "spike from " << r.phase;
    }
}

// Phase 59 answers on, and the same call steps to 60 and restarts at 1. The next call finds phase
// 1, answers off and leaves 2.
TEST(HazardCycle, ReachingSixtyIsOnAndStartsOverAtOne)
{
    laser l;
    l.setloc(0, 0, 0, 0, 1, 59);
    EXPECT_TRUE(l.laserprog());
    EXPECT_EQ(l.phase, 1);
    EXPECT_FALSE(l.laserprog());
    EXPECT_EQ(l.phase, 2);

    spike s;
    s.setphase(59);
    EXPECT_TRUE(s.prog());
    EXPECT_EQ(s.phase, 1);
}

// The restart is tied to arriving at exactly 60. A start at 60 steps to 61 and beyond, so the
// hazard stays on and 200 calls leave the phase at 260.
TEST(HazardCycle, FromSixtyOnNeverResets)
{
    laser l;
    l.setloc(0, 0, 0, 0, 2, 60);
    spike s;
    s.setphase(60);
    for (int call = 1; call <= 200; ++call) {
        EXPECT_TRUE(l.laserprog()) << "call " << call;
        EXPECT_TRUE(s.prog()) << "call " << call;
    }
    EXPECT_EQ(l.phase, 260);
    EXPECT_EQ(s.phase, 260);
}

// Contact needs a distance below 25 in x and below 15 in y, both at once: (24, 14) kills, while
// (25, 0) and (24, 15) do not. The fixed spike is passed as a plain figure.
TEST(Contact, EnemyAndFixedSpikeBox)
{
    struct row {
        int dx, dy;  // hero minus the other
        bool hit;
    };
    // clang-format off
    const row rows[] = {
        {0, 0, true},   {24, 14, true},  {-24, -14, true}, {25, 0, false},
        {-25, 0, false}, {0, 15, false}, {0, -15, false},  {24, 15, false},
    };
    // clang-format on
    for (const row& r : rows) {
        hero h;
        h.setloc(200 + r.dx, 300 + r.dy);
        enemy1 patroller;
        patroller.setloc(200, 300);
        enemy3 chaser;
        chaser.setloc(200, 300);
        figure fixed;
        fixed.setloc(200, 300);
        EXPECT_EQ(killhero(h, patroller), r.hit) << "patroller at " << r.dx << ", " << r.dy;
        EXPECT_EQ(killhero(h, chaser), r.hit) << "chaser at " << r.dx << ", " << r.dy;
        EXPECT_EQ(killhero(h, fixed), r.hit) << "fixed spike at " << r.dx << ", " << r.dy;
    }
}

// This box is 25 both ways, limits excluded. Inside it the cycle decides, and asking it moves the
// phase on: at phase 59 the hero dies and the phase restarts at 1. Outside it the phase must stand
// still.
TEST(Contact, FadingSpikeAsksItsCycleOnlyWhenTouched)
{
    struct row {
        int dx, dy, phase;
        bool hit;
        int phaseafter;
    };
    // clang-format off
    const row rows[] = {
        {24, 24, 40, true, 41},   {-24, -24, 40, true, 41},
        {25, 0, 40, false, 40},   {-25, 0, 40, false, 40},  {0, 25, 40, false, 40}, {0, -25, 40, false, 40},
        {0, 0, 0, false, 1},      // in the box but off
        {0, 0, 30, true, 31},     {0, 0, 59, true, 1},
    };
    // clang-format on
    for (const row& r : rows) {
        hero h;
        h.setloc(200 + r.dx, 300 + r.dy);
        spike s;
        s.setloc(200, 300);
        s.setphase(r.phase);
        EXPECT_EQ(killhero(h, s), r.hit) << "at " << r.dx << ", " << r.dy << " phase " << r.phase;
        // The phase doubles as a call counter: 40 left at 40 means the cycle was not asked, and 41
        // means it was asked once.
        EXPECT_EQ(s.phase, r.phaseafter) << "at " << r.dx << ", " << r.dy << " phase " << r.phase;
    }
}

// Overloads are picked by the declared type of the argument, so the same object gets a different
// box when it is passed through a figure reference. The hero is 20 away in y, which is under 25
// but not under 15.
TEST(Contact, FadingSpikeUsesItsOwnBox)
{
    // 20 below: inside the fading spike's box, outside the fixed spike's.
    hero h;
    h.setloc(200, 320);
    spike s;
    s.setloc(200, 300);
    s.setphase(40);
    EXPECT_TRUE(killhero(h, s));
    figure& asfixed = s;
    EXPECT_FALSE(killhero(h, asfixed));
}

// The bands are offset from the beam, with limits excluded. A vertical beam kills for x between x1
// - 75 and x1 - 35 and y between y1 - 15 and y2 - 50, here 245 to 285 and 185 to 350. A horizontal
// one kills for x between x1 - 40 and x2 - 70 and y between y1 - 55 and y1 - 15, here 300 to 420
// and 225 to 265.
TEST(Contact, BeamBands)
{
    struct band {
        const char* beam;
        int x1, x2, y1, y2, type;
        // Where the hero is killed (the band's corners and its middle), and
        // where not (one pixel past each side).
        std::vector<std::pair<int, int>> hits, misses;
    };
    // Each beam is on at its next query.
    // clang-format off
    const band bands[] = {
        {"vertical at x 320 from y 200 to y 400", 320, 320, 200, 400, 1,
         {{246, 186}, {284, 349}, {246, 349}, {284, 186}, {265, 250}},
         {{245, 250}, {285, 250}, {265, 185}, {265, 350}}},
        {"horizontal at y 280 from x 340 to x 490", 340, 490, 280, 280, 2,
         {{301, 226}, {419, 264}, {301, 264}, {419, 226}, {350, 245}},
         {{300, 245}, {420, 245}, {350, 225}, {350, 265}}},
    };
    // clang-format on
    for (const band& b : bands)
        for (bool hit : {true, false})
            for (auto [x, y] : hit ? b.hits : b.misses) {
                // A new laser for each position keeps the phase at 40, since a hit advances it.
                laser l;
                l.setloc(b.x1, b.x2, b.y1, b.y2, b.type, 40);
                hero h;
                h.setloc(x, y);
                EXPECT_EQ(killhero(h, l), hit) << b.beam << ", hero at " << x << ", " << y;
                EXPECT_EQ(l.phase, hit ? 41 : 40) << b.beam << ", hero at " << x << ", " << y;
            }
}

// Types 1 and 2 are asked and answer off, so their phase moves on; 29 becomes 30 but still counts
// as off for that call. Types 0 and 3 match no beam shape, so their cycle is not asked and the
// phase stays at 40.
TEST(Contact, BeamOffOrOfNoKnownTypeIsHarmless)
{
    struct row {
        int type, x1, x2, y1, y2, phase;
        int herox, heroy;  // inside the band the beam's shape would have
        int phaseafter;
    };
    // clang-format off
    const row rows[] = {
        {1, 320, 320, 200, 400, 0, 265, 250, 1},
        {1, 320, 320, 200, 400, 29, 265, 250, 30},
        {2, 340, 490, 280, 280, 0, 350, 245, 1},
        {3, 320, 320, 200, 400, 40, 265, 250, 40},
        {3, 340, 490, 280, 280, 40, 350, 245, 40},
        {0, 340, 490, 280, 280, 40, 350, 245, 40},
    };
    // clang-format on
    for (const row& r : rows) {
        laser l;
        l.setloc(r.x1, r.x2, r.y1, r.y2, r.type, r.phase);
        hero h;
        h.setloc(r.herox, r.heroy);
        EXPECT_FALSE(killhero(h, l)) << "type " << r.type << " phase " << r.phase;
        EXPECT_EQ(l.phase, r.phaseafter) << "type " << r.type << " phase " << r.phase;
    }
}

// The limit is y above 480, so 480 itself survives. Being far above the screen does no harm.
TEST(Contact, FallingOffTheBottom)
{
    struct row {
        int y;
        bool gone;
    };
    const row rows[] = {{480, false}, {481, true}, {-300, false}, {700, true}};
    for (const row& r : rows) {
        hero h;
        h.setloc(100, r.y);
        EXPECT_EQ(killhero(h), r.gone) << "at y " << r.y;
    }
}

}  // namespace evneb
