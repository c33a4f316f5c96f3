// The program outside play: start-up, the main menu, the help, settings,
// credits, story and closing screens, and the campaign's rows.
#include "program.h"
#include "services/version.h"
#include "shell/campaign.h"
#include "shell/screens.h"
#include "tests/support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

using Shell = headlessgame;

// The tests run the whole program, or one screen of it, against a simulated clock and keyboard,
// then check what was drawn, which rests were made and when the run ended. Key presses, shots and
// the close button are scheduled in milliseconds before the run starts, because the call under
// test returns only when its screen or the program has ended. The list of rests, in order, shows
// which screens were passed through, as each has its own pattern. The campaign tests swap the real
// stages for a function that plays out a list of outcomes and logs its calls. State kept at
// namespace scope, such as calls, outcomes and delay, carries over between runs, so tests set or
// clear what they depend on.
const std::vector<int>& rests() { return headless::rests(); }

TEST_F(Shell, TitleShowsThreeSecondsThenTheMenu)
{
    shot title, menu;
    shootat(2999, title);
    shootat(3100, menu);
    headless::press(KEY_ESC, 3100, 3200);
    EXPECT_EQ(runprogram(), 0);
    const std::string line = std::string(" EV & NEB version ") + services::gameversion + " by Dovan Kestrov";
    EXPECT_TRUE(showstext(title, 20, 20, line, true));
    EXPECT_FALSE(showstext(menu, 20, 20, line, true));
    EXPECT_TRUE(showspicture(menu, "data/menu.bmp", 0, 0));
    ASSERT_FALSE(rests().empty());
    EXPECT_EQ(rests().front(), 3000);
}

TEST_F(Shell, EscEndsTheMenuAtTheEndOfItsPass)
{
    headless::press(KEY_ESC, 3000, 3002);
    EXPECT_EQ(runprogram(), 0);
    EXPECT_EQ(rests(), std::vector<int>{3000});
    // The pass Esc was seen in, and no other: each of its ten reads of a key takes a millisecond.
    EXPECT_LE(headless::now(), 3010);
}

// Esc and Enter down in one pass: the campaign runs first (here quit from
// stage 1's pause prompt), F1 to F3 are still tested in that pass, and the
// program then ends without reading Esc again. A second pass would open help
// once more for the F1 still held, and wait for an Enter that never comes.
TEST_F(Shell, EscAndEnterInOnePassPlayThenEnd)
{
    headless::press(KEY_ESC, 3000, 3003);
    headless::press(KEY_ENTER, 3000, 3003);
    headless::press(KEY_ENTER, 3600, 3650);  // story 1
    headless::press(KEY_ENTER, 4200, 4250);  // story 2
    headless::press(KEY_ENTER, 4800, 4850);  // stage 1's intro
    headless::press(KEY_ESC, 5000, 5100);    // pause
    headless::press(KEY_Y, 5600, 5700);      // quit
    // F1 is held from before the campaign's end. Y at 5600 is followed by two rests of 2000 ms, so
    // the menu's pass goes on at about 9600 and finds F1 down. Help then rests until about 10100,
    // is photographed at 10400, closes on the Enter at 10500 and rests 300 ms more, which ends the
    // run before 11000.
    headless::press(KEY_F1, 9000, 20000);
    headless::press(KEY_ENTER, 10500, 10550);  // closes help
    shot help;
    shootat(10400, help);
    EXPECT_EQ(runprogram(), 0);
    EXPECT_EQ(hero::level, 0);
    EXPECT_TRUE(showstext(help, 20, 20, "GAME: "));
    // Guards the end() - 4 below, which would be out of bounds with fewer rests.
    ASSERT_GE(rests().size(), 4u);
    // Stage 1's teardown, the game-over picture, then help once.
    EXPECT_EQ(std::vector<int>(rests().end() - 4, rests().end()), (std::vector<int>{2000, 2000, 500, 300}));
    EXPECT_LT(headless::now(), 11000);
}

TEST_F(Shell, HeldF1ReopensHelpAtTheNextPass)
{
    shot second;
    // F1 outlasts the first help screen: that opens at 3000, closes at 3700 and rests until 4000,
    // when F1 is still down and opens help again. F1 is up by 4500, before the second screen
    // closes at 4700, so there is no third.
    headless::press(KEY_F1, 3000, 4500);
    headless::press(KEY_ENTER, 3700, 3750);  // closes the first help screen
    headless::press(KEY_ENTER, 4700, 4750);  // closes the second
    headless::press(KEY_ESC, 5500, 5600);
    shootat(4400, second);
    EXPECT_EQ(runprogram(), 0);
    EXPECT_EQ(rests(), (std::vector<int>{3000, 500, 300, 500, 300}));
    EXPECT_TRUE(showstext(second, 20, 20, "GAME: "));
}

TEST_F(Shell, F1AndF2OpenHelpThenSettingsInOnePass)
{
    shot settings;
    // Both keys must still be down when help returns. It closes at 3600 and rests until 3900, then
    // F2 opens the settings in the same pass. The 5 is pressed at 3950, and the 300 ms rest after
    // it ends when both keys are up, so neither screen opens again.
    headless::press(KEY_F1, 3000, 4000);
    headless::press(KEY_F2, 3000, 4000);
    headless::press(KEY_ENTER, 3600, 3650);
    headless::press(KEY_5, 3950, 4000);
    headless::press(KEY_ESC, 4500, 4600);
    shootat(3920, settings);
    EXPECT_EQ(runprogram(), 0);
    // The settings add a single 300: unlike help, they have no 500 ms rest on opening.
    EXPECT_EQ(rests(), (std::vector<int>{3000, 500, 300, 300}));
    EXPECT_TRUE(showstext(settings, 20, 20, "SETTINGS"));
    EXPECT_EQ(delay, 50);
}

TEST_F(Shell, DigitsMeanNothingInTheMenu)
{
    headless::press(KEY_3, 3000, 3500);
    headless::press(KEY_ESC, 3400, 3500);
    EXPECT_EQ(runprogram(), 0);
    // 60 is the delay of speed 4. Had the menu taken the 3, it would be 70.
    EXPECT_EQ(delay, 60);
}

TEST_F(Shell, HelpAndCreditsShowTheirLinesAndPrompt)
{
    // Each line of text is paired with its y; all of them start at x = 20.
    struct screen {
        const char* name;
        void (*open)();
        std::vector<std::pair<int, std::string>> lines;
    };
    const screen screens[] = {
        {"help",
         help,
         {{20, "GAME: "},
          {32, "1. Use left and right arrow to run, and up arrow to jump."},
          {44, "2. Don't let enemies and lasers touch hero. "},
          {56, "3. Get a key and head to an exit as fast as you can. "},
          {80, "GAME SPEED "},
          {92, "1. You can change game speed. Choose SETTINGS in main menu. "}}},
        {"credits",
         credits,
         {{20, "GAME PROGRAMMING AND GRAPHICS:  Dovan Kestrov "},
          {32, "CHARCTERS AND PLOT DESIGN:      Dovan Kestrov   Ilmar Kestrov"},
          {44, "GAME TESTING:                   Ilmar Kestrov"}}},
    };
    for (const screen& s : screens) {
        evneb::resetheadless();
        shot seen;
        shootat(250, seen);  // while it waits for Enter
        playpart({std::string("enter ") + s.name + " +600"}, s.open);
        for (const auto& [y, text] : s.lines) EXPECT_TRUE(showstext(seen, 20, y, text)) << text;
        EXPECT_TRUE(showspicture(seen, "data/press.bmp", 240, 400));
        // A point to the right of the text and above the prompt, which shows that the menu's
        // picture was cleared away.
        EXPECT_EQ(seen.pixel(600, 10), black());
    }
}

// Help and credits ignore Enter during their first 500 ms and rest 300 ms after it.
TEST_F(Shell, HelpAndCreditsTakeEnterAfterHalfASecond)
{
    // The expected closing time leaves out the 300 ms rest that follows it, which the checks add.
    struct press {
        long long from, until;
        long long closedat;  // when Enter is first seen down
    };
    const press cases[] = {
        {100, 400, 1000},  // released within the rest: not seen, the later press closes
        {0, 2000, 500},    // held through the rest: closes as soon as it ends
        {700, 701, 700},   // a 1 ms press after the rest is seen
    };
    for (void (*open)() : {help, credits})
        for (const press& p : cases) {
            evneb::resetheadless();
            headless::press(KEY_ENTER, p.from, p.until);
            // A later press for the case where the first goes unseen; without it that screen would
            // wait for ever. The other two cases have closed by then.
            headless::press(KEY_ENTER, 1000, 1100);
            open();
            EXPECT_EQ(rests(), (std::vector<int>{500, 300}));
            EXPECT_GE(headless::now(), p.closedat + 300);
            // Keys are polled in steps, so the end may come a little late. The lower bound is
            // exact, and the upper one allows two steps.
            EXPECT_LE(headless::now(), p.closedat + 300 + 2 * headless::pollstep);
        }
}

TEST_F(Shell, SettingsShowTheSpeedAndTakeTheLowestDigit)
{
    // A digit n sets a delay of (10 - n) * 10 ms, so 3 gives 70 and 9 gives 10. With 3 and 7 down
    // together the 3 wins, and with 9, 8 and 2 the 2 wins, whatever order they were pressed in.
    struct choice {
        int startdelay;
        std::vector<int> digits;  // down together when the screen opens
        int shownnumber, newdelay;
    };
    // clang-format off
    const choice cases[] = {
        {60, {KEY_4}, 4, 60}, {60, {KEY_3, KEY_7}, 4, 70}, {90, {KEY_9}, 1, 10},
        {10, {KEY_1}, 9, 90}, {50, {KEY_9, KEY_8, KEY_2}, 5, 80},
    };
    // clang-format on
    for (const choice& c : cases) {
        evneb::resetheadless();
        delay = c.startdelay;
        for (int digit : c.digits) headless::press(digit, 0, 100);
        shot seen;
        // The digits are down from 0, so the choice is already made by 50 ms. The screen still
        // shows the speed it opened with, which is why shownnumber goes with startdelay and not
        // with newdelay.
        shootat(50, seen);
        setspeed();
        EXPECT_TRUE(showstext(seen, 20, 20, "SETTINGS"));
        EXPECT_TRUE(showstext(seen, 20, 40, "Current game speed: " + std::to_string(c.shownnumber), true));
        EXPECT_TRUE(showstext(seen, 20, 52, "Select speed: Press 1-9"));
        EXPECT_EQ(delay, c.newdelay);
        EXPECT_EQ(rests(), std::vector<int>{300});
    }
}

TEST_F(Shell, SettingsIgnoreEnterAndEsc)
{
    headless::press(KEY_ENTER, 0, 400);
    headless::press(KEY_ESC, 0, 400);
    headless::press(KEY_6, 500, 600);
    setspeed();
    EXPECT_EQ(delay, 40);
    // Enter and Esc, held until 400, did not close the screen: it waited for the 6 at 500 and then
    // rested 300 ms.
    EXPECT_GE(headless::now(), 800);
}

TEST_F(Shell, SettingsShowTheDigitChosenBefore)
{
    headless::press(KEY_7, 0, 50);
    setspeed();
    // Starts the clock and keys afresh but leaves delay alone. The 7 made it 30, so the second
    // screen shows 10 - 30 / 10 = 7 until the 2 changes it to 80.
    evneb::resetheadless();
    headless::press(KEY_2, 100, 150);
    shot seen;
    shootat(50, seen);
    setspeed();
    EXPECT_TRUE(showstext(seen, 20, 40, "Current game speed: 7", true));
    EXPECT_EQ(delay, 80);
}

TEST_F(Shell, StoriesShowPictureTextAndPromptUntilEnter)
{
    // One line of each story's text stands for the rest, at its own y, since the texts differ in
    // length.
    struct story {
        const char* name;
        void (*open)();
        const char* picture;
        int y;
        const char* line;
    };
    // clang-format off
    const story stories[] = {
        {"story1", story1, "data/beginning.bmp", 312,
         "           stolen a lot of gold from the city bank. I want you to  bring"},
        {"story2", story2, "data/atwarehouse.bmp", 322, "     go through the warehouse! Ok?"},
        {"story3", story3, "data/incave.bmp", 328, "NEB: Apparently. I'll go in. You have to call the backup!"},
        {"story4", story4, "data/ending.bmp", 348,
         "SOLDIER:  Don't worry about that now. Just take a few days off and relax!"},
    };
    // clang-format on
    for (const story& s : stories) {
        evneb::resetheadless();
        shot seen;
        shootat(250, seen);  // while it waits for Enter
        playpart({std::string("enter ") + s.name + " +600"}, s.open);
        EXPECT_EQ(rests(), std::vector<int>{500});
        EXPECT_EQ(headless::now(), 500);  // played at once, Enter is seen as the rest ends: no time after it
        // The test's own copy of the picture, to compare pixels with; it has to be freed below.
        BITMAP* picture = services::loadpicture(s.picture);
        // The picture is drawn with its corner at (10, 10), so the screen's (10, 10) is the
        // picture's (0, 0), and the centre is shifted by the same 10.
        EXPECT_EQ(seen.pixel(10, 10), getpixel(picture, 0, 0));
        EXPECT_EQ(seen.pixel(10 + picture->w / 2, 10 + picture->h / 2),
                  getpixel(picture, picture->w / 2, picture->h / 2));
        services::freepicture(picture);
        EXPECT_TRUE(showstext(seen, 30, s.y, s.line)) << s.line;
        EXPECT_TRUE(showspicture(seen, "data/press.bmp", 240, 400));
    }
}

// A story looks at Enter only once its 500 ms are over and does not wait for the key to come up.
// Two of them therefore take 1000 ms, plus at most a poll step each, and there is no 300 ms rest
// on closing as in help.
TEST_F(Shell, HeldEnterShowsEachStoryHalfASecond)
{
    headless::press(KEY_ENTER, 0, 100000);
    story1();
    story2();
    EXPECT_EQ(rests(), (std::vector<int>{500, 500}));
    EXPECT_LE(headless::now(), 1000 + 2 * headless::pollstep);
}

// Stand-in stages for the campaign's rows: each plays out a scripted outcome.
std::vector<std::string> calls;
// Used up from the front, one per stage; once it is empty, every further stage is completed.
std::vector<char> outcomes;  // per stage call: 'd' death, 'c' completion, 'q' quit

// Changes the hero as a real stage's end would. A death takes a life and leaves the level, so the
// same row runs again; completion moves to the next level with five lives; quitting sets both to
// 0, which ends the campaign. Each call also takes 100 off the bonus, so the final bonus tells how
// many stages were played.
void stage(int n)
{
    calls.push_back("stg" + std::to_string(n));
    hero::timebonus -= 100;
    char outcome = outcomes.empty() ? 'c' : outcomes.front();
    if (!outcomes.empty()) outcomes.erase(outcomes.begin());
    if (outcome == 'd') hero::life -= 1;
    if (outcome == 'c') hero::level = n + 1, hero::life = 5;
    if (outcome == 'q') hero::level = 0, hero::life = 0;
}

const campaigntable fakecampaign = {
    {{nullptr, nullptr, nullptr}},
    {{[] { calls.emplace_back("story1"); }, [] { calls.emplace_back("story2"); }, [] { stage(1); }}},
    {{[] { stage(2); }, nullptr, nullptr}},
    {{[] { calls.emplace_back("story3"); }, [] { stage(3); }, nullptr}},
    {{[] { stage(4); }, nullptr, nullptr}},
    {{[] { calls.emplace_back("story4"); }, [] { calls.emplace_back("score"); }, nullptr}},
};

TEST_F(Shell, CampaignRowsRepeatStoriesAfterDeaths)
{
    // In "dcdcdcdc" each stage is lost once and then won: rows 1 and 3 repeat their stories, while
    // rows 2 and 4 have none to repeat. "ddddd" uses up all five lives and ends with the level
    // still at 1. A campaign that is won ends at level 0, the same as one that is quit.
    struct run {
        std::string outcomes;
        std::vector<std::string> calls;
        int life, level;
    };
    // clang-format off
    const run runs[] = {
        {"cccc", {"story1", "story2", "stg1", "stg2", "story3", "stg3", "stg4", "story4", "score"}, 5, 0},
        {"dcdcdcdc",
         {"story1", "story2", "stg1", "story1", "story2", "stg1", "stg2", "stg2", "story3", "stg3", "story3",
          "stg3", "stg4", "stg4", "story4", "score"},
         5, 0},
        {"ddddd", {"story1", "story2", "stg1", "story1", "story2", "stg1", "story1", "story2", "stg1", "story1",
                   "story2", "stg1", "story1", "story2", "stg1"},
         0, 1},
        // Completion restores all five lives, however many were left.
        {"ddddcddddcq", {"story1", "story2", "stg1", "story1", "story2", "stg1", "story1", "story2", "stg1",
                         "story1", "story2", "stg1", "story1", "story2", "stg1", "stg2", "stg2", "stg2", "stg2",
                         "stg2", "story3", "stg3"},
         0, 0},
    };
    // clang-format on
    for (const run& r : runs) {
        evneb::resetheadless();
        // The log is the test's own and is not touched by resetheadless(), so each run has to
        // clear it.
        calls.clear();
        outcomes.assign(r.outcomes.begin(), r.outcomes.end());
        runcampaign(fakecampaign);
        EXPECT_EQ(calls, r.calls) << r.outcomes;
        EXPECT_EQ(hero::life, r.life) << r.outcomes;
        EXPECT_EQ(hero::level, r.level) << r.outcomes;
        // Holds only if each outcome was used exactly once: "ddddcddddcq" is 11 stages, which
        // leaves 2000 - 1100 = 900.
        EXPECT_EQ(hero::timebonus, 2000 - 100 * static_cast<int>(r.outcomes.size())) << r.outcomes;
        // Every campaign, won or not, ends with the game-over picture for 2000 ms.
        ASSERT_FALSE(rests().empty());
        EXPECT_EQ(rests().back(), 2000);
    }
}

// The campaign's last screen, and the last rest before the menu.
TEST_F(Shell, GameOverShowsOnBlackForTwoSeconds)
{
    shot seen;
    int rest = 0, ms = 0;
    // The callback is called at each rest with its number, its length and a note naming it, while
    // the screen still shows what was drawn for it. That makes it the moment to take the shot.
    EXPECT_EQ(playsession(quitinstage1(),
                          [&](int number, int length, const std::string& note) {
                              if (note != "game over") return;
                              seen = takeshot();
                              rest = number;
                              ms = length;
                          }),
              0);
    EXPECT_EQ(ms, 2000);
    // Rests are numbered from 1, so a number equal to the size of the list means that this was the
    // last one.
    EXPECT_EQ(rest, static_cast<int>(rests().size()));
    EXPECT_TRUE(showspicture(seen, "data/go.bmp", 200, 210));
    EXPECT_EQ(seen.pixel(5, 5), black());
    EXPECT_EQ(seen.pixel(635, 475), black());
}

TEST_F(Shell, ScoreShowsTheSignedScore)
{
    for (int bonus : {1234, 0, -57}) {
        evneb::resetheadless();
        // Set after the reset and before the screen opens, since score() takes the number from
        // here.
        hero::timebonus = bonus;
        shot seen;
        shootat(250, seen);  // while it waits for Enter
        playpart({"enter score +600"}, score);
        EXPECT_TRUE(showstext(seen, 40, 40, "YOUR SCORE: " + std::to_string(bonus), true));
        EXPECT_TRUE(showspicture(seen, "data/press.bmp", 240, 400));
        EXPECT_EQ(rests(), (std::vector<int>{500, 300}));
    }
}

TEST_F(Shell, ScoreShowsOnlyAfterAWin)
{
    // The three ways a campaign can end: won, quit in stage 1, and all five lives lost.
    for (const char* script : {"cccc", "q", "ddddd"}) {
        evneb::resetheadless();
        calls.clear();
        // Copies the characters without the closing NUL, which would otherwise count as one more
        // outcome.
        outcomes.assign(script, script + std::string(script).size());
        runcampaign(fakecampaign);
        bool scored = std::find(calls.begin(), calls.end(), "score") != calls.end();
        EXPECT_EQ(scored, std::string(script) == "cccc") << script;
    }
}

TEST_F(Shell, MissingPicturesAreAllNamedBeforeAnyWindow)
{
    scratchdata data;
    // One picture is removed and another cut to zero bytes, so that a single run has to report
    // both kinds of damage.
    fs::remove(data.folder / "go.bmp");
    std::ofstream(data.folder / "cave.bmp", std::ios::trunc).close();
    evneb::resetheadless();
    services::setdatafolder(data.folder.string());
    testing::internal::CaptureStderr();
    int status = runprogram();
    // Ends the capture before any check, so that failure messages reach the real stderr.
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(headless::windowopened());
    EXPECT_NE(message.find("go.bmp: missing"), std::string::npos) << message;
    EXPECT_NE(message.find("cave.bmp: empty"), std::string::npos) << message;
    EXPECT_NE(message.find(data.folder.string()), std::string::npos) << message;
    // A picture that is intact must not be listed with the damaged ones.
    EXPECT_EQ(message.find("menu.bmp"), std::string::npos) << message;
}

TEST_F(Shell, PictureLostWhileRunningEndsWithAMessage)
{
    scratchdata data;
    evneb::resetheadless();
    services::setdatafolder(data.folder.string());
    testing::internal::CaptureStderr();
    // Lost while the title shows; help then loads it.
    int status = playsession({"# title", "menu F1 +3000"}, [&](int, int, const std::string& note) {
        // By the time the title rests, the check at start-up has already passed, so the loss is
        // found only when F1 opens help and the picture is loaded.
        if (note == "title") fs::remove(data.folder / "press.bmp");
    });
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find("press.bmp: missing"), std::string::npos) << message;
    EXPECT_NE(message.find(data.folder.string()), std::string::npos) << message;
    // Ending on an error must still free every picture that was loaded.
    EXPECT_EQ(services::livepictures(), 0);
}

TEST_F(Shell, CloseButtonEndsWithStatusZeroAnywhere)
{
    // One moment in the title's rest, one in the menu and one in help. F1 matters only to the
    // last, as the other two runs are over before 4000.
    for (long long when : {1000LL, 3100LL, 4200LL}) {
        evneb::resetheadless();
        headless::press(KEY_F1, 4000, 4100);  // help is up from 4000
        headless::closeat(when);
        EXPECT_EQ(runprogram(), 0) << when;
        // The program ends at the very millisecond of the close, even in the middle of a rest: the
        // title's would have lasted until 3000 and help's until 4500.
        EXPECT_EQ(headless::now(), when);
        EXPECT_EQ(services::livepictures(), 0);
    }
}

}  // namespace
}  // namespace evneb
