// Recordings: a game recorded as it is played, verified without a window,
// shown again exactly as it was played, and every way a file can be bad.
#include "program.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/version.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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
    EXPECT_EQ(text.rfind(services::headerline({}) + "\n", 0), 0u) << text;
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
    EXPECT_EQ(text.rfind(services::headerline({7, true}) + "\n", 0), 0u) << text;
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
        << services::headerline({7, false}) << text.substr(text.find('\n'));
    EXPECT_EQ(run({"--verify", recording}, out, err), 1);
    EXPECT_NE(err.find("'enter intro1' where the game waits for Enter at story1"), std::string::npos) << err;
}

// A verify shows and plays nothing, so it reads no picture and no sound: with
// every one of them gone from the data folder it gives the same verdict,
// and leaves nothing loaded; the game itself still refuses to start so.
TEST_F(Recording, AVerifyReadsNoPictureOrSound)
{
    scratchdata data;
    int gone = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(data.folder)) {
        const std::string kind = entry.path().extension().string();
        if (kind == ".bmp" || kind == ".wav") gone += fs::remove(entry.path()) ? 1 : 0;
    }
    ASSERT_GT(gone, 40);
    services::setdatafolder(data.folder.string());
    std::string out, err;
    headless::setdeadline(60 * 60 * 1000);
    EXPECT_EQ(run({"--verify", (data.folder / "demo.rec").string()}, out, err), 0) << err;
    EXPECT_EQ(out,
              "stage 1: completion after 47 frames\nstage 2: completion after 49 frames\n"
              "stage 3: completion after 76 frames\nstage 4: completion after 201 frames\nscore 1631\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(services::livepictures(), 0);
    evneb::resetheadless();
    services::setdatafolder(data.folder.string());
    headless::setdeadline(0);
    EXPECT_EQ(run({}, out, err), 1);
    EXPECT_EQ(err.rfind("EV & NEB: these files in " + data.folder.string() + " are missing or unreadable:", 0), 0u)
        << err;
    EXPECT_FALSE(headless::windowopened());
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

    // Cut short by the close button, it says how far it went, and that it is not a whole game.
    evneb::resetheadless();
    EXPECT_EQ(run({"--verify", recording}, out, err), 1) << err;
    EXPECT_NE(out.find("stage 1: death after"), std::string::npos) << out;
    EXPECT_NE(err.find("it ends in the middle of a stage, before the game's end: it is cut short"), std::string::npos)
        << err;
}

// Every way a recording can be bad, each named with its line.
TEST_F(Recording, BadOneNamesItsLineAndWhatIsWrong)
{
    std::string demo = read((fs::path(services::datafolder()) / "demo.rec").string());
    auto upto = [&demo](const std::string& marker, int extra) { return demo.substr(0, demo.find(marker) + extra); };
    const std::string header = services::headerline({}) + "\n";
    struct bad {
        const char* what;
        std::string text;
        const char* said;  // what stderr names
    };
    const bad cases[] = {
        {"empty", "", "game.rec: it cannot be read"},
        {"only a comment", "# nothing\n", "game.rec: it is empty"},
        {"foreign", "GIF89a\n", "line 1: it is not an EV & NEB recording"},
        {"binary", std::string("evneb\0\1\2", 8), "game.rec: it is not a recording (not text)"},
        {"format 3", "evneb-recording 3 rules 1 game 1.1 speed 4\n", "line 1: it is in recording format 3"},
        {"format 2 without its rules", "evneb-recording 2 game 1.1 speed 4\n",
         "line 1: the first line is not 'evneb-recording 2 rules N game VERSION speed N [OPTION]...'"},
        {"format 1 of a game whose rules are not known", "evneb-recording 1 game 1.2 speed 4\n",
         "line 1: it was made by EV & NEB 1.2, whose rules this game does not know"},
        {"speed 0", "evneb-recording 2 rules 1 game 1.1 speed 0\n", "line 1: the game speed is not 1 to 9"},
        {"an unknown option", "evneb-recording 2 rules 1 game 1.1 speed 4 slowmotion\n",
         "line 1: 'slowmotion' is not an option of the game"},
        {"an option twice", "evneb-recording 1 game 1.1 speed 4 quickretry quickretry\n",
         "line 1: 'quickretry' is named twice"},
        {"garbage line", header + "menu ENTER +10\nhello there\n", "line 3: 'hello there' is not a line"},
        {"no time", header + "menu ENTER\n", "line 2: the line does not end with its time"},
        {"bad key", header + "menu F9 +10\n", "line 2: a menu line names one of"},
        {"bad frame", header + "menu ENTER +1\nenter story1 +1\nenter story2 +1\nenter intro1 +1\nframe RRX\n",
         "line 6: a frame line holds"},
        {"cut in a menu line", header + "menu ENT", "line 2: the line is cut short"},
        {"cut in an enter line", upto("enter story2", 9), "line 4: the line is cut short"},
        {"cut in a frame line", upto("frame R", 6), "line 7: the line is cut short"},
        {"cut in an end line", upto("end 1 completion", 12), "the line is cut short"},
        {"cut in an over line", upto("over score", 9), "the line is cut short"},
        {"a wait for another screen", header + "menu ENTER +1\nenter story2 +1\n",
         "line 3: 'enter story2' where the game waits for Enter at story1"},
        {"keys past the stage's end", upto("end 1 completion 47", 0) + "frame R\n",
         "'frame R' after stage 1 ended in completion after 47 frames"},
    };
    std::string recording = file("game.rec");
    for (const bad& c : cases) {
        evneb::resetheadless();
        {
            std::ofstream(recording, std::ios::binary) << c.text;
        }
        std::string out, err;
        EXPECT_EQ(run({"--verify", recording}, out, err), 1) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.rfind("EV & NEB: recording " + recording, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// The tests' own files as earlier builds left them (tests/earlier/).
fs::path earlier() { return fs::path(__FILE__).parent_path() / "earlier"; }

// Verified, a recording ends well (status 0) only where it says how its game
// ended: a campaign's end, or the end of an attempt at the one stage it
// plays. Cut short, forged or followed by more, it is refused (status 1).
TEST_F(Recording, VerifySaysWhetherTheGameWasPlayedToItsEnd)
{
    const std::string demo = read((fs::path(services::datafolder()) / "demo.rec").string());
    auto upto = [&demo](const std::string& marker) { return demo.substr(0, demo.find(marker)); };
    const std::string body = demo.substr(demo.find('\n') + 1);
    const std::string route1 = read((fs::path(__FILE__).parent_path() / "routes" / "stage1.rec").string());
    // Five deaths in stage 1 with quick retry: no story is shown again.
    std::string lost = services::headerline({4, true}) + "\nmenu ENTER +1\nenter story1 +1\nenter story2 +1\n";
    for (int death = 0; death < 5; ++death) {
        lost += "enter intro1 +1\n";
        for (int frame = 0; frame < 11; ++frame) lost += "frame R\n";
        lost += "end 1 death 11\n";
    }
    lost += "over lost in stage 1\n";
    // A game of the tests' own stage file (evneb --stage), lost once and won, then its score.
    const fs::path stage = fs::path(__FILE__).parent_path() / "stagefiles" / "custom.stage";
    fs::copy_file(stage, folder / "custom.stage");
    const std::string stagegame =
        services::headerline({}) + "\nstage custom.stage " + services::contenthash(read(stage.string())) + "\n" +
        read((stage.parent_path() / "custom.rec").string()) + "enter score +900\nover score 1970\n";
    struct ending {
        const char* what;
        std::string text;
        int status;
        std::string said;  // stdout ends with it (status 0), or stderr holds it (status 1)
    };
    const ending cases[] = {
        {"a campaign won", demo, 0, "stage 4: completion after 201 frames\nscore 1631\n"},
        {"a campaign lost", lost, 0, "stage 1: death after 11 frames\nlost in stage 1\n"},
        {"a campaign quit", recordingtext(quitinstage1()), 0, "stage 1: quit after 4 frames\nquit in stage 1\n"},
        {"a practice best (one stage from its intro)", route1, 0, "stage 1: completion after 47 frames\n"},
        {"a game of a stage file", stagegame, 0, "stage 2: completion after 26 frames\nscore 1970\n"},
        {"empty", "", 1, "game.rec: it cannot be read"},
        {"its first line alone", services::headerline({}) + "\n", 1, "line 1: it holds nothing after its first line"},
        {"cut in a stage", upto("end 2 completion"), 1,
         "it ends in the middle of a stage, before the game's end: it is cut short"},
        {"cut between stages", upto("enter intro2"), 1, "it ends at intro2, before the game's end: it is cut short"},
        {"cut at the menu before any game", services::headerline({}) + "\nmenu F1 +10\nenter help +10\n", 1,
         "line 3: it ends at the menu before any game there has ended"},
        {"a forged score", upto("over score") + "over score 1700\n", 1,
         "the recording says 'over score 1700', but the campaign ended: score 1631"},
        {"a forged end of a stage", upto("end 1 completion 47") + "end 1 completion 40\n", 1,
         "the recording says 'end 1 completion 40', but stage 1 ended in completion after 47 frames"},
        {"lines after the campaign's end", demo + "menu ESC +100\n", 1, "'menu ESC' is more after the end of the game"},
        {"keys after the campaign's end", demo + "frame R\n", 1, "'frame R' where the main menu is up"},
        {"keys after the stage's end", route1 + "frame R\n", 1, "'frame R' where the game waits for Enter at score"},
        {"another rules version", "evneb-recording 2 rules 2 game 1.3 speed 4\n" + body, 1,
         "line 1: it was played under rules 2 (EV & NEB 1.3), which this game does not know; it plays rules 1"},
        {"an earlier build's game of a stage file", read((earlier() / "custom.rec").string()), 0, "score 1970\n"},
    };
    for (const ending& c : cases) {
        evneb::resetheadless();
        // The earlier build's recording finds its stage file beside it.
        const std::string recording = file("game.rec");
        fs::copy_file(earlier() / "custom.stage", folder / "custom.stage", fs::copy_options::overwrite_existing);
        if (c.text == stagegame) fs::copy_file(stage, folder / "custom.stage", fs::copy_options::overwrite_existing);
        std::ofstream(recording, std::ios::binary | std::ios::trunc) << c.text;
        std::string out, err;
        EXPECT_EQ(run({"--verify", recording}, out, err), c.status) << c.what << "\n" << err;
        if (c.status == 0) {
            EXPECT_EQ(err, "") << c.what;
            ASSERT_GE(out.size(), c.said.size()) << c.what << ": " << out;
            EXPECT_EQ(out.substr(out.size() - c.said.size()), c.said) << c.what << ": " << out;
        } else {
            EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
}

// A recording names a stage file by its own name and hash, never where the
// player keeps it; played back, the file is looked for beside the recording,
// among the player's stages and the game's own, or where --stage says.
TEST_F(Recording, StageFileIsFoundWhereverTheRecordingIsPlayed)
{
    const fs::path stage = fs::path(__FILE__).parent_path() / "stagefiles" / "custom.stage";
    const std::string hash = services::contenthash(read(stage.string()));
    const std::string text = services::headerline({}) + "\nstage custom.stage " + hash + "\n" +
                             read((stage.parent_path() / "custom.rec").string());
    const fs::path player = folder / "player";
    fs::create_directories(folder / "away");
    std::ofstream(file("away/game.rec")) << text;
    struct where {
        const char* what;
        std::vector<fs::path> copies;  // where custom.stage is put
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const where cases[] = {
        {"beside the recording", {folder / "away"}, {}, 0, ""},
        {"among the player's stages", {player / "stages"}, {}, 0, ""},
        {"named with --stage", {folder.path()}, {"--stage", file("custom.stage")}, 0, ""},
        {"nowhere", {}, {}, 1, "it plays the stage file custom.stage, which is not there (looked for in "},
        {"--stage naming another stage",
         {folder.path()},
         {"--stage", (earlier() / "custom.par").string()},
         1,
         "it plays the stage file custom.stage, and "},
    };
    for (const where& c : cases) {
        evneb::resetheadless();
        services::setplayerfolder(player.string());
        fs::remove_all(player);
        fs::remove(folder / "away" / "custom.stage");
        for (const fs::path& to : c.copies) {
            fs::create_directories(to);
            fs::copy_file(stage, to / "custom.stage", fs::copy_options::overwrite_existing);
        }
        std::vector<std::string> args{"--verify", file("away/game.rec")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(run(args, out, err), c.status) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
        if (c.status == 0) {
            EXPECT_EQ(out, "stage 2: death after 6 frames\nstage 2: completion after 26 frames\n") << c.what;
        }
    }
}

// --json says what the human lines say, field by field, and what a program
// needs besides: the stages' hashes, the rules and the versions.
TEST_F(Recording, JsonSaysWhatTheLinesSay)
{
    const std::string demo = (fs::path(services::datafolder()) / "demo.rec").string();
    const std::string route = (fs::path(__FILE__).parent_path() / "routes" / "stage3.rec").string();
    for (const std::string& recording : {demo, route}) {
        evneb::resetheadless();
        std::string lines, json, err;
        ASSERT_EQ(run({"--verify", recording}, lines, err), 0) << err;
        evneb::resetheadless();
        ASSERT_EQ(run({"--verify", recording, "--json"}, json, err), 0) << err;
        ASSERT_EQ(std::count(json.begin(), json.end(), '\n'), 1) << "one object on one line: " << json;
        const nlohmann::json v = nlohmann::json::parse(json);
        EXPECT_EQ(v["verified"], true);
        EXPECT_EQ(v["rules"], services::rulesversion);
        EXPECT_EQ(v["game"], "1.1");
        EXPECT_EQ(v["verifier"], services::gameversion);
        EXPECT_EQ(v["speed"], 4);
        EXPECT_EQ(v["quickretry"], false);
        // The attempts, as the lines give them.
        std::istringstream in(lines);
        std::string line, last;
        long long frames = 0;
        std::size_t attempt = 0;
        while (std::getline(in, line)) {
            last = line;
            if (line.rfind("stage ", 0) != 0) continue;
            ASSERT_LT(attempt, v["attempts"].size());
            const nlohmann::json& a = v["attempts"][attempt++];
            EXPECT_EQ("stage " + std::to_string(a["stage"].get<int>()) + ": " + a["end"].get<std::string>() +
                          " after " + std::to_string(a["frames"].get<int>()) + " frames",
                      line);
            frames += a["frames"].get<int>();
        }
        EXPECT_EQ(attempt, v["attempts"].size());
        EXPECT_EQ(v["frames"], frames);
        EXPECT_EQ(v["deaths"], 0);
        for (const nlohmann::json& s : v["stages"]) {
            const std::string path = services::datafolder() + "/stages/" + s["file"].get<std::string>();
            EXPECT_EQ(s["hash"], services::contenthash(read(path))) << path;
        }
        if (recording == demo) {
            EXPECT_EQ(v["recording"], "campaign");
            EXPECT_EQ(v["outcome"], "won");
            EXPECT_EQ("score " + std::to_string(v["score"].get<int>()), last);
            EXPECT_EQ(v["stages"].size(), 4u);
        } else {
            EXPECT_EQ(v["recording"], "stage");
            EXPECT_EQ(v["outcome"], "completion");
            EXPECT_TRUE(v["score"].is_null());
            ASSERT_EQ(v["stages"].size(), 1u);
            EXPECT_EQ(v["stages"][0]["stage"], 3);
        }
    }

    // Refused, it still says so in one object, with the line and the reason the lines give on stderr.
    evneb::resetheadless();
    const std::string text = read(demo);
    std::ofstream(file("cut.rec")) << text.substr(0, text.find("end 3 completion"));
    std::string json, err;
    EXPECT_EQ(run({"--verify", file("cut.rec"), "--json"}, json, err), 1);
    const nlohmann::json v = nlohmann::json::parse(json);
    EXPECT_EQ(v["verified"], false);
    EXPECT_NE(err.find("line " + std::to_string(v["line"].get<int>()) + ": " + v["reason"].get<std::string>()),
              std::string::npos)
        << err;
    EXPECT_EQ(v["attempts"].size(), 2u) << "stages 1 and 2 were played before it ran out";
    EXPECT_TRUE(v["outcome"].is_null()) << "a recording refused ends nowhere";
}

// --trace writes the state of every frame the recording plays, as the
// golden runs keep it frame by frame; it never writes over a file unless forced.
TEST_F(Recording, TraceIsTheStateOfEveryFramePlayed)
{
    const fs::path tests = fs::path(__FILE__).parent_path();
    const std::pair<fs::path, fs::path> runs[] = {
        {tests / "routes" / "stage2.rec", tests / "golden" / "route2.jsonl"},
        {tests / "golden" / "stage4.rec", tests / "golden" / "stage4.jsonl"},
    };
    for (const auto& [recording, golden] : runs) {
        evneb::resetheadless();
        fs::remove(file("trace.jsonl"));
        std::string out, err;
        EXPECT_EQ(run({"--verify", recording.string(), "--trace", file("trace.jsonl")}, out, err), 0) << err;
        EXPECT_EQ(read(file("trace.jsonl")), read(golden.string())) << recording;
        EXPECT_FALSE(fs::exists(file("trace.jsonl.part")));
    }
    evneb::resetheadless();
    std::string out, err;
    const std::string route = (tests / "routes" / "stage1.rec").string();
    EXPECT_EQ(run({"--verify", route, "--trace", file("trace.jsonl")}, out, err), 2);
    EXPECT_NE(err.find("exists already; give --force"), std::string::npos) << err;
    EXPECT_EQ(read(file("trace.jsonl")), read((tests / "golden" / "stage4.jsonl").string()));
    evneb::resetheadless();
    EXPECT_EQ(run({"--verify", route, "--trace", file("trace.jsonl"), "--force"}, out, err), 0) << err;
    EXPECT_EQ(read(file("trace.jsonl")), read((tests / "golden" / "route1.jsonl").string()));
}

}  // namespace
}  // namespace evneb
