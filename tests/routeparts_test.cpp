// The route finder's parts (stages/routetable.h, stages/routestates.h,
// stages/routebounds.h, stages/routesearch.h), each on small stages of the
// test's own; what findroute() answers from them is in
// tests/routefinder_test.cpp.
#include "services/stagefiles.h"
#include "stages/routebounds.h"
#include "stages/routefinder.h"
#include "stages/routesearch.h"
#include "stages/routestates.h"
#include "stages/routetable.h"
#include "tests/support.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace evneb {
namespace {

using namespace routing;
using RouteParts = headlessgame;

// A stage won at the exit: the hero at the left end of a long floor, the
// exit above its left end, with the `rest` of the objects and the lists after them.
services::stagefile exitstage(const std::string& rest)
{
    return services::readstagefile(
        "evneb-stage 1\nnumber 1\ntitle parts\ncards stg1 lvl1\nbackground warehouse\nmusic none\nlives EV\n"
        "goal exit\nhero H 20 400 ev\nfloor F1 12 20 400 warehousefloor\nexit X 40 350 exit\n" +
            rest,
        "parts.stage");
}

// A countdown stage of `steps`: the hero standing on a floor, with the `rest`.
services::stagefile countdownstage(int steps, const std::string& rest)
{
    return services::readstagefile(
        "evneb-stage 1\nnumber 4\ntitle parts\ncards stg4 lvl4\nbackground safe\nmusic none\nlives NEB\n"
        "goal countdown " +
            std::to_string(steps) + "\nhero H 290 300 neb\nfloor F1 2 270 300 safefloor\n" + rest,
        "parts.stage");
}

TEST_F(RouteParts, TableFindsEveryStateItKeptWhereItKeptIt)
{
    budget b({}, nullptr);
    statetable t(3, b);
    std::vector<field> s(3);
    const field* firstone = nullptr;
    for (int i = 0; i < 5000; ++i) {
        s = {field(i), field(i % 7), field(-i)};
        const auto [at, fresh] = t.insert(s.data());
        EXPECT_TRUE(fresh);
        EXPECT_EQ(at, static_cast<std::uint32_t>(i));
        if (i == 0) firstone = t[0];
    }
    // The table grew many times over; the first state is where it was.
    EXPECT_EQ(t[0], firstone);
    EXPECT_EQ(t.size(), 5000u);
    s = {field(1234), field(1234 % 7), field(-1234)};
    EXPECT_EQ(t.find(s.data()), 1234);
    EXPECT_EQ(t.insert(s.data()), std::make_pair(std::uint32_t(1234), false));
    s = {field(1234), field(0), field(-1234)};
    EXPECT_EQ(t.find(s.data()), -1);
    EXPECT_EQ(t.size(), 5000u);
}

TEST_F(RouteParts, BudgetRefusesMemoryPastItsLimitAndCountsOnlyProcessorTime)
{
    routelimits limits;
    limits.megabytes = 40;  // 24 MB for the searches, 16 for the program
    budget b(limits, nullptr);
    b.holding(20 << 20);
    EXPECT_THROW(b.holding(8 << 20), searchended);
    b.holding(-(10 << 20));
    b.holding(8 << 20);
    EXPECT_EQ(b.held(), 18 << 20);
    // A search that waits spends no processor time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(b.seconds(), 0.2);
}

// Patroller P1 runs left at 10 a frame from x 550; it wraps from -40 to 640.
const char* const walker = "patroller P1 550 20 enemy1\nmove P1 left 0\n";

TEST_F(RouteParts, PatrolClockNamesEachFrameByWhereThePatrollersStand)
{
    const services::stagefile file = exitstage(std::string(walker) +
                                               "key K 300 400 key\nholdlist F1\nholdchain F1\nlethal P1 fall\n"
                                               "draw F1 K X H P1 lives\n");
    budget b({}, nullptr);
    patrolclock clock(file, b);
    // 68 places, 640 down to -30, so frame 69 starts where frame 1 did.
    EXPECT_EQ(clock.nameof(1), 0);
    EXPECT_EQ(clock.nameof(68), 67);
    EXPECT_EQ(clock.nameof(69), 0);
    EXPECT_EQ(clock.nameof(70 + 68 * 5), 1);
    EXPECT_EQ(clock.before(69), clock.before(1));
    EXPECT_EQ(clock.before(1)[0], std::make_pair(550, 20));
    EXPECT_FALSE(clock.repeatsby(68));
    EXPECT_TRUE(clock.repeatsby(69));
}

TEST_F(RouteParts, PatrollersTheChainDoesNotTestLeaveEveryFrameOneName)
{
    const services::stagefile file = exitstage(std::string(walker) +
                                               "key K 300 400 key\nholdlist F1\nholdchain F1\nlethal fall\n"
                                               "draw F1 K X H P1 lives\n");
    budget b({}, nullptr);
    patrolclock clock(file, b);
    EXPECT_EQ(clock.nameof(1), 0);
    EXPECT_EQ(clock.nameof(40), 0);
    EXPECT_TRUE(clock.repeatsby(2));
}

TEST_F(RouteParts, KeyChoicesTryOneCombinationForEachPlaceTheHeroCanReach)
{
    const services::stagefile file =
        exitstage("key K 300 400 key\nholdlist F1\nholdchain F1\nlethal fall\ndraw F1 K X H lives\n");
    budget b({}, nullptr);
    patrolclock clock(file, b);
    keychoices choices(file, clock, b);
    probe p(file, dangers::all, clock);
    std::vector<field> v(p.width());
    p.read(v.data());
    // Once the hero has moved, standing: none, Left, Right, Up, Left and Up,
    // Right and Up (Left with Right is none; with Up too it is Up).
    v[movedfield] = 1;
    v[jumpfield] = 0;
    EXPECT_EQ(choices.from(v.data()).count, 6);
    // In the air Up does nothing: none, Left, Right.
    v[jumpfield] = 1;
    EXPECT_EQ(choices.from(v.data()).count, 3);
    // Before the first move, Left with Right moves the hero nowhere but takes its shield.
    v[movedfield] = 0;
    EXPECT_EQ(choices.from(v.data()).count, 4);
}

TEST_F(RouteParts, CutDownStagesKeepOnlyTheirDangers)
{
    const services::stagefile file = exitstage(
        "patroller P1 600 200 enemy1\nchaser C1 600 100 enemy3\nlaser L1 320 200 320 400 vertical 0\n"
        "fadingspike S1 200 300 0 fadespike\nspike T1 500 400 spike\nkey K 300 400 key\n"
        "holdlist F1\nholdchain F1\nmove P1 left 0\nmove C1\nhazards L1 S1\nlethal C1 P1 L1 fall S1 T1 C1\n"
        "draw F1 K X H P1 C1 S1 T1 L1.beam L1.emitters lives\n");
    EXPECT_EQ(dangernames(file), (std::vector<std::string>{"C1", "P1", "L1", "fall", "S1", "T1"}));
    EXPECT_EQ(keptof(file, dangers::all), std::vector<bool>(6, true));
    EXPECT_EQ(keptof(file, dangers::nochasers), (std::vector<bool>{false, true, true, true, true, true}));
    EXPECT_EQ(keptof(file, dangers::patrollers), (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_EQ(keptof(file, dangers::still), (std::vector<bool>{false, false, false, true, false, true}));
    EXPECT_EQ(keptof(file, dangers::fall), (std::vector<bool>{false, false, false, true, false, false}));
    budget b({}, nullptr);
    patrolclock clock(file, b);
    // The hero's 7 fields, the chaser's place, the laser's and the fading spike's cycles.
    EXPECT_EQ(probe(file, dangers::all, clock).width(), herofields + 4);
    EXPECT_EQ(probe(file, dangers::nochasers, clock).width(), herofields + 2);
    EXPECT_EQ(probe(file, dangers::patrollers, clock).width(), herofields);
    // A cut-down state is the whole one's part.
    probe whole(file, dangers::all, clock), part(file, dangers::nochasers, clock);
    std::vector<field> v(whole.width()), cut(part.width());
    whole.read(v.data());
    part.project(v.data(), cut.data());
    EXPECT_EQ(std::vector<field>(cut.begin(), cut.begin() + herofields),
              std::vector<field>(v.begin(), v.begin() + herofields));
    EXPECT_EQ(cut[herofields], v[herofields + 2]);  // L1's cycle, after the chaser's place
}

TEST_F(RouteParts, AHeroFallenBelowEveryFloorKeyAndExitIsALostLine)
{
    // No fall in the chain: off the floor's end the hero falls for ever.
    const services::stagefile file = exitstage("key K 300 400 key\nholdlist F1\nholdchain F1\ndraw F1 K X H lives\n");
    budget b({}, nullptr);
    patrolclock clock(file, b);
    probe p(file, dangers::all, clock);
    std::vector<field> v(p.width()), after(p.width());
    p.read(v.data());
    // The floor holds the hero down to y 429 and the exit takes it down to
    // 419; 100 more is what a rise could still lift it by.
    v[jumpfield] = 1;
    v[yfield] = 500;  // 520 after the frame's fall: not yet past
    EXPECT_EQ(p.play(v.data(), 1, 0, after.data()), ending::none);
    v[yfield] = 520;  // 540: past, and its line ends
    EXPECT_EQ(p.play(v.data(), 1, 0, after.data()), ending::death);
}

// The fewest frames by a search with no bound and nothing dropped but what
// is equal in the same frame; 0 when none wins within `last`.
int plainfewest(const services::stagefile& file, int last)
{
    budget b({}, nullptr);
    patrolclock clock(file, b);
    result r;
    search(
        file, clock, b, [](int, const field*) { return 0; }, {0, 0, last, false}, r);
    return r.won ? r.frames : 0;
}

struct smallexit {
    const char* named;
    std::string rest;
};

// Each needs a little of what the search leaves out: the patroller's timing,
// a cycle asked by the hero's touch, a chaser.
const smallexit smallexits[] = {
    {"a patroller on the floor",
     "patroller P1 600 400 enemy1\nkey K 300 400 key\nholdlist F1\nholdchain F1\nmove P1 left 0\n"
     "lethal P1 fall\ndraw F1 K X H P1 lives\n"},
    {"a laser across the floor",
     "laser L1 240 300 240 480 vertical 0\nkey K 320 400 key\nholdlist F1\nholdchain F1\nhazards L1\n"
     "lethal L1 fall\ndraw F1 K X H L1.beam L1.emitters lives\n"},
    {"a fading spike by the key",
     "fadingspike S1 260 400 10 fadespike\nkey K 280 400 key\nholdlist F1\nholdchain F1\nlethal S1 fall\n"
     "draw F1 K X H S1 lives\n"},
    {"a chaser from the right",
     "chaser C1 560 300 enemy3\nkey K 200 400 key\nholdlist F1\nholdchain F1\nmove C1\nlethal C1 fall\n"
     "draw F1 K X H C1 lives\n"},
};

TEST_F(RouteParts, WhatTheSearchLeavesOutNeverHidesASoonerWin)
{
    for (const smallexit& c : smallexits) {
        SCOPED_TRACE(c.named);
        const services::stagefile file = exitstage(c.rest);
        const int fewest = plainfewest(file, 80);
        ASSERT_GT(fewest, 0);
        const routeanswer a = findroute(file);
        EXPECT_EQ(a.verdict, routeverdict::won) << a.proof;
        EXPECT_EQ(a.frames, fewest) << a.proof;
    }
}

TEST_F(RouteParts, BoundsNeverPromiseSoonerThanTheFewest)
{
    for (const smallexit& c : smallexits) {
        SCOPED_TRACE(c.named);
        const services::stagefile file = exitstage(c.rest);
        const int fewest = plainfewest(file, 80);
        budget b({}, nullptr);
        patrolclock clock(file, b);
        probe p(file, dangers::all, clock);
        std::vector<field> start(p.width());
        p.read(start.data());
        const anytimebound alone(file, clock, b, dangers::still);
        const timedbound patrollers(file, clock, b, keptof(file, dangers::patrollers), fewest, alone);
        const timedbound nochasers(file, clock, b, keptof(file, dangers::nochasers), fewest, alone);
        EXPECT_LE(alone(0, start.data()), fewest);
        EXPECT_LE(patrollers(0, start.data()), fewest);
        EXPECT_LE(nochasers(0, start.data()), fewest);
        EXPECT_GT(alone(0, start.data()), 0);
        // Pruned by all three and dropping states met before, the search
        // still wins in the fewest frames, and not one sooner.
        const framebound least = [&](int frame, const field* v) {
            return std::max({alone(frame, v), patrollers(frame, v), nochasers(frame, v)});
        };
        result pruned, sooner;
        search(file, clock, b, least, {0, fewest, fewest, true}, pruned);
        EXPECT_TRUE(pruned.won);
        EXPECT_EQ(pruned.frames, fewest);
        EXPECT_EQ(traceroute(file, pruned.script).places.size(), static_cast<std::size_t>(fewest) + 1);
        search(file, clock, b, least, {0, fewest - 1, fewest - 1, true}, sooner);
        EXPECT_FALSE(sooner.won);
    }
}

// What outlast() finds, and its line played through the stage runner.
struct lasted {
    outlasting o;
    routetrace trace;
};

lasted outlastof(const services::stagefile& file)
{
    lasted l;
    budget b({}, nullptr);
    patrolclock clock(file, b);
    outlast(file, clock, b, file.countdown + 1, l.o);
    if (l.o.won) l.trace = traceroute(file, l.o.script);
    return l;
}

TEST_F(RouteParts, ACountdownLineThatComesBackGoesRoundInStepWithEveryCycle)
{
    // Nothing reaches the hero where it stands; P1 comes round every 68
    // frames and L1's cycle, asked twice a frame, every 59.
    const lasted l = outlastof(
        countdownstage(9999, std::string(walker) +
                                 "laser L1 20 100 620 100 horizontal 0\nholdlist F1\nholdchain F1\n"
                                 "hazards L1\nlethal P1 L1 fall\ndraw F1 H P1 L1.beam L1.emitters lives distance\n"));
    ASSERT_TRUE(l.o.won);
    EXPECT_STREQ(l.o.how, "cycle");
    EXPECT_EQ(l.o.cycle, 68 * 59);
    EXPECT_EQ(l.o.script.size(), 10000u);
    EXPECT_EQ(l.trace.end, ending::completion);
    EXPECT_EQ(l.trace.places.size(), 10001u);
}

TEST_F(RouteParts, ACountdownLineFallingBelowEverythingLivesForEver)
{
    // Two chasers come down after the hero, who starts in the air beside
    // its floor; with no fall in the chain it falls for ever.
    const lasted l = outlastof(services::readstagefile(
        "evneb-stage 1\nnumber 4\ntitle plunge\ncards stg4 lvl4\nbackground safe\nmusic none\nlives NEB\n"
        "goal countdown 9999\nhero H 100 300 neb\nfloor F1 2 400 300 safefloor\nchaser C1 20 20 enemy3\n"
        "chaser C2 600 20 enemy3\nholdlist F1\nholdchain F1\nmove C1\nmove C2\nlethal C1 C2\n"
        "draw F1 H C1 C2 lives distance\n",
        "plunge.stage"));
    ASSERT_TRUE(l.o.won);
    EXPECT_STREQ(l.o.how, "fall");
    EXPECT_EQ(l.trace.end, ending::completion);
    EXPECT_EQ(l.trace.places.size(), 10001u);
    EXPECT_GT(l.trace.places.back().y, 100000);
}

TEST_F(RouteParts, ACountdownEveryLineDiesInKnowsTheLongestLife)
{
    // The floor is overhead: the hero falls from y 100, 20 a frame, and is
    // below the screen's edge (500) after frame 20.
    const services::stagefile file = services::readstagefile(
        "evneb-stage 1\nnumber 4\ntitle drop\ncards stg4 lvl4\nbackground safe\nmusic none\nlives NEB\n"
        "goal countdown 30\nhero H 290 100 neb\nfloor F1 2 400 0 safefloor\nholdlist F1\nholdchain F1\n"
        "lethal fall\ndraw F1 H lives distance\n",
        "drop.stage");
    const lasted l = outlastof(file);
    EXPECT_FALSE(l.o.won);
    EXPECT_EQ(l.o.longest, 19);
}

}  // namespace
}  // namespace evneb
