// Files from strangers: a stage folder, a par, a recording or a picture made
// by someone the player does not know, as a hostile one would be made. Each
// is answered at once with a message naming the file, never waited on and
// never read whole when it is too large; the writer never writes through a
// name that is already there; a new best is never lost, whatever step it is
// stopped at, on a full disk too; and what a crash leaves is tidied at the
// next start.
#include "platform/headless.h"
#include "program.h"
#include "services/bests.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/parfiles.h"
#include "services/picturefiles.h"
#include "services/playerfolder.h"
#include "services/scores.h"
#include "services/settings.h"
#include "services/stagefiles.h"
#include "shell/mystages.h"
#include "shell/practice.h"
#include "stages/stages.h"
#include "tests/support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

const std::string secret = "the player's own file\n";

class StrangerFiles : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setplayerfolder(folder.string());
        fs::create_directories(stages);
        fs::create_directories(elsewhere);
        writetext(outside, secret);
    }
    void TearDown() override
    {
        services::setfilehook({});
        services::resetjournal();
        headlessgame::TearDown();
    }

    scratchfolder scratch;
    fs::path folder = scratch / "evneb";
    fs::path stages = folder / "stages";
    fs::path runs = folder / "runs";
    fs::path elsewhere = scratch / "elsewhere";  // outside every folder the game writes
    fs::path outside = elsewhere / "secret.txt";
};

// Runs the program to its end; stdout and stderr go to `out` and `err`.
int runcaptured(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = -1;
    try {
        status = runprogram(args);
    } catch (const headless::outofscript&) {
        status = -1;  // still running at the deadline
    }
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    services::freeallpictures();
    return status;
}

// A recording of one stage file that names `stage` on its stage line (by
// its own name: it is looked for beside the recording and among the
// player's stages).
std::string recordingof(const fs::path& stage)
{
    return "evneb-recording 2 rules 1 game 1.1 speed 4\nstage " + stage.filename().string() + " " +
           std::string(64, 'a') + "\nenter intro2 +600\nframe -\nend 2 quit 1\n";
}

// The id of a process that has ended.
pid_t endedprocess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- names followed

// What may stand under a stage file's name in a stranger's folder. Each one
// is listed by F5 and F6 as a stage that cannot be read, practising it says
// why, and a recording or --stage naming it is refused with the file's name:
// all at once, none of it waited on or read whole.
struct hostile {
    const char* what;
    std::function<bool(const fs::path& at, const fs::path& outside)> make;  // false: cannot be made here
    const char* problem;                                                    // what the stage's problem says
    const char* refused;                                                    // why a recording's search passes it by
};

const hostile hostiles[] = {
    {"a FIFO", [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0600) == 0; },
     "it is not a file (a FIFO, a device or a folder)", "not a file"},
    {"a device (the zero device)",
     [](const fs::path& at, const fs::path&) { return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0; },
     "it is not a file (a FIFO, a device or a folder)", "not a file"},
    {"a 3 GB sparse file",
     [](const fs::path& at, const fs::path&) {
         const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
         const bool made = fd >= 0 && ftruncate(fd, 3LL * 1024 * 1024 * 1024) == 0;
         if (fd >= 0) close(fd);
         return made;
     },
     "it is too large to be a stage file", "too large"},
    {"a file one byte larger than a stage file may be",
     [](const fs::path& at, const fs::path&) {
         writetext(at, std::string(services::largeststagefile + 1, '#'));
         return true;
     },
     "it is too large to be a stage file", "too large"},
    {"a link to a file of the player's",
     [](const fs::path& at, const fs::path& outside) {
         fs::create_symlink(outside, at);
         return true;
     },
     "a link, which the game does not follow", "a link, which the game does not follow"},
    {"a link to the zero device",
     [](const fs::path& at, const fs::path&) {
         fs::create_symlink("/dev/zero", at);
         return true;
     },
     "a link, which the game does not follow", "a link, which the game does not follow"},
};

TEST_F(StrangerFiles, WhatStandsUnderAStagesNameIsAnsweredAtOnce)
{
    for (const hostile& h : hostiles) {
        SCOPED_TRACE(h.what);
        evneb::resetheadless();
        services::setplayerfolder(folder.string());
        fs::remove_all(stages);
        fs::create_directories(stages);
        const fs::path file = stages / "hostile.stage";
        if (!h.make(file, outside)) {
            // Only a device cannot be made without the right to: then no folder a player unpacks holds one either.
            EXPECT_EQ(errno, EPERM) << std::strerror(errno);
            std::printf("%s: not made here (%s)\n", h.what, std::strerror(errno));
            continue;
        }

        // F5: listed after the campaign's and the examples, with its reason; practising it says why.
        const std::vector<practicestage> all = practicestages();
        ASSERT_EQ(all.size(), 8u);
        EXPECT_EQ(all[7].title, "HOSTILE");
        EXPECT_EQ(all[7].key, "");
        EXPECT_EQ(all[7].problem, h.problem);
        try {
            practise(all[7]);
            ADD_FAILURE() << "it was practised";
        } catch (const services::badstagefile& bad) {
            EXPECT_EQ(services::describe(bad), file.string() + ": " + h.problem);
        }
        // F6: listed as a stage that cannot be read.
        const std::vector<ownstage> own = ownstages();
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].name, "hostile.stage");
        EXPECT_EQ(own[0].title, "");

        // A recording naming it, verified as the high-score table verifies a run.
        const fs::path recording = scratch / "hostile.rec";
        writetext(recording, recordingof(file));
        std::string out, err;
        evneb::resetheadless();
        services::setplayerfolder(folder.string());
        EXPECT_EQ(runcaptured({"--verify", recording.string()}, out, err), 1);
        EXPECT_TRUE(contains(err, recording.string() + ", line 2: it plays the stage file hostile.stage")) << err;
        EXPECT_TRUE(contains(err, file.string() + " is " + h.refused)) << err;
        EXPECT_EQ(out, "");
        // The file named on the command line: refused with its name before any window.
        evneb::resetheadless();
        headless::setdeadline(0);  // refused before anything is shown, or it fails at once
        EXPECT_EQ(runcaptured({"--stage", file.string()}, out, err), 1);
        EXPECT_EQ(err.rfind("EV & NEB: stage file " + file.string(), 0), 0u) << err;
        EXPECT_FALSE(headless::windowopened());
        EXPECT_EQ(readtext(outside), secret);
    }
}

// The same kinds of file where a stage file's picture stands beside it: each
// is named with its whole path (not as one of the data folder's files), as a
// fault of the stage file's line that names it, and the program ends with
// status 1 before any window.
TEST_F(StrangerFiles, WhatStandsUnderAPicturesNameIsRefusedWithItsPath)
{
    const fs::path file = stages / "mine.stage";
    fs::copy_file(fs::path(services::datafolder()) / "stages" / "extra" / "beams.stage", file);
    const std::string background = services::loadstagefile(file.string()).background;
    struct row {
        const char* what;
        std::function<void(const fs::path& at)> make;
        std::string reason;
    };
    const std::vector<row> rows = {
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, "not a file"},
        {"a link to the zero device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
         "a link, which the game does not follow"},
        {"a 20000x20000 picture",
         [](const fs::path& at) {
             std::vector<char> bytes(54);
             bytes[0] = 'B';
             bytes[1] = 'M';
             putlittle(bytes, 10, 54, 4);
             putlittle(bytes, 14, 40, 4);
             putlittle(bytes, 18, 20000, 4);
             putlittle(bytes, 22, 20000, 4);
             putlittle(bytes, 26, 1, 2);
             putlittle(bytes, 28, 24, 2);
             writeall(at, bytes);
         },
         "too large (20000x20000 pixels; a picture is at most 640x480)"},
        {"a 641x1 picture, one column past the screen",
         [](const fs::path& at) {
             std::vector<char> bytes(54 + 644 * 4);  // 641 pixels of 32 bits, a row of 2564 bytes
             bytes[0] = 'B';
             bytes[1] = 'M';
             putlittle(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
             putlittle(bytes, 10, 54, 4);
             putlittle(bytes, 14, 40, 4);
             putlittle(bytes, 18, 641, 4);
             putlittle(bytes, 22, 1, 4);
             putlittle(bytes, 26, 1, 2);
             putlittle(bytes, 28, 32, 2);
             writeall(at, bytes);
         },
         "too large (641x1 pixels; a picture is at most 640x480)"},
        {"a 5 MB file", [](const fs::path& at) { writeall(at, std::vector<char>(5 * 1024 * 1024, 'B')); },
         "too large (a file of more than 4 MiB; a picture is at most 640x480)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path picture = stages / (background + ".bmp");
        fs::remove(picture);
        r.make(picture);
        EXPECT_EQ(services::pictureproblem(stagepicture(background, stages.string())), r.reason);
        std::string out, err;
        evneb::resetheadless();
        headless::setdeadline(0);  // refused before anything is shown, or it fails at once
        EXPECT_EQ(runcaptured({"--stage", file.string()}, out, err), 1);
        EXPECT_EQ(err, "EV & NEB: stage file " + file.string() + ", line 9, at '" + background + "': the picture " +
                           picture.string() + " beside the stage file is " + r.reason + "\n");
        EXPECT_FALSE(headless::windowopened());
        EXPECT_EQ(services::livepictures(), 0);
    }
    // While the stage is played, a picture refused then is named where it is.
    fs::remove(stages / (background + ".bmp"));
    writetext(stages / (background + ".bmp"), "not a picture");
    try {
        stage s = buildstage(services::loadstagefile(file.string()), stages.string());
        runstage(s);
        ADD_FAILURE() << "the stage was played";
    } catch (const services::badpicture& bad) {
        EXPECT_EQ(bad.folder, stages.string());
        EXPECT_EQ(bad.file, background + ".bmp");
        EXPECT_EQ(bad.reason, "not a BMP picture");
    }
    services::freeallpictures();
}

// A run the table names and the cache are looked for in the player's folder
// alone, never through a link, and never waited on; nor is a stage a run names.
TEST_F(StrangerFiles, RunsTheTablesNameAreReadOnlyWhereTheyBelong)
{
    services::setverifier(EVNEB_PROGRAM);
    fs::create_directories(runs);
    fs::create_symlink(fs::path(services::datafolder()) / "demo.rec", runs / "linked.rec");
    ASSERT_EQ(mkfifo((runs / "fifo.rec").c_str(), 0600), 0);
    // A run whose stage, beside it, is a FIFO: the verifier answers, and the table with it.
    writetext(runs / "fifostage.rec", recordingof(runs / "hostile.stage"));
    ASSERT_EQ(mkfifo((runs / "hostile.stage").c_str(), 0600), 0);
    writetext(folder / "scores.txt",
              "evneb-scores 1\n"
              "1631 4 2025-03-01T14:05 linked.rec LINKED\n"
              "1631 4 2025-03-01T14:05 fifo.rec FIFO\n"
              "1631 4 2025-03-01T14:05 fifostage.rec FIFO STAGE\n");
    for (const services::scoreentry& e : services::loadscores()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(services::verification(e.run), e.name == "FIFO STAGE" ? "does not verify" : "missing");
        EXPECT_FALSE(services::proven(e));
    }
    std::string table;
    ASSERT_TRUE(services::describescores(table));
    EXPECT_TRUE(contains(table, "FIFO STAGE")) << table;
    EXPECT_TRUE(headless::warnings().empty());
}

// A recording's line of a megabyte is named by its number, and quoted cut short.
TEST_F(StrangerFiles, AMegabyteLineIsQuotedCutShort)
{
    const fs::path recording = scratch / "long.rec";
    writetext(recording,
              "evneb-recording 2 rules 1 game 1.1 speed 4\nmenu ENTER +0\n" + std::string(1 << 20, 'x') + "\n");
    std::string out, err;
    EXPECT_EQ(runcaptured({"--verify", recording.string()}, out, err), 1);
    EXPECT_TRUE(contains(err, recording.string() + ", line 3: 'xxxxxxxx")) << err.substr(0, 300);
    EXPECT_LT(err.size(), 200u) << err.substr(0, 300);
}

// F5 and F6 warn about a stage they cannot read with its line and word, as --stage does.
TEST_F(StrangerFiles, StageMenusNameTheLineAndWord)
{
    writetext(stages / "broken.stage", "evneb-stage 1\nnumber 9\n");
    const std::string said =
        (stages / "broken.stage").string() + ", line 2, at '9': the stage's number is a whole number from 1 to 4";
    // F5: the eighth line is the player's own stage, after the campaign's four and the three examples.
    long long t = 100;
    for (int k : {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}) {
        headless::press(k, t, t + 50);
        t += 200;
    }
    headless::press(KEY_ESC, t + 500, t + 550);
    practicemenu();
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_EQ(headless::warnings()[0], "the stage file " + said + "; it cannot be practised");
    // F6: the only stage.
    headless::reset();
    headless::press(KEY_ENTER, 100, 150);
    headless::press(KEY_ESC, 600, 650);
    mystages();
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_EQ(headless::warnings()[0], "the stage file " + said + "; it cannot be played");
}

// A folder of more stage files than any player keeps is listed in part, with one warning.
TEST_F(StrangerFiles, CountlessStageFilesAreListedInPart)
{
    for (std::size_t n = 0; n <= mostownstages; ++n)
        writetext(stages / ("s" + std::to_string(10000 + n) + ".stage"), "");
    const std::vector<practicestage> all = practicestages();
    ASSERT_EQ(all.size(), 4 + 3 + mostownstages);  // the campaign's, the examples and as many of the player's
    EXPECT_EQ(all.back().title, "S" + std::to_string(10000 + mostownstages - 1));
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_EQ(headless::warnings()[0], stages.string() + " holds 1001 stage files; the first 1000 by name are listed");
}

// A best's run that cannot be used as a ghost is dropped with its line and why.
TEST_F(StrangerFiles, AGhostThatCannotBeUsedSaysWhy)
{
    fs::create_directories(runs);
    writetext(folder / "bests.txt", "evneb-bests 1\nstage 1 60 best-1-x.rec\nsegments 0 0 0 0\n");
    writetext(runs / "best-1-x.rec", "evneb-recording 2 rules 1 game 1.1 speed 4\nframe Q\n");
    practicestage one;
    std::string problem;
    ASSERT_TRUE(practicechoice("1", one, problem)) << problem;
    playpart({"enter intro1 +600", "frame E", "pause Y +600"}, [&] { practise(one); });
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_EQ(headless::warnings()[0], "the ghost of your best is not shown: " + (runs / "best-1-x.rec").string() +
                                           ", line 2: a frame line holds the keys L, R, U and E, each at most once, "
                                           "or -");
}

// ---------------------------------------------------------------- the writer

// A folder shipped with links named as the writer's temporaries were once
// named (NAME.par.new-PID), for every process id up to 32768 and this one:
// keeping a par writes the par, and nothing a link points at.
TEST_F(StrangerFiles, ALinkFarmNeverGetsWrittenThrough)
{
    const fs::path stage = stages / "tower.stage", par = stages / "tower.par";
    fs::copy_file(fs::path(services::datafolder()) / "stages" / "extra" / "beams.stage", stage);
    for (long pid = 1; pid <= 32768; ++pid) fs::create_symlink(outside, par.string() + ".new-" + std::to_string(pid));
    if (getpid() > 32768) fs::create_symlink(outside, par.string() + ".new-" + std::to_string(getpid()));
    // And the very name the writer picks, made a link just before it is opened.
    int planted = 0;
    services::setfilehook([&](services::filestep step, const std::string& path) {
        if (step == services::filestep::create && planted++ < 3) fs::create_symlink(outside, path);
        return true;
    });
    services::stagepar kept;
    kept.hash = services::filehash(stage.string());
    kept.winnable = true;
    kept.frames = 49;
    std::string problem;
    ASSERT_TRUE(services::keepparfile(par.string(), kept, "tower.stage", problem)) << problem;
    services::setfilehook({});
    EXPECT_EQ(planted, 4) << "three names taken, the fourth made";
    EXPECT_EQ(readtext(outside), secret);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(par)));
    services::stagepar back;
    ASSERT_TRUE(services::loadparfile(par.string(), back, problem)) << problem;
    EXPECT_EQ(back.frames, 49);
    // A link standing in the par's own place, to a file that is no par: left as it is, as any such file.
    fs::remove(par);
    fs::create_symlink(outside, par);
    EXPECT_FALSE(services::keepparfile(par.string(), kept, "tower.stage", problem));
    EXPECT_TRUE(contains(problem, "is left as it is")) << problem;
    EXPECT_EQ(readtext(outside), secret);
    EXPECT_TRUE(fs::is_symlink(par));
}

// A stages folder that is itself a link (the player keeps it elsewhere on
// purpose) stays a link, and its par lands where it points.
TEST_F(StrangerFiles, TheFoldersOwnLinksAreKept)
{
    fs::remove_all(stages);
    fs::create_symlink(elsewhere, stages);
    fs::copy_file(fs::path(services::datafolder()) / "stages" / "extra" / "beams.stage", stages / "beams.stage");
    std::string problem;
    services::stagepar kept;
    kept.hash = services::filehash((stages / "beams.stage").string());
    ASSERT_TRUE(services::keepparfile((stages / "beams.par").string(), kept, "beams.stage", problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(stages));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "beams.par"));
}

// A lock file that is a link to nothing: its target is never made, and the table is read all the same.
TEST_F(StrangerFiles, ALockThatIsALinkMakesNothing)
{
    fs::create_directories(folder);
    const fs::path target = elsewhere / "made-by-the-game";
    fs::create_symlink(target, folder / "scores.lock");
    writetext(folder / "scores.txt", "evneb-scores 1\n1500 4 2025-03-01T14:05 - EV\n");
    EXPECT_EQ(services::loadscores().size(), 1u);
    EXPECT_EQ(services::loadscores().size(), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    ASSERT_EQ(headless::warnings().size(), 1u) << "said once";
    EXPECT_TRUE(contains(headless::warnings()[0], (folder / "scores.lock").string() + " is a link"));
}

// ---------------------------------------------------------------- a new best

// The bests as they stand: frames of stage 1's best, and its run's text ("" for none).
struct beststate {
    int frames = 0;
    std::string run, text;
};

class NewBest : public StrangerFiles {
protected:
    void SetUp() override
    {
        StrangerFiles::SetUp();
        lay();
    }
    // The best before: stage 1 in 60 frames, its run in runs/.
    void lay()
    {
        fs::create_directories(runs);
        writetext(folder / "bests.txt", "evneb-bests 1\nstage 1 60 best-1-old.rec\nsegments 0 0 0 0\n");
        writetext(runs / "best-1-old.rec", "the old best\n");
    }
    beststate now() const
    {
        beststate b;
        const services::bests kept = services::loadbests();
        const services::stagebest* one = kept.find("1");
        if (!one) return b;
        b.frames = one->frames;
        b.run = one->run;
        std::error_code error;
        if (!b.run.empty() && fs::is_regular_file(fs::symlink_status(runs / b.run, error)))
            b.text = readtext(runs / b.run);
        return b;
    }
    // Everything in the player's folder and runs/, by name.
    std::vector<std::string> files() const
    {
        std::vector<std::string> all;
        for (const fs::path& f : {folder, runs})
            for (const fs::directory_entry& e : fs::directory_iterator(f))
                if (!e.is_directory()) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    // The steps a new best takes, in order.
    std::vector<std::string> steps()
    {
        std::vector<std::string> taken;
        services::setfilehook([&](services::filestep step, const std::string& path) {
            static const char* const names[] = {"create", "write", "sync", "rename", "remove"};
            taken.push_back(std::string(names[static_cast<int>(step)]) + " " + fs::path(path).filename().string());
            return true;
        });
        EXPECT_TRUE(services::notepractice("1", 47, "the new best\n"));
        services::setfilehook({});
        return taken;
    }
    void restart()
    {
        fs::remove_all(folder);
        lay();
        services::setplayerfolder(folder.string());  // a new program's run: its one warning not yet given
    }
};

// The new run, then bests.txt naming it, then the beaten run goes.
TEST_F(NewBest, WritesTheRunThenTheBestsThenRemovesTheOldRun)
{
    const std::vector<std::string> taken = steps();
    ASSERT_EQ(taken.size(), 9u);
    const std::string run = now().run;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(contains(taken[i], run)) << taken[i];
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(contains(taken[i], "bests.txt")) << taken[i];
    EXPECT_EQ(taken[8], "remove best-1-old.rec");
    EXPECT_EQ(now().frames, 47);
    EXPECT_EQ(now().text, "the new best\n");
    EXPECT_FALSE(fs::exists(runs / "best-1-old.rec"));
}

// Killed at every step (the process ends there, nothing after it happens):
// the bests always name a run that is there, the old or the new, and the
// next start leaves no temporary and no run that nothing names.
TEST_F(NewBest, AKillAtAnyStepKeepsABestAndItsRun)
{
    const std::size_t count = steps().size();
    for (std::size_t k = 1; k <= count; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        restart();
        const pid_t child = fork();
        if (child == 0) {
            std::size_t step = 0;
            services::setfilehook([&](services::filestep, const std::string&) {
                if (++step == k) _exit(9);
                return true;
            });
            services::notepractice("1", 47, "the new best\n");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "not stopped at that step";
        const beststate b = now();
        EXPECT_TRUE((b.frames == 60 && b.text == "the old best\n") || (b.frames == 47 && b.text == "the new best\n"))
            << b.frames << " " << b.run << " '" << b.text << "'";
        services::tidyplayerfolder();
        services::removeunnamedbests();
        std::vector<std::string> left = files();
        left.erase(std::remove(left.begin(), left.end(), "bests.lock"), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{b.run, "bests.txt"})) << "only the best and its run";
        EXPECT_EQ(now().text, b.text);
    }
}

// A full disk at any step: the write fails, says so, and the old best and
// its run stay whole; a failed removal of the beaten run leaves only litter.
TEST_F(NewBest, AFullDiskAtAnyStepKeepsTheOldBestWhole)
{
    const std::vector<std::string> taken = steps();
    for (std::size_t k = 1; k <= taken.size(); ++k) {
        SCOPED_TRACE("failing " + taken[k - 1]);
        restart();
        headless::reset();
        std::size_t step = 0;
        services::setfilehook([&](services::filestep, const std::string&) { return ++step != k; });
        const bool kept = services::notepractice("1", 47, "the new best\n");
        services::setfilehook({});
        const beststate b = now();
        if (k < taken.size()) {
            EXPECT_FALSE(kept);
            EXPECT_EQ(b.frames, 60);
            EXPECT_EQ(b.text, "the old best\n");
            ASSERT_EQ(headless::warnings().size(), 1u);
            EXPECT_TRUE(contains(headless::warnings()[0], "could not be written")) << headless::warnings()[0];
            EXPECT_EQ(files(), (std::vector<std::string>{"best-1-old.rec", "bests.lock", "bests.txt"}));
        } else {
            EXPECT_TRUE(kept);
            EXPECT_EQ(b.text, "the new best\n");
            services::removeunnamedbests();  // the next start
            EXPECT_FALSE(fs::exists(runs / "best-1-old.rec"));
        }
    }
}

// A run whose first line meets a full disk is not kept.
TEST_F(StrangerFiles, ARunThatCannotBeWrittenIsNotKept)
{
    services::setfilehook(
        [](services::filestep step, const std::string&) { return step != services::filestep::write; });
    std::string problem;
    const std::string path = services::newrunpath();
    EXPECT_FALSE(services::beginrun(path, {}, problem));
    EXPECT_TRUE(contains(problem, path)) << problem;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_TRUE(contains(headless::warnings()[0], "could not be written")) << headless::warnings()[0];
}

// ---------------------------------------------------------------- the next start

// What a crash left: the writer's temporaries and empty runs of programs no
// longer running go as the program starts; a running program's, a run that
// holds something and a stranger's file of another name stay.
TEST_F(StrangerFiles, TheNextStartRemovesWhatACrashLeft)
{
    const std::string dead = std::to_string(endedprocess()), alive = std::to_string(getpid());
    fs::create_directories(runs);
    const fs::path settings = scratch / "config" / "settings.cfg";
    fs::create_directories(settings.parent_path());
    const std::vector<fs::path> gone = {
        folder / ("scores.txt.new-" + dead),
        folder / ("bests.txt.new-" + dead + "-0123abcd"),
        runs / ("best-1-20250301-140211.rec.new-" + dead + "-89abcdef"),
        stages / ("tower.par.new-" + dead),
        settings.parent_path() / ("settings.cfg.new-" + dead + "-00000000"),
        runs / ("20250301-140211-" + dead + ".rec"),
        runs / ("20250301-140211-" + dead + "-2.rec"),
    };
    const std::vector<fs::path> kept = {
        folder / ("scores.txt.new-" + alive + "-0123abcd"),
        runs / ("20250301-140211-" + alive + ".rec"),
        stages / "notes.new-mine",
        stages / ("tower.par.new-" + dead + "-not-ours"),
    };
    for (const fs::path& f : gone) writetext(f, f.extension() == ".rec" ? "" : "half a file");
    for (const fs::path& f : kept) writetext(f, f.extension() == ".rec" ? "" : "kept");
    writetext(runs / ("20250301-140212-" + dead + ".rec"), "evneb-recording 1 game 1.1 speed 4\n");
    std::string out, err;
    headless::setdeadline(0);
    services::setsettingspath(settings.string());
    EXPECT_EQ(runcaptured({}, out, err), -1) << err;
    for (const fs::path& f : gone) EXPECT_FALSE(fs::exists(f)) << f;
    for (const fs::path& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(runs / ("20250301-140212-" + dead + ".rec")));
}

// ---------------------------------------------------------------- a newer game's files

// A table or bests of a later format are a newer game's: left untouched with
// a message saying so, and never written over; --scores only prints, so a
// table it cannot read stays where it is.
TEST_F(StrangerFiles, ANewerGamesFilesAreLeftUntouched)
{
    const std::string newer = "evneb-scores 2\n1631 4 2025-03-01T14:05 - EV AND NEB\n";
    writetext(folder / "scores.txt", newer);
    std::string out, err;
    EXPECT_EQ(runcaptured({"--scores"}, out, err), 1);
    EXPECT_EQ(out, "");
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_EQ(headless::warnings()[0], "the high-score table " + (folder / "scores.txt").string() +
                                           " was written by a newer EV & NEB (format 2; this game reads format 1); "
                                           "it is left as it is, and no score is kept");
    EXPECT_TRUE(services::loadscores().empty());
    services::scoreentry e;
    e.score = 2000;
    e.name = "OLDER";
    e.date = "2025-03-01T14:05";
    EXPECT_EQ(services::addscore(e), 0);
    EXPECT_EQ(readtext(folder / "scores.txt"), newer);

    const std::string bests = "evneb-bests 7\nstage 1 40 -\n";
    writetext(folder / "bests.txt", bests);
    EXPECT_FALSE(services::notepractice("1", 47, ""));
    EXPECT_EQ(readtext(folder / "bests.txt"), bests);

    const std::string damaged = "evneb-scores 1\n1500 4 2025-03-0";
    writetext(folder / "scores.txt", damaged);
    headless::reset();
    EXPECT_EQ(runcaptured({"--scores"}, out, err), 1);
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_TRUE(contains(headless::warnings()[0], "line 2: an entry is cut short); it is left as it is"))
        << headless::warnings()[0];
    EXPECT_EQ(readtext(folder / "scores.txt"), damaged);
    std::vector<std::string> names;
    for (const fs::directory_entry& f : fs::directory_iterator(folder)) names.push_back(f.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return contains(n, "damaged"); }),
              0);
}

// ---------------------------------------------------------------- the tools

// routefinder on a stage whose picture is bad: a message naming it and status 1.
TEST_F(StrangerFiles, RouteFinderNamesABadPictureAndEnds)
{
    const fs::path stage = stages / "custom.stage";
    fs::copy_file(fs::path(__FILE__).parent_path() / "stagefiles" / "custom.stage", stage);
    const fs::path picture = stages / (services::loadstagefile(stage.string()).background + ".bmp");
    writetext(picture, "BM");
    const fs::path err = scratch / "err.txt";
    std::string program = EVNEB_ROUTEFINDER, file = stage.string();
    char* args[] = {program.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "it died of signal " << WTERMSIG(status) << ": " << readtext(err);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readtext(err), "routefinder: " + picture.string() + ": truncated\n");
}

}  // namespace
}  // namespace evneb
