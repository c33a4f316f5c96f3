// The stage runner and the four stages, played headless on key scripts.
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace evneb {
namespace {

using Stage = headlessgame;

// `frames` frame lines holding `keys` (L R U E, or none).
script repeat(const std::string& keys, int frames)
{
    return script(frames, "frame " + (keys.empty() ? std::string("-") : keys));
}

script idle(int frames) { return repeat("", frames); }

// Frames (0 for the intro) in which a hazard was drawn.
std::vector<int> framesdrawn(const std::vector<snapshot>& run, bool beam, std::size_t index)
{
    std::vector<int> frames;
    for (const snapshot& s : run)
        if ((beam ? s.drawn.beams : s.drawn.spikes).at(index)) frames.push_back(s.frame);
    return frames;
}

std::vector<int> span(int from, int to)
{
    std::vector<int> frames;
    for (int f = from; f <= to; ++f) frames.push_back(f);
    return frames;
}

std::vector<int> spans(std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<int> frames;
    for (auto [from, to] : ranges) {
        std::vector<int> part = span(from, to);
        frames.insert(frames.end(), part.begin(), part.end());
    }
    return frames;
}

void newcampaign(int level) { startcampaign(level); }

TEST_F(Stage, HeroStartsOnItsFirstFloor)
{
    struct start {
        int stage;
        int x, y0, y1;  // start, and the height at the end of frame 1
        bool shielded;  // the survival stage has no shield: the hero can die from the first frame
    };
    const start starts[] = {
        {1, 10, 350, 370, true}, {2, 20, 45, 45, true}, {3, 30, 390, 400, true}, {4, 230, 170, 200, false}};
    for (const start& s : starts) {
        newcampaign(s.stage);
        std::vector<snapshot> run = playscript(s.stage, idle(3));
        ASSERT_EQ(run.size(), 4u) << s.stage;
        EXPECT_EQ(run[0].player.y, s.y0) << s.stage;
        EXPECT_EQ(run[1].player.y, s.y1) << s.stage;
        EXPECT_EQ(run[3].player.x, s.x) << s.stage;
        EXPECT_EQ(run[3].player.jump, 0) << s.stage;  // standing
        EXPECT_EQ(run[3].end, ending::none) << s.stage;
        EXPECT_EQ(run[0].drawn.shield, s.shielded) << s.stage;
        EXPECT_EQ(run[0].player.moved, s.shielded ? 0 : 1) << s.stage;
    }
    // Stage 1 needs a second frame to land: 350, 370, then F1's 400.
    newcampaign(1);
    EXPECT_EQ(playscript(1, idle(2)).back().player.y, 400);
}

TEST_F(Stage, WarehousePatrollersWalkInFromTheRight)
{
    newcampaign(1);
    std::vector<snapshot> run = playscript(1, idle(20));
    // P2 (second) first shows at 630 in frame 17, P4 (fourth) at 620 in frame 9.
    EXPECT_EQ(run[16].enemies[1].first, 640);
    EXPECT_EQ(run[17].enemies[1].first, 630);
    EXPECT_EQ(run[8].enemies[3].first, 640);
    EXPECT_EQ(run[9].enemies[3].first, 620);
    EXPECT_EQ(run[0].enemies[0], std::make_pair(550, 400));  // P1 keeps the default place
}

TEST_F(Stage, ShieldedHeroSurvivesAPatroller)
{
    newcampaign(1);
    std::vector<snapshot> run = playscript(1, idle(60));
    ASSERT_EQ(run.size(), 61u);
    bool passed = false;
    for (const snapshot& s : run) {
        EXPECT_EQ(s.end, ending::none);
        EXPECT_TRUE(s.drawn.shield);
        passed = passed || std::abs(s.enemies[0].first - s.player.x) <= 24;
    }
    EXPECT_TRUE(passed);
    EXPECT_EQ(hero::life, 5);
    EXPECT_EQ(run.back().timebonus, 2000 - 60);
}

// Every laser and fading spike of the four stages, in creation order, while
// the hero stands at its start and never comes near one: each advances once
// in the update step and once in the composer's query per frame, and once in
// the intro. In the survival stage the idle hero dies in time; the schedule
// holds up to its death.
TEST_F(Stage, HazardsBlinkOnTheirSchedule)
{
    using spanlist = std::initializer_list<std::pair<int, int>>;
    struct schedule {
        int stage;
        std::vector<std::vector<int>> beams, spikes;  // drawn frames of each, in creation order
        int alivethrough;                             // the hero lives at least this many frames
    };
    const std::vector<int> lit35 = spans(spanlist{{0, 12}, {27, 41}, {57, 71}});           // phase 35 at set-up
    const std::vector<int> lit15 = spans(spanlist{{8, 22}, {37, 51}, {67, 80}});           // phase 15
    const std::vector<int> lit0 = spans(spanlist{{15, 29}, {45, 59}, {74, 80}});           // phase 0
    const std::vector<int> lit50 = spans(spanlist{{0, 4}, {20, 34}, {49, 63}, {79, 80}});  // phase 50
    const std::vector<int> lit30 = spans(spanlist{{0, 14}, {30, 44}, {59, 73}});           // phase 30
    const std::vector<int> lit40 = spans(spanlist{{0, 9}, {25, 39}, {54, 68}});            // phase 40
    const schedule schedules[] = {
        {1, {lit35, lit15, lit35}, {}, 80},
        {2, {lit0, lit0, lit0, lit50, lit50}, {}, 80},
        {3, {lit30, lit30, lit30}, {lit40, lit40}, 80},
        {4, {}, {lit30, lit30}, 29},
    };
    for (const schedule& want : schedules) {
        newcampaign(want.stage);
        std::vector<snapshot> run = playscript(want.stage, idle(80));
        const int last = run.back().frame;
        EXPECT_GE(last, want.alivethrough) << "stage " << want.stage;
        auto upto = [last](std::vector<int> frames) {
            auto after = std::remove_if(frames.begin(), frames.end(), [last](int f) { return f > last; });
            frames.erase(after, frames.end());
            return frames;
        };
        ASSERT_EQ(run[0].drawn.beams.size(), want.beams.size()) << "stage " << want.stage;
        ASSERT_EQ(run[0].drawn.spikes.size(), want.spikes.size()) << "stage " << want.stage;
        for (std::size_t l = 0; l < want.beams.size(); ++l)
            EXPECT_EQ(framesdrawn(run, true, l), upto(want.beams[l])) << "stage " << want.stage << " L" << l + 1;
        for (std::size_t f = 0; f < want.spikes.size(); ++f)
            EXPECT_EQ(framesdrawn(run, false, f), upto(want.spikes[f])) << "stage " << want.stage << " S" << f + 1;
    }
}

// Every object of each stage that can kill, found through the stage's own
// creation lists (the fixed spikes, which no list names, by their places),
// and the bottom edge. One frame is played with nothing moving but the
// hero's 20-pixel fall, every other object far away, and the hero, once
// moved, on the object while it is lit, or just out of its reach.
TEST_F(Stage, LethalObjectKillsOnlyOnContact)
{
    struct lethalobjects {
        int stage;
        std::size_t enemies, lasers, spikes;
        std::vector<std::pair<int, int>> fixedspikes;
    };
    const lethalobjects stages[] = {
        {1, 4, 3, 0, {}},
        {2, 5, 5, 0, {{355, 200}, {150, 200}}},
        {3, 8, 3, 2, {}},
        {4, 7, 0, 2, {}},
    };
    enum class kind { enemy, laser, spike, fixedspike, bottom };
    struct target {
        kind what;
        std::size_t index;  // in its creation list, or in the fixed spikes
    };
    const char* const names[] = {"enemy", "laser", "fading spike", "fixed spike", "bottom edge"};
    const int far = -5000;
    const int hx = 300, hy = 300;  // where the hero is when the contact tests run
    for (const lethalobjects& l : stages) {
        std::vector<target> targets{{kind::bottom, 0}};
        for (std::size_t i = 0; i < l.enemies; ++i) targets.push_back({kind::enemy, i});
        for (std::size_t i = 0; i < l.lasers; ++i) targets.push_back({kind::laser, i});
        for (std::size_t i = 0; i < l.spikes; ++i) targets.push_back({kind::spike, i});
        for (std::size_t i = 0; i < l.fixedspikes.size(); ++i) targets.push_back({kind::fixedspike, i});
        for (const target& t : targets)
            for (bool beside : {false, true}) {
                newcampaign(l.stage);
                stage s = makestage(l.stage);
                ASSERT_EQ(s.enemyorder.size(), l.enemies) << "stage " << l.stage;
                ASSERT_EQ(s.lasers.size(), l.lasers) << "stage " << l.stage;
                ASSERT_EQ(s.spikes.size(), l.spikes) << "stage " << l.stage;
                s.enemies.clear();
                s.holdlist.clear();
                s.holdchain.clear();
                for (figure* e : s.enemyorder) e->setloc(far, far);
                for (laser* b : s.lasers) b->setloc(far, far, far, far, b->lasertype, b->phase);
                for (spike* f : s.spikes) f->setloc(far, far);
                const int off = beside ? 25 : 0;  // contact reaches 24 pixels from a box, 19 from a beam
                int x = hx, y = hy;
                switch (t.what) {
                case kind::enemy: s.enemyorder[t.index]->setloc(hx + off, hy); break;
                case kind::spike:
                    s.spikes[t.index]->setloc(hx + off, hy);
                    s.spikes[t.index]->setphase(40);  // lit through the whole frame
                    break;
                case kind::laser: {
                    laser& b = *s.lasers[t.index];
                    const int cx = hx + 55, cy = hy + 35;  // the hero's centre
                    if (b.lasertype == 1)
                        b.setloc(cx + off, cx + off, hy - 100, hy + 200, 1, 40);
                    else
                        b.setloc(hx - 100, hx + 200, cy + off, cy + off, 2, 40);
                    break;
                }
                case kind::fixedspike:
                    x = l.fixedspikes[t.index].first + off;
                    y = l.fixedspikes[t.index].second;
                    break;
                case kind::bottom: y = beside ? 480 : 481; break;
                }
                s.player->setloc(x, y - 20);
                s.player->moved = 1;
                const char* end = endingname(playframe(s, {}, backupstart, nullptr));
                ASSERT_EQ(s.player->y, y);
                EXPECT_STREQ(end ? end : "none", beside ? "none" : "death")
                    << "stage " << l.stage << ", " << names[static_cast<int>(t.what)] << " " << t.index + 1
                    << (beside ? ": the hero beside it dies" : ": the hero on it lives");
            }
    }
}

TEST_F(Stage, BeamIsDrawnOnlyWhenOn)
{
    newcampaign(3);
    std::vector<shot> shots;
    std::vector<snapshot> run = playscript(3, idle(16), [&](const snapshot& s) {
        if (s.frame == 14 || s.frame == 15) shots.push_back(takeshot());
    });
    ASSERT_EQ(shots.size(), 2u);
    // L1 runs down x 145 from y 300 to 440; between its emitters it is blue only while drawn.
    EXPECT_EQ(shots[0].pixel(145, 370), blue());
    EXPECT_NE(shots[1].pixel(145, 370), blue());
}

// A bare stage for one rule at a time: a hero on a floor, and whatever the test adds.
struct lab {
    hero h;
    floor f;
    enemy1 p;
    laser l;
    keyy k;
    exitstg x;
    stage s;

    lab()
    {
        f.setblocknum(8);
        f.setloc(100, 300);
        h.setloc(200, 300);
        p.setloc(800, 100);  // far away unless a test brings it
        l.setloc(0, 0, 10, 10, 1, 0);
        k.setloc(600, 0);
        x.setloc(600, 0);
        s.number = 1;
        s.background = "cave";
        s.stagecard = "stg1";
        s.levelcard = "lvl1";
        s.player = &h;
        s.key = &k;
        s.exit = &x;
        s.holdchain = {&f};
        s.hazards = {&l};
        s.compose = [this](composition& c, int distance) {
            c.tiles(f);
            c.sprite(h);
            c.shield(h);
            c.sprite(p);
            c.beam(l);
            c.emitters(l);
            c.lives("EV");
            if (s.survival) c.distance(distance);
        };
        s.pictures = {"ev", "cavefloor", "enemy1", "key", "exit"};
        h.pic = 0;
        f.pic = 1;
        p.pic = 2;
        k.pic = 3;
        x.pic = 4;
        s.lasers = {&l};
        s.enemyorder = {&p};
    }
    void chain(std::vector<lethaltest> tests) { s.lethal = std::move(tests); }
    // A vertical beam through the hero's centre, starting at `phase`.
    void beamthroughhero(int phase) { l.setloc(255, 255, 100, 500, 1, phase); }
    void patrolleronhero() { p.setloc(200, 300); }
};

// The composer's query and the contact test's are different calls: a beam
// can kill in a frame that does not show it, and be harmless in one that does.
TEST_F(Stage, HazardsAtTheEdgesOfTheirOnPeriod)
{
    struct edge {
        int phase;  // the intro, the update and the composer bring it to phase + 3
        bool drawn;
        ending end;
    };
    const edge edges[] = {
        {27, false, ending::death},  // composer sees 30 (off), the contact test 31 (on)
        {57, true, ending::none},    // composer sees 60 (on, back to 1), the contact test 2 (off)
        {28, true, ending::death},
        {26, false, ending::none},
    };
    for (const edge& e : edges) {
        evneb::resetheadless();
        newcampaign(1);
        lab t;
        t.beamthroughhero(e.phase);
        t.chain({&t.l});
        shot seen;
        std::vector<snapshot> run = playscript(t.s, {"frame LR"}, [&](const snapshot& s) {
            if (s.frame == 1) seen = takeshot();
        });
        ASSERT_EQ(run.size(), 2u) << e.phase;
        EXPECT_EQ(run[1].drawn.beams[0], e.drawn) << e.phase;
        EXPECT_EQ(run[1].end, e.end) << e.phase;
        EXPECT_EQ(seen.pixel(255, 150) == blue(), e.drawn) << e.phase;
    }
}

TEST_F(Stage, ShieldedHitStopsTheChainAndKillsNobody)
{
    struct run {
        bool patrolleronhero;
        std::string keys;
        int phaseafter;  // the laser's phase after frame 1, from 0
        ending end;
    };
    // clang-format off
    const run runs[] = {
        {true, "", 3, ending::none},      // the patroller's hit hides the laser test: two advances only
        {false, "", 4, ending::none},     // the laser test runs and advances the cycle once more
        {true, "LR", 3, ending::death},   // once moved, the same hit kills
    };
    // clang-format on
    for (const run& r : runs) {
        evneb::resetheadless();
        newcampaign(1);
        lab t;
        t.beamthroughhero(0);
        if (r.patrolleronhero) t.patrolleronhero();
        t.s.enemies = {};
        t.chain({&t.p, &t.l});
        std::vector<snapshot> trace = playscript(t.s, repeat(r.keys, 1));
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[1].lasers[0], r.phaseafter) << r.patrolleronhero << r.keys;
        EXPECT_EQ(trace[1].end, r.end) << r.patrolleronhero << r.keys;
    }
}

TEST_F(Stage, DeathBeatsTheExitAndCompletionBeatsEsc)
{
    struct run {
        bool patrolleronhero;
        std::string keys;
        ending end;
        int level, life;
    };
    const run runs[] = {
        {true, "LR", ending::death, 1, 2},
        {false, "LRE", ending::completion, 2, 5},
    };
    for (const run& r : runs) {
        evneb::resetheadless();
        newcampaign(1);
        hero::life = 3;
        lab t;
        t.h.keypicked = true;
        t.x.setloc(200, 250);  // the hero stands in the doorway
        if (r.patrolleronhero) t.patrolleronhero();
        t.chain({&t.p});
        std::vector<snapshot> trace = playscript(t.s, repeat(r.keys, 2));
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[1].end, r.end);
        EXPECT_EQ(hero::level, r.level);
        EXPECT_EQ(hero::life, r.life);
        // No frame end for the last frame, and no pause: intro, frame, the card's 2 s.
        EXPECT_EQ(hero::timebonus, 2000);
        EXPECT_EQ(headless::rests(), (std::vector<int>{500, 60, 2000}));
    }
}

TEST_F(Stage, DeathFrameShowsTheLivesBefore)
{
    newcampaign(1);
    hero::life = 3;
    shot seen;
    std::vector<snapshot> run = playscript(1, repeat("R", 40), [&](const snapshot& s) {
        if (s.end == ending::death) seen = takeshot();
    });
    ASSERT_EQ(run.back().end, ending::death);
    EXPECT_EQ(hero::life, 2);
    EXPECT_TRUE(showstext(seen, 5, 465, "EV   LIVES LEFT: 3", true));
    EXPECT_TRUE(showspicture(seen, "data/aaa.bmp", 180, 200));
}

TEST_F(Stage, PauseResumesOnNAndQuitsOnY)
{
    struct run {
        int stage;
        script lines;
        ending end;
        int life, level, timebonus;
        std::vector<int> rests;
    };
    const run runs[] = {
        // Esc in frame 2, N at the prompt; play goes on.
        {2,
         {"frame -", "frame E", "pause N +0", "frame -", "frame -"},
         ending::none,
         5,
         2,
         2000 - 4,
         {500, 60, 60, 500, 60, 60}},
        // Y quits; the quitting frame still counts.
        {2, {"frame -", "frame E", "pause Y +0"}, ending::quit, 0, 0, 2000 - 2, {500, 60, 60, 500}},
        {1, {"frame E", "pause YN +0"}, ending::quit, 0, 0, 2000 - 1, {500, 60, 500, 2000}},
    };
    for (const run& r : runs) {
        evneb::resetheadless();
        newcampaign(r.stage);
        std::vector<snapshot> trace = playscript(r.stage, r.lines);
        EXPECT_EQ(trace.back().end, r.end) << r.stage;
        EXPECT_EQ(hero::life, r.life) << r.stage;
        EXPECT_EQ(hero::level, r.level) << r.stage;
        EXPECT_EQ(hero::timebonus, r.timebonus) << r.stage;
        EXPECT_EQ(headless::rests(), r.rests) << r.stage;
    }
}

TEST_F(Stage, WarehouseHoldsThePromptTwoSecondsAfterAQuit)
{
    newcampaign(1);
    shot seen;
    headless::at(3000, [&] { seen = takeshot(); });
    playscript(1, {"frame E", "pause Y +0"});
    EXPECT_TRUE(showstext(seen, 180, 220, "GAME PAUSED, QUIT? Y - yes, N - no ", true));
}

TEST_F(Stage, CountdownShows200TwiceAnd0Last)
{
    newcampaign(4);
    lab t;
    t.s.number = 4;
    t.s.stagecard = "stg4";
    t.s.levelcard = "lvl4";
    t.s.survival = true;
    t.s.key = nullptr;
    t.s.exit = nullptr;
    t.s.introline = "Survive until backup comes!!!";
    std::vector<shot> shots(202);
    std::vector<snapshot> run = playscript(t.s, idle(250), [&](const snapshot& s) {
        if (s.frame <= 201) shots[s.frame] = takeshot();
    });
    ASSERT_EQ(run.size(), 202u);
    struct shown {
        int frame, distance;
    };
    for (shown s : {shown{0, 200}, {1, 200}, {2, 199}, {200, 1}, {201, 0}}) {
        EXPECT_EQ(run[s.frame].distance, s.distance) << s.frame;
        std::string line = "BACKUP DISTANCE: " + std::to_string(s.distance);
        EXPECT_TRUE(showstext(shots[s.frame], 190, 465, line, true)) << s.frame;
    }
    EXPECT_EQ(run[200].end, ending::none);
    EXPECT_EQ(run[201].end, ending::completion);
    EXPECT_EQ(hero::level, 5);
    EXPECT_EQ(hero::timebonus, 2000 - 200);
}

TEST_F(Stage, IntroShowsItsCardsAndWaitsForEnter)
{
    struct intro {
        int stage;
        const char* lives;
    };
    for (intro i : {intro{1, "EV   LIVES LEFT: 5"},
                    {2, "EV   LIVES LEFT: 5"},
                    {3, "NEB   LIVES LEFT: 5"},
                    {4, "NEB   LIVES LEFT: 5"}}) {
        evneb::resetheadless();
        newcampaign(i.stage);
        shot seen;
        headless::at(400, [&] { seen = takeshot(); });
        playscript(i.stage, {});
        std::string n = std::to_string(i.stage);
        EXPECT_TRUE(showspicture(seen, ("data/stg" + n + ".bmp").c_str(), 220, 230)) << i.stage;
        EXPECT_TRUE(showspicture(seen, ("data/lvl" + n + ".bmp").c_str(), 220, 190)) << i.stage;
        EXPECT_TRUE(showspicture(seen, "data/press.bmp", 220, 270)) << i.stage;
        EXPECT_TRUE(showstext(seen, 5, 465, i.lives, true)) << i.stage;
        EXPECT_EQ(showstext(seen, 170, 360, "Survive until backup comes!!!", true), i.stage == 4);
        EXPECT_EQ(headless::rests().front(), 500);
    }
}

// A stage file that names no cards shows its own title in their place, on
// its intro and at its completion, in gold over the frame; the prompt card
// is the game's own as ever.
TEST_F(Stage, AStageWithoutCardsShowsItsTitleInTheirPlace)
{
    services::stagefile file = services::loadstagefile(campaignstagefile(1));
    file.title = "My Yard";
    file.stagecard = file.levelcard = "";
    newcampaign(1);
    stage s = buildstage(file);
    shot intro, done;
    headless::onrest([&](int ms) {
        if (ms == 500 && !intro) intro = takeshot();
        if (ms == 2000 && !done) done = takeshot();
    });
    playscript(s, routescript(1));
    headless::onrest({});
    ASSERT_TRUE(intro && done);
    const int gold = makecol(255, 200, 60);
    // The gold in the rows of the title: how much, and centred (as far from
    // the left edge as from the right, give or take a pixel); -1 when not.
    auto goldbetween = [&](const shot& seen, int top, int bottom) {
        int count = 0, left = platform::gamewidth, right = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < platform::gamewidth; ++x)
                if (seen.pixel(x, y) == gold) {
                    ++count;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::abs(left - (platform::gamewidth - 1 - right)) <= 2 ? count : -1;
    };
    // "My Yard" at twice the font's size: 16 pixels high, its middle at 200;
    // none of it above or below.
    EXPECT_GT(goldbetween(intro, 192, 208), 200);
    EXPECT_EQ(goldbetween(intro, 180, 192), 0);
    EXPECT_EQ(goldbetween(intro, 208, 220), 0);
    EXPECT_GT(goldbetween(done, 192, 208), 200);
    EXPECT_FALSE(showspicture(intro, "data/stg1.bmp", 220, 230));
    EXPECT_FALSE(showspicture(intro, "data/lvl1.bmp", 220, 190));
    EXPECT_TRUE(showspicture(intro, "data/press.bmp", 220, 270));
    EXPECT_TRUE(showspicture(done, "data/com.bmp", 220, 230));
    EXPECT_EQ(services::livepictures(), 0);
}

TEST_F(Stage, EveryPictureIsFreedAtTeardown)
{
    for (int n = 1; n <= 4; ++n) {
        newcampaign(n);
        playscript(n, {"frame -", "frame E", "pause Y +0"});
        EXPECT_EQ(services::livepictures(), 0) << n;
    }
}

TEST_F(Stage, CloseButtonLeavesNoPictureLoaded)
{
    void (*const stages[])() = {stg1, stg2, stg3, stg4};
    struct moment {
        const char* where;
        long long enter, esc;  // when each key goes down for 60 ms (-1: never)
        long long close;
        int lastrest;  // the rest the close button cuts short: the intro's wait, a frame's, the prompt's
    };
    const moment moments[] = {
        {"at the intro", -1, -1, 1000, 500},
        {"in play", 500, -1, 1000, 60},
        {"at the pause prompt", 500, 700, 1200, 500},
    };
    for (int n = 1; n <= 4; ++n)
        for (const moment& m : moments) {
            SCOPED_TRACE("stage " + std::to_string(n) + ", " + m.where);
            evneb::resetheadless();
            newcampaign(n);
            if (m.enter >= 0) headless::press(KEY_ENTER, m.enter, m.enter + 60);
            if (m.esc >= 0) headless::press(KEY_ESC, m.esc, m.esc + 60);
            int loaded = 0;
            headless::at(m.close - 1, [&loaded] { loaded = services::livepictures(); });
            headless::closeat(m.close);
            bool closed = false;
            try {
                stages[n - 1]();
            } catch (const platform::closed&) {
                closed = true;
            }
            ASSERT_TRUE(closed) << "the stage ended before the close button";
            EXPECT_GT(loaded, 0) << "no picture was loaded while the stage ran";
            EXPECT_EQ(headless::rests().back(), m.lastrest);
            bool played = std::count(headless::rests().begin(), headless::rests().end(), 60) > 0;
            EXPECT_EQ(played, m.enter >= 0);
            // No sweep has run: what the stage loaded went with it.
            EXPECT_EQ(services::livepictures(), 0);
            services::freeallpictures();  // a leak shows in its own case only
        }
}

}  // namespace
}  // namespace evneb
