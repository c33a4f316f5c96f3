// Whole campaigns from the main menu, headless on the virtual clock: the
// story screens, the four stages played by their winning routes (see
// routes_test.cpp), the score, the game-over picture and back to the menu.
#include "program.h"
#include "services/settings.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace evneb {
namespace {

using Campaign = headlessgame;

// Each story screen's picture, at (10, 10), and the first line of its
// dialogue, written at x 30.
struct storyscreen {
    const char* picture;
    int y;
    const char* text;
};
const storyscreen storyscreens[] = {
    {"data/beginning.bmp", 300, "PRESIDENT: All right, agents, I've got special task for you. Someone has"},
    {"data/atwarehouse.bmp", 310, "NEB: Ev, let's split up! I'll go through that forest and you'll"},
    {"data/incave.bmp", 310, "EV:  Neb, good to see you again. We're close. I feel it!"},
    {"data/ending.bmp", 310, "SOLDIER:  Good work, agents! We've regained the gold."},
};

// A player at the keyboard, acting at the game's rests: the title rests
// 3000 ms; every screen that waits for Enter (a story, a stage's intro, the
// score, the pause prompt) first rests 500 ms; every stage frame begins with
// rest(delay); the score screen ends with 300 ms, the game-over picture and
// the cards of a stage's end stay 2000 ms.
struct player {
    // Frame lines for the first attempt at a stage, instead of its route.
    std::map<int, script> firsttry;

    // What the player saw.
    std::vector<int> stories;                 // story screens, in the order shown
    std::vector<std::pair<int, int>> played;  // (stage, frames) of every attempt
    std::vector<std::string> timeline;        // "story N" and "stage N" (an attempt), in order
    shot score, gameover, last;

    // Called first at every rest, to look at the screen before the player acts.
    std::function<void(int ms)> watch;

    void rest(int ms)
    {
        if (watch) watch(ms);
        if (ms == 3000) {
            headless::hold(KEY_ENTER, true);  // Enter in the menu starts the campaign
        } else if (ms == 500) {
            shot now = takeshot();
            for (int n = 1; n <= 4; ++n) {
                const storyscreen& story = storyscreens[n - 1];
                if (showstext(now, 30, story.y, story.text) && showspicture(now, story.picture, 10, 10)) {
                    stories.push_back(n);
                    timeline.push_back("story " + std::to_string(n));
                }
            }
            headless::releaseall();
            headless::hold(pausing ? KEY_Y : KEY_ENTER, true);
            pausing = false;
            frame = 0;  // the next stage frame begins an attempt
        } else if (ms == delay) {
            stageframe();
        } else if (ms == 300) {
            score = takeshot();  // as Enter closes the score screen
        } else if (ms == 2000 && (hero::level == 0 || hero::life == 0)) {
            // Won, lost or quit: the game-over picture (the last such rest), then Esc in the menu.
            gameover = takeshot();
            headless::releaseall();
            headless::hold(KEY_ESC, true);
        }
    }

private:
    void stageframe()
    {
        const int stage = hero::level;
        if (frame == 0) {
            int before = 0;
            for (const auto& attempt : played) before += attempt.first == stage;
            keys = framekeys(before == 0 && firsttry.count(stage) ? firsttry[stage] : routescript(stage));
            played.emplace_back(stage, 0);
            timeline.push_back("stage " + std::to_string(stage));
        }
        const std::vector<int> held = frame < static_cast<int>(keys.size()) ? keys[frame] : std::vector<int>{};
        ++frame;
        ++played.back().second;
        headless::releaseall();
        for (int scancode : held) headless::hold(scancode, true);
        pausing = std::find(held.begin(), held.end(), KEY_ESC) != held.end();
    }

    std::vector<std::vector<int>> keys;  // of the attempt being played, frame by frame
    int frame = 0;                       // frames played in it
    bool pausing = false;                // Esc was held in the last frame
};

// Runs the program with the player at the keys, then looks at the screen it left.
int runwith(player& p, const std::vector<std::string>& args = {})
{
    headless::onrest([&p](int ms) { p.rest(ms); });
    int status = -1;
    try {
        status = runprogram(args);
    } catch (const headless::outofscript&) {
        ADD_FAILURE() << "the program still runs at " << headless::now()
                      << " ms; (stage, frames) of the attempts: " << ::testing::PrintToString(p.played);
        platform::stop();
    }
    headless::onrest({});
    p.last = takeshot();
    return status;
}

using attempts = std::vector<std::pair<int, int>>;

TEST_F(Campaign, FourRoutesWinWithTheBestScore)
{
    player p;
    EXPECT_EQ(runwith(p), 0);
    EXPECT_EQ(p.stories, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(p.played, (attempts{{1, 47}, {2, 49}, {3, 76}, {4, 201}}));
    // 2000 less one for every frame but the completing one of each stage.
    EXPECT_TRUE(showstext(p.score, 40, 40, "YOUR SCORE: 1631", true));
    EXPECT_TRUE(showspicture(p.gameover, "data/go.bmp", 200, 210));
    EXPECT_TRUE(showspicture(p.last, "data/menu.bmp", 0, 0));
    EXPECT_EQ(headless::rests().back(), 2000);  // the game-over picture, then the menu until Esc
}

// The game's own campaign table: after a death the stage's row runs again
// from its start, so stories 1 and 2 come again before stage 1, story 3
// before stage 3, and stages 2 and 4 start again at once.
TEST_F(Campaign, DeathReplaysItsRow)
{
    player p;
    p.firsttry[1] = script(11, "frame R");  // off the end of the first floor in frame 11
    p.firsttry[2] = script(14, "frame -");  // then into the leftmost beam, lit from frame 15,
    p.firsttry[2].insert(p.firsttry[2].end(), {"frame R", "frame R"});  // in frame 16
    p.firsttry[3] = script(7, "frame R");                               // down the gap after the first floor in frame 7
    p.firsttry[4] = {"frame R"};  // onto the lit spike beside the start in frame 1
    EXPECT_EQ(runwith(p), 0);
    EXPECT_EQ(p.timeline, (std::vector<std::string>{"story 1", "story 2", "stage 1", "story 1", "story 2", "stage 1",
                                                    "stage 2", "stage 2", "story 3", "stage 3", "story 3", "stage 3",
                                                    "stage 4", "stage 4", "story 4"}));
    EXPECT_EQ(p.played, (attempts{{1, 11}, {1, 47}, {2, 16}, {2, 49}, {3, 7}, {3, 76}, {4, 1}, {4, 201}}));
    // Each lost attempt's frames before its death frame cost a point: 10 + 15 + 6 + 0.
    EXPECT_TRUE(showstext(p.score, 40, 40, "YOUR SCORE: 1600", true));
    EXPECT_TRUE(showspicture(p.gameover, "data/go.bmp", 200, 210));
    EXPECT_TRUE(showspicture(p.last, "data/menu.bmp", 0, 0));
}

// Quick retry, off unless asked for on the command line or in the settings
// file: after a death in stage 1 the stories already seen are skipped and the
// death card holds 500 ms, then the stage's intro; the rules are untouched.
TEST_F(Campaign, QuickRetryGoesStraightToTheIntroAfterHalfASecond)
{
    struct run {
        std::vector<std::string> args;
        const char* settings;   // the settings file
        std::vector<int> card;  // the rests the death card is seen in
        const char* aftercard;  // what the rest after them shows
        std::vector<std::string> timeline;
    };
    const std::vector<std::string> asplayed = {"story 1", "story 2", "stage 1", "story 1", "story 2", "stage 1",
                                               "stage 2", "story 3", "stage 3", "stage 4", "story 4"};
    const std::vector<std::string> quick = {"story 1", "story 2", "stage 1", "stage 1", "stage 2",
                                            "story 3", "stage 3", "stage 4", "story 4"};
    // clang-format off
    const run runs[] = {
        // The card's own rest, then stage 1's closing rest.
        {{},                "",                             {2000, 2000}, "story 1", asplayed},
        {{},                "[game]\nquickretry = no\n",  {2000, 2000}, "story 1", asplayed},
        {{"--quick-retry"}, "",                             {500},        "intro 1", quick},
        {{},                "[game]\nquickretry = yes\n", {500},        "intro 1", quick},
    };
    // clang-format on
    scratchfolder folder;
    for (const run& r : runs) {
        SCOPED_TRACE(std::string(r.settings) + (r.args.empty() ? "" : r.args[0]));
        evneb::resetheadless();
        quickretry = false;
        std::ofstream(folder / "settings.cfg", std::ios::trunc) << r.settings;
        services::setsettingspath((folder / "settings.cfg").string());
        player p;
        p.firsttry[1] = script(11, "frame R");  // off the end of the first floor in frame 11
        std::vector<int> card;
        long long cardfrom = 0, cardto = 0;
        std::string after;
        p.watch = [&](int ms) {
            if (!after.empty()) return;
            const shot now = takeshot();
            if (showspicture(now, "data/aaa.bmp", 180, 200)) {
                if (card.empty()) cardfrom = headless::now();
                card.push_back(ms);
            } else if (!card.empty()) {
                cardto = headless::now();
                after = showspicture(now, "data/press.bmp", 220, 270)                 ? "intro 1"
                        : showstext(now, 30, storyscreens[0].y, storyscreens[0].text) ? "story 1"
                                                                                      : "another screen";
            }
        };
        EXPECT_EQ(runwith(p, r.args), 0);
        EXPECT_EQ(card, r.card);
        EXPECT_EQ(cardto - cardfrom, r.card.size() == 1 ? 500 : 4000) << "on the virtual clock";
        EXPECT_EQ(after, r.aftercard);
        EXPECT_EQ(p.timeline, r.timeline);
        EXPECT_EQ(p.played, (attempts{{1, 11}, {1, 47}, {2, 49}, {3, 76}, {4, 201}}));
        // The ten frames before the death cost a point each, however quick the retry.
        EXPECT_TRUE(showstext(p.score, 40, 40, "YOUR SCORE: 1621", true));
        EXPECT_EQ(headless::warnings(), std::vector<std::string>{});
    }
}

TEST_F(Campaign, QuitAtThePromptEndsWithoutAScore)
{
    player p;
    p.firsttry[1] = {"frame R", "frame R", "frame E"};  // Esc in the third frame, then Y at the prompt
    EXPECT_EQ(runwith(p), 0);
    EXPECT_EQ(p.stories, (std::vector<int>{1, 2}));
    EXPECT_EQ(p.played, (attempts{{1, 3}}));
    EXPECT_FALSE(p.score);
    EXPECT_TRUE(showspicture(p.gameover, "data/go.bmp", 200, 210));
    EXPECT_TRUE(showspicture(p.last, "data/menu.bmp", 0, 0));
    EXPECT_EQ(hero::level, 0);
    EXPECT_EQ(hero::life, 0);
}

}  // namespace
}  // namespace evneb
