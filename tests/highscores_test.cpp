// The high-score table: its file (read, written, damaged, locked, in a
// folder that cannot be written), the runs behind it, the campaigns that
// enter it (a name typed or chosen on the pad) and those that do not, and the
// table's screen with the mark of a run that verifies to its score.
#include "shell/highscores.h"
#include "platform/headless.h"
#include "program.h"
#include "services/journal.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/scores.h"
#include "services/settings.h"
#include "shell/campaign.h"
#include "tests/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

// The speed is left at what a new scoreentry holds, which the table tests see written as 4. An
// empty `run` stands for an entry with no recording behind it and is written as "-".
services::scoreentry entry(int score, const std::string& name, const std::string& run = "")
{
    services::scoreentry e;
    e.score = score;
    e.name = name;
    e.date = "2025-03-01T14:05";
    e.run = run;
    return e;
}

// Keeps the table's order, so comparing the result with a list checks who is in the table and at
// which rank in one step.
std::vector<std::string> names(const std::vector<services::scoreentry>& entries)
{
    std::vector<std::string> all;
    for (const services::scoreentry& e : entries) all.push_back(e.name);
    return all;
}

// Gives each test a player's folder of its own inside a scratch folder. SetUp only names that
// folder and does not create it, so a test starts with no table, and the helpers that write files
// create the folders they need.
class HighScores : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setplayerfolder(folder.string());
        services::setverifier(EVNEB_PROGRAM);
    }

    // The order of these three members matters: members are initialised as declared, `folder` is
    // built from `scratch` and `table` from `folder`.
    scratchfolder scratch;
    fs::path folder = scratch / "evneb";
    fs::path table = folder / "scores.txt";

    // Replaces the table with exactly these bytes. The binary mode matters for the damaged tables,
    // which hold a zero byte and are later compared byte for byte.
    void writetable(const std::string& text)
    {
        fs::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test reads it.
        std::ofstream(table, std::ios::binary) << text;
    }
    // The demo, a run that verifies to 1631, kept in runs/ as `name`.
    void keepdemo(const std::string& name)
    {
        // copy_file fails if the target is already there, so a test that keeps the demo again
        // under the same name must clear the scratch folder first.
        fs::create_directories(folder / "runs");
        fs::copy_file(services::datafolder() + "/demo.rec", folder / "runs" / name);
    }
};

TEST_F(HighScores, TableReadsBackAsWritten)
{
    // The second entry covers the odd values: a negative score and no run. The first has spaces in
    // its name, which can be read back because the name is the last field of its line.
    std::vector<services::scoreentry> entries = {entry(1631, "EV AND NEB", "20250301-140211-42.rec"),
                                                 entry(-35, "X", "")};
    // Differs from the 4 that a new entry holds, so a speed lost in writing or reading would show.
    entries[1].speed = 9;
    const std::string text = services::writescores(entries);
    EXPECT_EQ(text,
              "evneb-scores 1\n"
              "1631 4 2025-03-01T14:05 20250301-140211-42.rec EV AND NEB\n"
              "-35 9 2025-03-01T14:05 - X\n");
    std::vector<services::scoreentry> back;
    std::string problem;
    // Stops the test on failure, with the reader's own words, since the checks below index into
    // `back`.
    ASSERT_TRUE(services::readscores(text, back, problem)) << problem;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "EV AND NEB");
    EXPECT_EQ(back[0].run, "20250301-140211-42.rec");
    EXPECT_EQ(back[1].score, -35);
    EXPECT_EQ(back[1].speed, 9);
    EXPECT_EQ(back[1].run, "");
}

TEST_F(HighScores, ElevenFallsOffAndTiesKeepTheEarlierFirst)
{
    // placefor counts places from 0, while addscore returns a rank from 1 and keeps 0 for a score
    // that was not entered.
    EXPECT_EQ(services::placefor({}, -500), 0) << "a negative score is a score like any other";
    // The scores rise from 1000 to 1090, so each new entry goes in at the top and gets rank 1.
    // Afterwards N9 leads and N0 is tenth.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(services::addscore(entry(1000 + 10 * i, "N" + std::to_string(i))), 1);
    // 1090, 1080, 1070, 1060, 1050 and the earlier 1040 stand before it, which makes it seventh
    // and pushes N0 with its 1000 out.
    EXPECT_EQ(services::addscore(entry(1040, "TIE")), 7) << "after the earlier 1040";
    EXPECT_EQ(services::addscore(entry(500, "LOW")), 0) << "an eleventh does not make it";
    const std::vector<services::scoreentry> entries = services::loadscores();
    EXPECT_EQ(names(entries), (std::vector<std::string>{"N9", "N8", "N7", "N6", "N5", "N4", "TIE", "N3", "N2", "N1"}))
        << "N0, the eleventh best, fell off";
    // The lowest entry is now N1 with 1010. An equal score would rank after it, as an eleventh, so
    // 1011 is the least that still gets in.
    EXPECT_FALSE(services::makestable(1010));
    EXPECT_TRUE(services::makestable(1011));
    EXPECT_TRUE(headless::warnings().empty());
}

// What each damaged table gives: set aside with one warning and a new table
// started, or read as it stands and shown without the mark.
TEST_F(HighScores, DamagedTablesAreSetAsideOrShownUnmarked)
{
    const std::string top = "evneb-scores 1\n";
    struct damaged {
        const char* what;
        std::string text;
        const char* warning;  // null: the table is read as it stands
        // How many entries loadscores is to return; 0 for a table that is set aside.
        int entries;
    };
    const std::vector<damaged> cases = {
        {"binary", top + std::string("1631 4 2025-03-01T14:05 - EV\0\x01\xff\n", 32), "it is not text", 0},
        {"truncated line", top + "1500 4 2025-03-01T14:05 - EV\n1400 4 2025-03-0", "line 3: an entry is cut short", 0},
        {"name too long", top + "1500 4 2025-03-01T14:05 - ABCDEFGHIJKLM\n", "line 2: the name is longer than 12", 0},
        {"not a table", "1500 4 2025-03-01T14:05 - EV\n", "line 1: it does not start with", 0},
        {"empty", "", "it is empty", 0},
        {"eleven entries",
         top +
             [] {
                 std::string lines;
                 for (int i = 0; i < 11; ++i) lines += "1000 4 2025-03-01T14:05 - EV\n";
                 return lines;
             }(),
         "line 12: more than ten entries", 0},
        {"above the proven best",
         top + "9999 4 2025-03-01T14:05 demo.rec BOASTER\n1631 4 2025-03-01T14:05 demo.rec EV\n", nullptr, 2},
        {"missing run", top + "1500 4 2025-03-01T14:05 gone.rec EV\n", nullptr, 1},
    };
    for (const damaged& d : cases) {
        SCOPED_TRACE(d.what);
        // Each case starts from an empty folder: files set aside by the case before would be
        // counted again below, and keepdemo could not copy over its own earlier file.
        scratch.clear();
        // The warnings are counted for each case, so those of the case before have to be gone
        // before the table is loaded.
        headless::reset();
        services::setplayerfolder(folder.string());
        keepdemo("demo.rec");
        writetable(d.text);
        const std::vector<services::scoreentry> entries = services::loadscores();
        EXPECT_EQ(static_cast<int>(entries.size()), d.entries);
        if (d.warning) {
            // An assertion that ends the test, because the next line takes the first warning.
            ASSERT_EQ(headless::warnings().size(), 1u);
            const std::string& said = headless::warnings()[0];
            EXPECT_NE(said.find(d.warning), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(table)) << "renamed aside";
            // The end of the new file name is not fixed, so the file is looked for by how its name
            // begins; rfind with position 0 matches only at the start.
            std::vector<fs::path> aside;
            for (const fs::directory_entry& f : fs::directory_iterator(folder))
                if (f.path().filename().string().rfind("scores.txt.damaged-", 0) == 0) aside.push_back(f.path());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readtext(aside[0]), d.text) << "kept as it was";
            EXPECT_NE(said.find(aside[0].string()), std::string::npos) << "the warning names it: " << said;
            // Rank 1 for a score of 1200 shows that nothing from the damaged table, such as the
            // 1500 in some cases, was carried over.
            EXPECT_EQ(services::addscore(entry(1200, "NEW")), 1) << "a new table starts";
            EXPECT_EQ(names(services::loadscores()), std::vector<std::string>{"NEW"});
            // Still the one warning from the first load: adding to the new table and reading it
            // back give no further one.
            EXPECT_EQ(headless::warnings().size(), 1u);
        } else {
            EXPECT_TRUE(headless::warnings().empty());
            // Only the first entry is checked. In the case above the proven best, the second one
            // claims 1631, which is what the demo does verify to.
            EXPECT_FALSE(services::proven(entries[0])) << "no run verifies to it";
            EXPECT_EQ(readtext(table), d.text) << "never changed by reading";
        }
    }
}

TEST_F(HighScores, EditedScoreIsShownWithoutTheMark)
{
    keepdemo("demo.rec");
    // Both entries name the same run, which verifies to 1631, so only the first can be proven. The
    // lower score stands first on purpose: loading keeps the order of the file and does not sort
    // it again.
    writetable(
        "evneb-scores 1\n"
        "1631 4 2025-03-01T14:05 demo.rec PROVEN\n"
        "1700 4 2025-03-01T14:06 demo.rec EDITED\n");
    const std::vector<services::scoreentry> entries = services::loadscores();
    ASSERT_EQ(entries.size(), 2u) << "sorted as the file says";
    EXPECT_TRUE(services::proven(entries[0]));
    EXPECT_FALSE(services::proven(entries[1]));
    // Watchable asks less than proven: the run has to play through, but it need not reach the
    // score that the entry claims.
    EXPECT_TRUE(services::watchable(entries[1])) << "its run plays through, to another score";
    // The score found by verifying is kept in a file of its own beside the table.
    EXPECT_NE(readtext(folder / "verified.txt").find(" score 1631\n"), std::string::npos) << "cached";

    // On the screen: the mark on the first row only.
    shot shown;
    // highscores() returns only once the player leaves the screen, so the key and the picture are
    // set on the virtual clock before the call. The picture at 100 ms must come before Esc at 200
    // ms.
    headless::press(KEY_ESC, 200, 260);
    shootat(100, shown);
    EXPECT_EQ(highscores(), 0) << "Esc: back to the menu";
    ASSERT_TRUE(shown);
    EXPECT_TRUE(showstext(shown, 40, 20, "HIGH SCORES"));
    EXPECT_TRUE(showstext(shown, 40, 76, "  1.  PROVEN          1631      4  2025-03-01"));
    EXPECT_TRUE(showstext(shown, 40, 98, "  2.  EDITED          1700      4  2025-03-01"));
    // Counts pixels of the mark's green in a box 20 wide and 12 high at the right of a row, and
    // asks for more than 5 so that the exact shape does not matter. The rows are 22 apart, so the
    // box for 76 covers 74 to 85, the one for 98 covers 96 to 107, and neither sees the other's
    // mark.
    auto marked = [&](int y) {
        int green = 0;
        for (int x = 420; x < 440; ++x)
            for (int dy = -2; dy < 10; ++dy) green += shown.pixel(x, y + dy) == makecol(40, 200, 60);
        return green > 5;
    };
    EXPECT_TRUE(marked(76));
    EXPECT_FALSE(marked(98));

    // And on standard output.
    testing::internal::CaptureStdout();
    // The printed table gives the full time where the screen shows only the day, and says yes or
    // no in place of the mark. It has to work without opening a window.
    EXPECT_EQ(runprogram({"--scores"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(headless::windowopened());
    EXPECT_NE(out.find("   1  PROVEN          1631      4  2025-03-01T14:05  yes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   2  EDITED          1700      4  2025-03-01T14:06  no\n"), std::string::npos) << out;
}

TEST_F(HighScores, EmptyTableSaysSo)
{
    // No table file exists here at all, which counts as an empty table on the screen and in print,
    // each with its own words.
    shot empty;
    headless::press(KEY_ESC, 200, 260);
    shootat(100, empty);
    EXPECT_EQ(highscores(), 0);
    EXPECT_TRUE(showstext(empty, 40, 76, "No scores yet: win a campaign to enter the table."));
    testing::internal::CaptureStdout();
    EXPECT_EQ(runprogram({"--scores"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The high-score table is empty.\n");
}

TEST_F(HighScores, UnwritableFolderGivesOneWarningAndTheGameGoesOn)
{
    // root writes anywhere; a file in the way of the folder stops even root.
    fs::create_directories(folder.parent_path());
    // With a plain file at this path the folder can neither be created nor written into.
    std::ofstream(folder) << "a file, not a folder";
    // A table that cannot be written gives 0, the same answer as for a score that does not make
    // it.
    EXPECT_EQ(services::addscore(entry(1200, "EV")), 0);
    EXPECT_EQ(services::addscore(entry(1300, "NEB")), 0);
    EXPECT_EQ(recordrun(), "");
    // Three calls failed to write, two for scores and one for a run, but the player is told once.
    ASSERT_EQ(headless::warnings().size(), 1u) << "one warning";
    EXPECT_NE(headless::warnings()[0].find("could not be written"), std::string::npos) << headless::warnings()[0];
}

TEST_F(HighScores, TwoProcessesEndingAtOnceBothKeepTheirEntries)
{
    // Each adds 40 scores, one odd and one even, as fast as it can; without
    // the lock, one would write over the other's new entries.
    pid_t child = fork();
    // From here on two processes run this code; a failed fork gives -1 and must stop the test
    // before the loop.
    ASSERT_GE(child, 0);
    // The child adds the even scores 100 to 178 and the parent the odd ones 101 to 179, so no
    // score comes twice and each tells who added it.
    const int parity = child == 0 ? 0 : 1;
    for (int i = 0; i < 40; ++i) services::addscore(entry(100 + 2 * i + parity, child == 0 ? "CHILD" : "PARENT"));
    // Leaves at once, without destructors or the rest of the test program. Otherwise the child
    // would tear down the scratch folder the parent still uses and go on to run tests itself.
    if (child == 0) _exit(0);
    int status = 0;
    // The table may be read only after the child has ended, or its last scores could still be on
    // their way.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<int> scores;
    for (const services::scoreentry& e : services::loadscores()) scores.push_back(e.score);
    // The ten best of both together, alternating between parent and child. If one process had
    // written over the other's new entries, a number would be missing here and a lower one would
    // have moved up.
    EXPECT_EQ(scores, (std::vector<int>{179, 178, 177, 176, 175, 174, 173, 172, 171, 170}));
}

TEST_F(HighScores, RunsOfTheTableAreKeptAndOfTheOthersTheLastTwenty)
{
    fs::create_directories(folder / "runs");
    // The two-digit number makes the names sort in the order in which the files are written, so
    // the newest are the same by name and by age.
    auto run = [](int n) {
        char name[40];
        std::snprintf(name, sizeof name, "20250301-1400%02d-7.rec", n);
        return std::string(name);
    };
    for (int n = 0; n < 30; ++n) std::ofstream(folder / "runs" / run(n)) << "a run\n";
    // The table names runs 1 and 3, both older than the last twenty, so only their entries can
    // save them.
    writetable("evneb-scores 1\n1500 4 2025-03-01T14:00 " + run(1) + " OLD\n1400 4 2025-03-01T14:00 " + run(3) +
               " OLDER\n");
    services::pruneruns();
    std::vector<std::string> kept;
    for (int n = 0; n < 30; ++n)
        if (fs::exists(folder / "runs" / run(n))) kept.push_back(run(n));
    // Of the 28 runs not in the table the last twenty are 10 to 29, which leaves 22 files. `kept`
    // is gathered by rising number, so `want` is built in that order too.
    std::vector<std::string> want = {run(1), run(3)};
    for (int n = 10; n < 30; ++n) want.push_back(run(n));
    EXPECT_EQ(kept, want);
}

// How the name entry takes keys: typed, on the pad, and the name offered.
TEST_F(HighScores, NameEntryTakesTypedAndPadLetters)
{
    struct row {
        const char* offered;
        // Case matters here: a small v is the pad's down, a capital V is a typed letter.
        const char* keys;  // letters type; ^ v > < up, down, right, left; # Backspace
        const char* name;
    };
    // The offered name stands until the first key: a letter or up replaces it, Backspace clears it
    // whole, and right accepts it so that X is added. A new pad letter starts from a blank lying
    // between Z and A: up gives A, five ups E, down Z, five downs V, and up then down the blank
    // again. Twelve letters are the limit, after which typing and the pad's up change nothing.
    const row rows[] = {
        {"AGENT", "", "AGENT"},
        {"AGENT", "EV 7", "EV 7"},
        {"AGENT", "#", ""},
        {"AGENT", ">X", "AGENTX"},
        {"AGENT", "^^^^^>vvvvv", "EV"},
        {"", "^^^^^<", ""},
        {"", "^^^^^>", "E"},
        {"", "v", "Z"},
        {"", "vv", "Y"},
        {"", "^v", " "},
        {"", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
        {"", "ABCDEFGHIJKL^", "ABCDEFGHIJKL"},
        {"", " EV ", "EV"},
    };
    for (const row& r : rows) {
        nameentry editor(r.offered);
        for (const char* k = r.keys; *k; ++k) {
            switch (*k) {
            case '^': editor.up(); break;
            case 'v': editor.down(); break;
            case '>': editor.right(); break;
            case '<':  // the pad's left takes a letter back, as Backspace does
            case '#': editor.backspace(); break;
            default: editor.type(*k);
            }
        }
        // The name comes back without blanks at either end, so the row with a lone blank expects
        // an empty name.
        std::string want = r.name;
        while (!want.empty() && want.back() == ' ') want.pop_back();
        while (!want.empty() && want.front() == ' ') want.erase(0, 1);
        EXPECT_EQ(editor.name(), want) << r.offered << " then " << r.keys;
    }
}

// ---------------------------------------------------------------- live campaigns

// How long each screen that waits for Enter stays up, in the order a
// campaign with no deaths shows them.
struct wait {
    const char* screen;
    // Counted from the start of the screen's rest to the press of Enter, in virtual milliseconds.
    int ms;
};
const wait waits[] = {
    {"story1", 600}, {"story2", 600}, {"intro1", 600}, {"intro2", 600}, {"story3", 600},
    {"intro3", 600}, {"intro4", 600}, {"story4", 600}, {"score", 600},
};

// The whole program with a player at the headless keyboard who wins the
// campaign on the winning routes with no death; at the name entry
// `atname` is called with the virtual time from which it may press keys.
// After the game-over picture the player presses Esc in the menu.
int winlive(const std::function<void(long long)>& atname, const std::vector<std::string>& args = {})
{
    // Indexed by stage less one, then by frame; each frame lists the keys held down during it.
    std::vector<std::vector<std::vector<int>>> scripts;
    for (int stage = 1; stage <= 4; ++stage) scripts.push_back(framekeys(routescript(stage)));
    // The next entry of `waits` to be answered. It equals the size of `waits` once the score
    // screen is done, and goes one past that when the name entry has been reached.
    std::size_t waited = 0;
    int stage = 0, frame = 0;
    // The hook is called at each rest with its length, and the length is what tells where the
    // program stands: 500 on a screen waiting for a key, `delay` between the frames of a stage,
    // 3000 and 2000 for the pictures before the menu. A change to one of these lengths in the game
    // has to be made here as well.
    headless::onrest([&](int ms) {
        const long long now = headless::now();
        if (ms == 3000) {
            headless::press(KEY_ENTER, now + 3000 + 500, now + 3000 + 550);
        } else if (ms == 500 && waited < std::size(waits)) {
            const wait& w = waits[waited++];
            headless::press(KEY_ENTER, now + w.ms, now + w.ms + 50);
            if (std::string(w.screen).rfind("intro", 0) == 0) {
                // The sixth character of "intro3" is the stage's number. Its script starts over at
                // frame 0, to be played by the frame rests that follow this screen.
                stage = w.screen[5] - '0';
                frame = 0;
            }
        } else if (ms == 500 && waited == std::size(waits)) {
            // Keeps this branch from being taken again at the name entry's next rest of 500 ms,
            // which would press the keys a second time.
            ++waited;
            // From here on frame rests press nothing; otherwise releaseall would let go of keys
            // that `atname` has pressed.
            stage = 0;
            atname(now + 500);
        } else if (ms == delay && stage > 0) {
            // Letting go of everything first leaves exactly this frame's keys held. Once the
            // script has run out, no key is down.
            headless::releaseall();
            const std::vector<std::vector<int>>& script = scripts[stage - 1];
            if (frame < static_cast<int>(script.size()))
                for (int key : script[frame]) headless::hold(key, true);
            ++frame;
        } else if (ms == 2000 && waited >= std::size(waits)) {
            headless::press(KEY_ESC, now + 2500, now + 2550);
        }
    });
    int status = runprogram(args);
    // The hook refers to local variables of this function, so it must be removed before they go
    // out of scope.
    headless::onrest({});
    return status;
}

// Presses each key for 100 ms, one every 200 ms from `from`.
void pressall(const std::vector<int>& keys, long long from)
{
    for (int key : keys) {
        headless::press(key, from, from + 100);
        from += 200;
    }
}

// A folder that does not exist gives an empty list instead of an exception. The files come in no
// particular order.
std::vector<fs::path> runsin(const fs::path& folder)
{
    std::vector<fs::path> runs;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        runs.push_back(it->path());
    return runs;
}

TEST_F(HighScores, WonCampaignEntersTheTableWithATypedName)
{
    const fs::path settings = scratch / "settings.cfg";
    // Keeps the test away from the real settings, since entering a name writes to them.
    services::setsettingspath(settings.string());
    const fs::path session = scratch / "session.rec";
    shot asked;
    bool named = false;
    int status = winlive(
        [&](long long from) {
            named = true;
            shootat(from, asked);
            // Backspace first clears the offered AGENT. The picture is taken 100 ms before it,
            // while that name still stands.
            pressall({KEY_BACKSPACE, KEY_E, KEY_V, KEY_SPACE, KEY_7, KEY_ENTER}, from + 100);
        },
        {"--record", session.string()});
    EXPECT_EQ(status, 0);
    for (const std::string& w : headless::warnings()) ADD_FAILURE() << w;
    ASSERT_TRUE(named) << "the name entry came after the score";
    EXPECT_TRUE(showstext(asked, 40, 40, "A NEW HIGH SCORE: 1631, RANK 1"));
    EXPECT_TRUE(showstext(asked, 136, 80, "AGENT")) << "offered to a player who has entered no name yet";

    const std::vector<services::scoreentry> entries = services::loadscores();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "EV 7");
    EXPECT_EQ(entries[0].score, 1631);
    EXPECT_EQ(entries[0].speed, 4);
    EXPECT_TRUE(services::proven(entries[0])) << "its run verifies to 1631";
    EXPECT_NE(readtext(settings).find("name = EV 7"), std::string::npos) << "kept to be offered next time";

    // The run, and the --record file as well, holding the same campaign.
    const std::string run = readtext(folder / "runs" / entries[0].run);
    // A kept run starts with an Enter in the menu without delay, however long the player really
    // waited there, so it can be played from the start of the program.
    EXPECT_EQ(run.rfind(services::headerline({}) + "\nmenu ENTER +0\nenter story1 +", 0), 0u) << run;
    // The ending is 16 characters long with its line break; nothing may follow the score.
    EXPECT_EQ(run.substr(run.size() - 16), "over score 1631\n");
    const std::string recorded = readtext(session);
    // Compared only from the first story screen on, because the time spent in the menu differs,
    // and searched for inside the session because that goes on to the menu's Esc.
    EXPECT_NE(recorded.find(run.substr(run.find("enter story1"))), std::string::npos);
    EXPECT_EQ(runsin(folder / "runs").size(), 1u);
}

// With a board set, a won campaign's run is offered to it after the name
// entry: the first time the game asks, and Y sends the run, whole, while
// the session's own recording holds nothing of the question.
TEST_F(HighScores, WonCampaignGoesToTheBoardOnceThePlayerSaysSo)
{
    const fs::path settings = scratch / "settings.cfg";
    // Only the board is set and no answer about sending, which is what makes the game ask.
    writetext(settings, "[online]\nboard = https://board.test\n");
    services::setsettingspath(settings.string());
    headless::serve("POST", "/api/v1/runs", {202, R"({"run":3,"state":"queued","url":"/api/v1/runs/3"})"});
    const fs::path session = scratch / "session.rec";
    shot asked;
    int status = winlive(
        [&](long long from) {
            // Enter alone takes the offered AGENT. The picture at 1000 ms falls between that and
            // the Y at 1200 ms, while the question is up.
            headless::press(KEY_ENTER, from + 100, from + 200);
            shootat(from + 1000, asked);
            headless::press(KEY_Y, from + 1200, from + 1300);
        },
        {"--record", session.string()});
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(asked);
    // The question has 28 characters of 8 pixels, so half its width is 4 * 28 = 112 and it starts
    // at 208, centred on 320.
    EXPECT_TRUE(showstext(asked, 320 - 4 * 28, 120, "SEND YOUR RUNS TO THE BOARD?"));
    EXPECT_NE(readtext(settings).find("submit = yes"), std::string::npos);
    const std::vector<services::scoreentry> entries = services::loadscores();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(headless::sent().size(), 1u);
    const platform::request& sent = headless::sent()[0];
    EXPECT_EQ(sent.url, "https://board.test/api/v1/runs");
    EXPECT_NE(sent.body.find("\"name\":\"AGENT\""), std::string::npos) << sent.body;
    EXPECT_NE(sent.body.find("over score 1631"), std::string::npos);
    const std::string recorded = readtext(session);
    // Between the campaign's end and the menu's Esc: the name, the question, nothing recorded.
    EXPECT_NE(recorded.find("over score 1631\nmenu ESC"), std::string::npos) << recorded;
}

TEST_F(HighScores, WonCampaignEntersTheTableWithAPadChosenName)
{
    headless::plugpad();
    // Pushes an axis for 100 ms and lets it return to the middle, so that each push counts as one
    // step. The values are captured by copy because the actions run long after this call has
    // returned.
    auto pad = [](int axis, int position, long long at) {
        headless::at(at, [=] { headless::padaxis(axis, position); });
        headless::at(at + 100, [=] { headless::padaxis(axis, 0); });
    };
    int status = winlive([&](long long from) {
        // E: a new letter from A, four up; then V: on from Z, four down; Start.
        long long t = from + 100;
        // Five pushes make E, since the first one only brings up A. Each takes 200 ms, so `t` is
        // then at the time for the push to the right.
        for (int i = 0; i < 5; ++i, t += 200) pad(7, -127, t);
        pad(6, 127, t);
        t += 200;
        for (int i = 0; i < 5; ++i, t += 200) pad(7, 127, t);
        headless::at(t, [] { headless::padbutton(7, true); });
        headless::at(t + 100, [] { headless::padbutton(7, false); });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names(services::loadscores()), std::vector<std::string>{"EV"});
}

// Stand-in stages that end the campaign at once.
void quitstage() { hero::level = 0; }
// A level of 0 ends the campaign as quit and a life of 0 as lost, which the recordings tell apart.
void loststage() { hero::life = 0; }

TEST_F(HighScores, QuitAndGameOverEnterNothing)
{
    for (void (*stage)() : {quitstage, loststage}) {
        // Leaves only this round's run to be found below.
        scratch.clear();
        campaigntable stages = {};
        stages[1].calls[0] = stage;
        playrecorded(stages, 1, 2);
        // The file itself must be missing: a campaign that was not won does not even start an
        // empty table.
        EXPECT_FALSE(fs::exists(table)) << "no entry";
        const std::vector<fs::path> runs = runsin(folder / "runs");
        ASSERT_EQ(runs.size(), 1u) << "every campaign is recorded";
        const std::string run = readtext(runs[0]);
        EXPECT_NE(run.find(stage == quitstage ? "over quit in stage 1\n" : "over lost in stage 1\n"), std::string::npos)
            << run;
    }
    EXPECT_TRUE(headless::warnings().empty());
}

}  // namespace
}  // namespace evneb
