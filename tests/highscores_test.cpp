// The high-score table: its file (read, written, damaged, locked) and the
// runs behind it.
#include "shell/highscores.h"
#include "platform/headless.h"
#include "services/scores.h"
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

std::string readtext(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

services::scoreentry entry(int score, const std::string& name, const std::string& run = "")
{
    services::scoreentry e;
    e.score = score;
    e.name = name;
    e.date = "2025-03-01T14:05";
    e.run = run;
    return e;
}

std::vector<std::string> names(const std::vector<services::scoreentry>& entries)
{
    std::vector<std::string> all;
    for (const services::scoreentry& e : entries) all.push_back(e.name);
    return all;
}

class HighScores : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setplayerfolder(folder.string());
        services::setverifier(EVNEB_PROGRAM);
    }

    scratchfolder scratch;
    fs::path folder = scratch / "evneb";
    fs::path table = folder / "scores.txt";

    void writetable(const std::string& text)
    {
        fs::create_directories(folder);
        std::ofstream(table, std::ios::binary) << text;
    }
    // The demo, a run that verifies to 1631, kept in runs/ as `name`.
    void keepdemo(const std::string& name)
    {
        fs::create_directories(folder / "runs");
        fs::copy_file(services::datafolder() + "/demo.rec", folder / "runs" / name);
    }
};

TEST_F(HighScores, TableReadsBackAsWritten)
{
    std::vector<services::scoreentry> entries = {entry(1631, "EV AND NEB", "20250301-140211-42.rec"),
                                                 entry(-35, "X", "")};
    entries[1].speed = 9;
    const std::string text = services::writescores(entries);
    EXPECT_EQ(text,
              "evneb-scores 1\n"
              "1631 4 2025-03-01T14:05 20250301-140211-42.rec EV AND NEB\n"
              "-35 9 2025-03-01T14:05 - X\n");
    std::vector<services::scoreentry> back;
    std::string problem;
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
    EXPECT_EQ(services::placefor({}, -500), 0) << "a negative score is a score like any other";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(services::addscore(entry(1000 + 10 * i, "N" + std::to_string(i))), 1);
    EXPECT_EQ(services::addscore(entry(1040, "TIE")), 7) << "after the earlier 1040";
    EXPECT_EQ(services::addscore(entry(500, "LOW")), 0) << "an eleventh does not make it";
    const std::vector<services::scoreentry> entries = services::loadscores();
    EXPECT_EQ(names(entries), (std::vector<std::string>{"N9", "N8", "N7", "N6", "N5", "N4", "TIE", "N3", "N2", "N1"}))
        << "N0, the eleventh best, fell off";
    EXPECT_FALSE(services::makestable(1010));
    EXPECT_TRUE(services::makestable(1011));
    EXPECT_TRUE(headless::warnings().empty());
}

TEST_F(HighScores, DamagedTablesAreSetAsideOrShownUnmarked)
{
    const std::string top = "evneb-scores 1\n";
    struct damaged {
        const char* what;
        std::string text;
        const char* warning;  // null: the table is read as it stands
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
        scratch.clear();
        headless::reset();
        services::setplayerfolder(folder.string());
        keepdemo("demo.rec");
        writetable(d.text);
        const std::vector<services::scoreentry> entries = services::loadscores();
        EXPECT_EQ(static_cast<int>(entries.size()), d.entries);
        if (d.warning) {
            ASSERT_EQ(headless::warnings().size(), 1u);
            const std::string& said = headless::warnings()[0];
            EXPECT_NE(said.find(d.warning), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(table)) << "renamed aside";
            std::vector<fs::path> aside;
            for (const fs::directory_entry& f : fs::directory_iterator(folder))
                if (f.path().filename().string().rfind("scores.txt.damaged-", 0) == 0) aside.push_back(f.path());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readtext(aside[0]), d.text) << "kept as it was";
            EXPECT_NE(said.find(aside[0].string()), std::string::npos) << "the warning names it: " << said;
            EXPECT_EQ(services::addscore(entry(1200, "NEW")), 1) << "a new table starts";
            EXPECT_EQ(names(services::loadscores()), std::vector<std::string>{"NEW"});
            EXPECT_EQ(headless::warnings().size(), 1u);
        } else {
            EXPECT_TRUE(headless::warnings().empty());
            EXPECT_FALSE(services::proven(entries[0])) << "no run verifies to it";
            EXPECT_EQ(readtext(table), d.text) << "never changed by reading";
        }
    }
}

TEST_F(HighScores, TwoProcessesEndingAtOnceBothKeepTheirEntries)
{
    // Each adds 40 scores, one odd and one even, as fast as it can; without
    // the lock, one would write over the other's new entries.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const int parity = child == 0 ? 0 : 1;
    for (int i = 0; i < 40; ++i) services::addscore(entry(100 + 2 * i + parity, child == 0 ? "CHILD" : "PARENT"));
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<int> scores;
    for (const services::scoreentry& e : services::loadscores()) scores.push_back(e.score);
    EXPECT_EQ(scores, (std::vector<int>{179, 178, 177, 176, 175, 174, 173, 172, 171, 170}));
}

TEST_F(HighScores, RunsOfTheTableAreKeptAndOfTheOthersTheLastTwenty)
{
    fs::create_directories(folder / "runs");
    auto run = [](int n) {
        char name[40];
        std::snprintf(name, sizeof name, "20250301-1400%02d-7.rec", n);
        return std::string(name);
    };
    for (int n = 0; n < 30; ++n) std::ofstream(folder / "runs" / run(n)) << "a run\n";
    writetable("evneb-scores 1\n1500 4 2025-03-01T14:00 " + run(1) + " OLD\n1400 4 2025-03-01T14:00 " + run(3) +
               " OLDER\n");
    services::pruneruns();
    std::vector<std::string> kept;
    for (int n = 0; n < 30; ++n)
        if (fs::exists(folder / "runs" / run(n))) kept.push_back(run(n));
    std::vector<std::string> want = {run(1), run(3)};
    for (int n = 10; n < 30; ++n) want.push_back(run(n));
    EXPECT_EQ(kept, want);
}

}  // namespace
}  // namespace evneb
