// Recordings: a game recorded as it is played, verified without a window,
// shown again exactly as it was played, and every way a file can be bad.
#include "program.h"
#include "services/journal.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> repeat(const std::string& line, int frames) { return std::vector<std::string>(frames, line); }

class Recording : public headlessgame {
protected:
    scratchfolder folder;

    void TearDown() override
    {
        services::resetjournal();
        headlessgame::TearDown();
    }
    std::string file(const char* name) const { return (folder / name).string(); }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs the program, returning its status; stdout and stderr go to `out` and `err`.
    int run(const std::vector<std::string>& args, std::string& out, std::string& err)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            status = runprogram(args);
        } catch (...) {
            out = testing::internal::GetCapturedStdout();
            err = testing::internal::GetCapturedStderr();
            ADD_FAILURE() << "the program did not end; stdout: " << out << "; stderr: " << err;
            throw;
        }
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status;
    }
};

// A campaign with a death, a pause answered N and a quit, recorded, then
// verified, then shown again: the verified outcome is what happened, and the
// replay passes through the same rests with the same pictures.
TEST_F(Recording, CampaignVerifiesAndReplaysAsPlayed)
{
    std::string recording = file("game.rec");
    liveplayer live;
    // Stories 1 and 2 and the intro; a run to the right that dies; the stories
    // and the intro again; three frames, Esc and N, three more, Esc and Y.
    live.answers = {KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_N, KEY_Y};
    live.attempts = {repeat("frame R", 40),
                     {"frame -", "frame -", "frame -", "frame E", "frame -", "frame -", "frame -", "frame E"}};
    live.attach();
    std::string out, err;
    ASSERT_EQ(run({"--record", recording}, out, err), 0) << err;
    long long liveend = headless::now();
    ASSERT_EQ(live.ended.size(), 1u);  // the quit is not followed by a card
    int died = live.ended[0];
    EXPECT_FALSE(fs::exists(recording + ".part"));
    std::string text = read(recording);
    EXPECT_EQ(text.rfind("evneb-recording 1 game 1.1 speed 4\n", 0), 0u) << text;
    EXPECT_LT(text.size(), 2000u);

    evneb::resetheadless();
    EXPECT_EQ(run({"--verify", recording}, out, err), 0) << err;
    // After the death: Esc on the fourth frame, N, and Esc and Y on the eighth.
    EXPECT_EQ(out, "stage 1: death after " + std::to_string(died) +
                       " frames\nstage 1: quit after 8 frames\nquit in stage 1\n");
    EXPECT_EQ(err, "");

    evneb::resetheadless();
    liveplayer watcher;  // presses nothing: the keys come from the recording
    watcher.plays = false;
    watcher.attach();
    // Its last line, Esc in the menu, ends the replay; then the player's own Esc ends the program.
    headless::press(KEY_ESC, liveend + 1000, liveend + 1100);

    ASSERT_EQ(run({"--replay", recording}, out, err), 0) << err;
    ASSERT_EQ(watcher.seen.size(), live.seen.size());
    for (std::size_t i = 0; i < live.seen.size(); ++i) ASSERT_EQ(watcher.seen[i], live.seen[i]) << "rest " << i;
}

// The comfort options are noted in the header, so the recording verifies and
// replays as it was played; without them it does not fit the game.
TEST_F(Recording, ComfortOptionsAreNotedAndPlayedBackTheSame)
{
    std::string recording = file("quick.rec");
    liveplayer live;
    // Stories 1 and 2 and the intro; a run to the right that dies; straight
    // to the intro again; a frame, then Esc and Y.
    live.answers = {KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_Y};
    live.attempts = {repeat("frame R", 40), {"frame -", "frame E"}};
    live.attach();
    std::string out, err;
    ASSERT_EQ(run({"--record", recording, "--quick-retry", "--speed", "7"}, out, err), 0) << err;
    long long liveend = headless::now();
    ASSERT_EQ(live.ended, std::vector<int>{11});
    std::string text = read(recording);
    EXPECT_EQ(text.rfind("evneb-recording 1 game 1.1 speed 7 quickretry\n", 0), 0u) << text;
    const std::string stories = "enter story1 +", death = "end 1 death 11\n";
    EXPECT_EQ(text.find(stories), text.rfind(stories)) << "story 1 once:\n" << text;
    ASSERT_NE(text.find(death), std::string::npos) << text;
    EXPECT_EQ(text.find("enter intro1 +", text.find(death)), text.find(death) + death.size()) << text;

    evneb::resetheadless();
    EXPECT_EQ(run({"--verify", recording}, out, err), 0) << err;
    EXPECT_EQ(out, "stage 1: death after 11 frames\nstage 1: quit after 2 frames\nquit in stage 1\n");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(quickretry);
    EXPECT_EQ(delay, delayforspeed(7));

    evneb::resetheadless();
    quickretry = false;
    delay = 60;
    liveplayer watcher;
    watcher.plays = false;
    watcher.attach();
    headless::press(KEY_ESC, liveend + 1000, liveend + 1100);
    ASSERT_EQ(run({"--replay", recording}, out, err), 0) << err;
    ASSERT_EQ(watcher.seen.size(), live.seen.size());
    for (std::size_t i = 0; i < live.seen.size(); ++i) ASSERT_EQ(watcher.seen[i], live.seen[i]) << "rest " << i;

    // Without the option noted, the game waits for story 1 where the recording goes on to the intro.
    evneb::resetheadless();
    std::ofstream(recording, std::ios::binary | std::ios::trunc)
        << "evneb-recording 1 game 1.1 speed 7" << text.substr(text.find('\n'));
    EXPECT_EQ(run({"--verify", recording}, out, err), 1);
    EXPECT_NE(err.find("'enter intro1' where the game waits for Enter at story1"), std::string::npos) << err;
}

TEST_F(Recording, DemoVerifiesToTheBestScore)
{
    std::string out, err;
    headless::setdeadline(60 * 60 * 1000);
    EXPECT_EQ(run({"--verify", (fs::path(services::datafolder()) / "demo.rec").string()}, out, err), 0) << err;
    EXPECT_EQ(out,
              "stage 1: completion after 47 frames\nstage 2: completion after 49 frames\n"
              "stage 3: completion after 76 frames\nstage 4: completion after 201 frames\nscore 1631\n");

    // Shown in the window, it ends at the menu, where the player plays on (here: Esc).
    evneb::resetheadless();
    headless::setdeadline(120000);
    shot score;
    headless::onrest([&score](int ms) {
        if (ms != 300 || score) return;
        shot now = takeshot();
        if (!showstext(now, 40, 40, "YOUR SCORE: 1631", true)) return;
        score = now;  // as the score screen closes; the menu comes after a rest of 2 s
        headless::press(KEY_ESC, headless::now() + 3000, headless::now() + 3100);
    });
    EXPECT_EQ(run({"--demo"}, out, err), 0) << err;
    ASSERT_TRUE(score) << "the score screen never closed";
    EXPECT_GT(headless::now(), 45000);  // the recording's own pace: its waits and 373 frames of 60 ms
}

// The window's title says while a recording is shown, and no longer once
// the player plays on.
TEST_F(Recording, WindowTitleSaysWhenARecordingIsShown)
{
    const std::string recording = file("game.rec");
    std::ofstream(recording) << recordingtext(quitinstage1());
    struct shown {
        std::vector<std::string> args;
        std::vector<std::string> titles;  // in order, from the window's opening
    };
    const shown runs[] = {
        {{}, {"EV & NEB"}},
        {{"--demo"}, {"EV & NEB", "EV & NEB - demo", "EV & NEB"}},
        {{"--replay", recording}, {"EV & NEB", "EV & NEB - replay of " + recording, "EV & NEB"}},
    };
    for (const shown& r : runs) {
        evneb::resetheadless();
        // Esc at a story screen ends a replay; a second Esc ends the program.
        headless::press(KEY_ESC, 5000, 5100);
        headless::press(KEY_ESC, 7000, 7100);
        std::string during;
        headless::at(4000, [&during] { during = headless::title(); });
        std::string out, err;
        EXPECT_EQ(run(r.args, out, err), 0) << err;
        EXPECT_EQ(headless::titles(), r.titles);
        EXPECT_EQ(during, r.titles.size() > 1 ? r.titles[1] : r.titles[0]);
    }
}

TEST_F(Recording, EscEndsAReplayAndThePlayerPlaysOn)
{
    std::string out, err;
    // Esc in the middle of stage 1 of the demo (its frames run from about
    // 15.5 s): back to the menu, where the same Esc is not taken for the
    // menu's; a second Esc ends the program.
    headless::press(KEY_ESC, 17000, 17100);
    headless::press(KEY_ESC, 19000, 19100);
    shot stage, menu;
    shootat(16900, stage);
    shootat(18000, menu);
    EXPECT_EQ(run({"--demo"}, out, err), 0) << err;
    EXPECT_TRUE(showstext(stage, 5, 465, "EV   LIVES LEFT: 5", true));
    EXPECT_TRUE(showspicture(menu, "data/menu.bmp", 0, 0));
    EXPECT_GE(headless::now(), 19000);
    EXPECT_LT(headless::now(), 19100);
}

TEST_F(Recording, WrittenAsPlayGoesOnAndKeptUnlessForced)
{
    std::string recording = file("game.rec");
    std::string out, err;
    {
        std::ofstream(recording) << "mine";
    }
    EXPECT_EQ(run({"--record", recording}, out, err), 2);
    EXPECT_NE(err.find("give --force"), std::string::npos) << err;
    EXPECT_EQ(read(recording), "mine");
    EXPECT_FALSE(headless::windowopened());

    // Forced: while the game goes on, the part written holds every stage ended so far.
    evneb::resetheadless();
    liveplayer live;
    live.answers = {KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER};
    live.attempts = {repeat("frame R", 40)};
    live.attach();
    std::string midway;
    headless::closeat(20000);  // the close button, in the second attempt at stage 1
    headless::at(19000, [&] { midway = read(recording + ".part"); });
    EXPECT_EQ(run({"--record", recording, "--force"}, out, err), 0) << err;
    EXPECT_NE(midway.find("\nend 1 death "), std::string::npos) << midway;
    std::string text = read(recording);
    EXPECT_EQ(text.compare(0, midway.size(), midway), 0) << "the end of the file adds to what was written";
    EXPECT_GT(text.size(), midway.size());

    // Cut short by the close button, it verifies to where it stopped.
    evneb::resetheadless();
    EXPECT_EQ(run({"--verify", recording}, out, err), 0) << err;
    EXPECT_NE(out.find("stage 1: death after"), std::string::npos) << out;
    EXPECT_NE(out.find("ended in a stage"), std::string::npos) << out;
}

// Every way a recording can be bad, and the one way of being short that is a
// result rather than a fault.
TEST_F(Recording, BadOneNamesItsLineAndWhatIsWrong)
{
    std::string demo = read((fs::path(services::datafolder()) / "demo.rec").string());
    auto upto = [&demo](const std::string& marker, int extra) { return demo.substr(0, demo.find(marker) + extra); };
    const std::string header = "evneb-recording 1 game 1.1 speed 4\n";
    struct bad {
        const char* what;
        std::string text;
        int status;
        const char* said;  // stderr names this (status 1), or stdout ends with it (status 0)
    };
    const bad cases[] = {
        {"empty", "", 1, "game.rec: it cannot be read"},
        {"only a comment", "# nothing\n", 1, "game.rec: it is empty"},
        {"foreign", "GIF89a\n", 1, "line 1: it is not an EV & NEB recording"},
        {"binary", std::string("evneb\0\1\2", 8), 1, "game.rec: it is not a recording (not text)"},
        {"format 2", "evneb-recording 2 game 1.1 speed 4\n", 1, "line 1: it is in recording format 2"},
        {"another game", "evneb-recording 1 game 1.2 speed 4\n", 1, "line 1: it was made by EV & NEB 1.2"},
        {"speed 0", "evneb-recording 1 game 1.1 speed 0\n", 1, "line 1: the game speed is not 1 to 9"},
        {"an unknown option", "evneb-recording 1 game 1.1 speed 4 slowmotion\n", 1,
         "line 1: 'slowmotion' is not an option of the game"},
        {"an option twice", "evneb-recording 1 game 1.1 speed 4 quickretry quickretry\n", 1,
         "line 1: 'quickretry' is named twice"},
        {"garbage line", header + "menu ENTER +10\nhello there\n", 1, "line 3: 'hello there' is not a line"},
        {"no time", header + "menu ENTER\n", 1, "line 2: the line does not end with its time"},
        {"bad key", header + "menu F9 +10\n", 1, "line 2: a menu line names one of"},
        {"bad frame", header + "menu ENTER +1\nenter story1 +1\nenter story2 +1\nenter intro1 +1\nframe RRX\n", 1,
         "line 6: a frame line holds"},
        {"cut in a menu line", header + "menu ENT", 1, "line 2: the line is cut short"},
        {"cut in an enter line", upto("enter story2", 9), 1, "line 4: the line is cut short"},
        {"cut in a frame line", upto("frame R", 6), 1, "line 7: the line is cut short"},
        {"cut in an end line", upto("end 1 completion", 12), 1, "the line is cut short"},
        {"cut in an over line", upto("over score", 9), 1, "the line is cut short"},
        {"a wait for another screen", header + "menu ENTER +1\nenter story2 +1\n", 1,
         "line 3: 'enter story2' where the game waits for Enter at story1"},
        {"keys past the stage's end", upto("end 1 completion 47", 0) + "frame R\n", 1,
         "'frame R' after stage 1 ended in completion after 47 frames"},
        {"an outcome that did not happen", upto("end 1 completion 47", 0) + "end 1 death 47\n", 1,
         "the recording says 'end 1 death 47', but stage 1 ended in completion after 47 frames"},
        {"a score that was not made", upto("over score", 0) + "over score 1700\nmenu ESC +1\n", 1,
         "the recording says 'over score 1700', but the campaign ended: score 1631"},
        {"lines after the game's end", demo + "menu ESC +100\n", 1, "'menu ESC' is more after the end of the game"},
        {"keys after the game's end", demo + "frame R\n", 1, "'frame R' where the main menu is up"},
        {"ends in a stage", upto("end 2 completion", 0), 0, "stage 1: completion after 47 frames\nended in a stage\n"},
        {"ends at a story", upto("enter story3", 0), 0, "ended at story3\n"},
    };
    std::string recording = file("game.rec");
    for (const bad& c : cases) {
        evneb::resetheadless();
        {
            std::ofstream(recording, std::ios::binary) << c.text;
        }
        std::string out, err;
        EXPECT_EQ(run({"--verify", recording}, out, err), c.status) << c.what << "\n" << err;
        if (c.status == 1) {
            EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
            EXPECT_EQ(err.rfind("EV & NEB: recording " + recording, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "") << c.what;
            ASSERT_GE(out.size(), std::string(c.said).size()) << c.what << ": " << out;
            EXPECT_EQ(out.substr(out.size() - std::string(c.said).size()), c.said) << c.what;
        }
    }
}

}  // namespace
}  // namespace evneb
