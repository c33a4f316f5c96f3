// The stage runner and the four stages, played headless on key scripts.
#include "stages/stages.h"
#include "tests/support.h"
#include "tools/scripted.h"

#include <algorithm>
#include <string>
#include <vector>

namespace evneb {
namespace {

using stagetest = headlessgame;

std::vector<std::string> idle(int frames) { return std::vector<std::string>(frames, ""); }

std::vector<std::string> repeat(const std::string& line, int frames) { return std::vector<std::string>(frames, line); }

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

void newcampaign(int level)
{
    hero::life = 5;
    hero::level = level;
    hero::timebonus = 2000;
}

TEST_F(stagetest, eachstagestartswiththeheroonitsfirstfloor)
{
    struct start {
        int stage;
        int x, y0, y1;  // start, and the height at the end of frame 1
    };
    const start starts[] = {{1, 10, 350, 370}, {2, 20, 45, 45}, {3, 30, 390, 400}, {4, 230, 170, 200}};
    for (const start& s : starts) {
        newcampaign(s.stage);
        std::vector<snapshot> run = playscript(s.stage, idle(3));
        ASSERT_EQ(run.size(), 4u) << s.stage;
        EXPECT_EQ(run[0].player.y, s.y0) << s.stage;
        EXPECT_EQ(run[1].player.y, s.y1) << s.stage;
        EXPECT_EQ(run[3].player.x, s.x) << s.stage;
        EXPECT_EQ(run[3].player.jump, 0) << s.stage;  // standing
        EXPECT_EQ(run[3].end, ending::none) << s.stage;
    }
    // Stage 1 needs a second frame to land: 350, 370, then F1's 400.
    newcampaign(1);
    EXPECT_EQ(playscript(1, idle(2)).back().player.y, 400);
}

TEST_F(stagetest, warehousepatrollerswalkinfromtheright)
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

TEST_F(stagetest, ashieldedherosurvivesapatrollerpassingthroughit)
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

TEST_F(stagetest, lowercavehazardsblinkontheirscheduleswhentheheroneverreachesthem)
{
    newcampaign(3);
    std::vector<snapshot> run = playscript(3, idle(80));
    ASSERT_EQ(run.size(), 81u);
    std::vector<int> beams = spans({{0, 14}, {30, 44}, {59, 73}});
    std::vector<int> spikes = spans({{0, 9}, {25, 39}, {54, 68}});
    for (std::size_t l = 0; l < 3; ++l) EXPECT_EQ(framesdrawn(run, true, l), beams) << "L" << l + 1;
    for (std::size_t s = 0; s < 2; ++s) EXPECT_EQ(framesdrawn(run, false, s), spikes) << "S" << s + 1;
}

TEST_F(stagetest, safespikesblinkontheirschedulewhiletheherolives)
{
    newcampaign(4);
    std::vector<snapshot> run = playscript(4, idle(80));
    std::vector<int> expected = spans({{0, 14}, {30, 44}, {59, 73}});
    int last = run.back().frame;
    expected.erase(std::remove_if(expected.begin(), expected.end(), [last](int f) { return f > last; }),
                   expected.end());
    for (std::size_t s = 0; s < 2; ++s) EXPECT_EQ(framesdrawn(run, false, s), expected) << "S" << s + 1;
    EXPECT_GE(last, 29);  // alive through the first hidden stretch at least
    EXPECT_FALSE(run[0].drawn.shield);
    EXPECT_EQ(run[0].player.moved, 1);  // vulnerable from the first frame
}

TEST_F(stagetest, abeamisdrawnwhenthecomposerseesitonandonlythen)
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
        s.background = "data/cave.bmp";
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
        s.pictures = {{&h.pic, "data/ev.bmp"}, {&f.pic, "data/cavefloor.bmp"}, {&p.pic, "data/enemy1.bmp"},
                      {&k.pic, "data/key.bmp"}, {&x.pic, "data/exit.bmp"}};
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
TEST_F(stagetest, hazardsattheedgesoftheironperiod)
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
        headless::reset();
        newcampaign(1);
        lab t;
        t.beamthroughhero(e.phase);
        t.chain({&t.l});
        shot seen;
        std::vector<snapshot> run =
            playscript(t.s, {"LR"}, [&](const snapshot& s) { if (s.frame == 1) seen = takeshot(); });
        ASSERT_EQ(run.size(), 2u) << e.phase;
        EXPECT_EQ(run[1].drawn.beams[0], e.drawn) << e.phase;
        EXPECT_EQ(run[1].end, e.end) << e.phase;
        EXPECT_EQ(seen.pixel(255, 150) == blue(), e.drawn) << e.phase;
    }
}

TEST_F(stagetest, ahitwhiletheheroisshieldedstopsthechainandkillsnobody)
{
    struct run {
        bool patrolleronhero;
        std::string keys;
        int phaseafter;  // the laser's phase after frame 1, from 0
        ending end;
    };
    const run runs[] = {
        {true, "", 3, ending::none},      // the patroller's hit hides the laser test: two advances only
        {false, "", 4, ending::none},     // the laser test runs and advances the cycle once more
        {true, "LR", 3, ending::death},   // once moved, the same hit kills
    };
    for (const run& r : runs) {
        headless::reset();
        newcampaign(1);
        lab t;
        t.beamthroughhero(0);
        if (r.patrolleronhero) t.patrolleronhero();
        t.s.enemies = {};
        t.chain({&t.p, &t.l});
        std::vector<snapshot> trace = playscript(t.s, {r.keys});
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[1].lasers[0], r.phaseafter) << r.patrolleronhero << r.keys;
        EXPECT_EQ(trace[1].end, r.end) << r.patrolleronhero << r.keys;
    }
}

TEST_F(stagetest, deathwinsovertheexitandcompletionoveresc)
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
        headless::reset();
        newcampaign(1);
        hero::life = 3;
        lab t;
        t.h.keypicked = true;
        t.x.setloc(200, 250);  // the hero stands in the doorway
        if (r.patrolleronhero) t.patrolleronhero();
        t.chain({&t.p});
        std::vector<snapshot> trace = playscript(t.s, {r.keys, r.keys});
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[1].end, r.end);
        EXPECT_EQ(hero::level, r.level);
        EXPECT_EQ(hero::life, r.life);
        // No frame end for the last frame, and no pause: intro, frame, the card's 2 s.
        EXPECT_EQ(hero::timebonus, 2000);
        EXPECT_EQ(headless::rests(), (std::vector<int>{500, 60, 2000}));
    }
}

TEST_F(stagetest, thedeathframeshowsthelivesfrombeforethedecrease)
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

TEST_F(stagetest, pausewithnresumesandwithyquits)
{
    struct run {
        int stage;
        std::vector<std::string> script;
        ending end;
        int life, level, timebonus;
        std::vector<int> rests;
    };
    const run runs[] = {
        // Esc in frame 2; two polls of the prompt, N in the second; play goes on.
        {2, {"", "E", "", "N", "", ""}, ending::none, 5, 2, 2000 - 4, {500, 60, 60, 500, 60, 60}},
        // Y quits; the quitting frame still counts.
        {2, {"", "E", "Y"}, ending::quit, 0, 0, 2000 - 2, {500, 60, 60, 500}},
        {1, {"E", "YN"}, ending::quit, 0, 0, 2000 - 1, {500, 60, 500, 2000}},
    };
    for (const run& r : runs) {
        headless::reset();
        newcampaign(r.stage);
        std::vector<snapshot> trace = playscript(r.stage, r.script);
        EXPECT_EQ(trace.back().end, r.end) << r.stage;
        EXPECT_EQ(hero::life, r.life) << r.stage;
        EXPECT_EQ(hero::level, r.level) << r.stage;
        EXPECT_EQ(hero::timebonus, r.timebonus) << r.stage;
        EXPECT_EQ(headless::rests(), r.rests) << r.stage;
    }
}

TEST_F(stagetest, thewarehouseholdsthepausepromptfortwosecondsafteraquit)
{
    newcampaign(1);
    shot seen;
    headless::at(3000, [&] { seen = takeshot(); });
    playscript(1, {"E", "Y"});
    EXPECT_TRUE(showstext(seen, 180, 220, "GAME PAUSED, QUIT? Y - yes, N - no ", true));
}

TEST_F(stagetest, thecountdownshows200twiceand0lastandcompletesafterit)
{
    newcampaign(4);
    lab t;
    t.s.number = 4;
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

TEST_F(stagetest, theintroshowsthecardsoverthefirstframeandwaitsforenter)
{
    struct intro {
        int stage;
        const char* lives;
    };
    for (intro i : {intro{1, "EV   LIVES LEFT: 5"}, {2, "EV   LIVES LEFT: 5"}, {3, "NEB   LIVES LEFT: 5"},
                    {4, "NEB   LIVES LEFT: 5"}}) {
        headless::reset();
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

TEST_F(stagetest, everypictureastageloadsisfreedatteardown)
{
    for (int n = 1; n <= 4; ++n) {
        newcampaign(n);
        playscript(n, {"", "E", "Y"});
        EXPECT_EQ(platform::livepictures(), 0) << n;
    }
}

}  // namespace
}  // namespace evneb
