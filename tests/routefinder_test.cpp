// The route finder on stage files (stages/routefinder.h), the par files it
// keeps beside them (services/parfiles.h), and the par on the intro of
// `evneb --stage FILE`. The four campaign stages, whose full searches take
// longer, are proven in tests/slow/campaignroutes_test.cpp.
#include "stages/routefinder.h"
#include "program.h"
#include "services/datafiles.h"
#include "services/parfiles.h"
#include "services/stagefiles.h"
#include "stages/routepars.h"
#include "stages/stages.h"
#include "tests/support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace evneb {
namespace {

using RouteFinder = headlessgame;
using ParFiles = headlessgame;
using StagePar = headlessgame;

std::string extrastage(const std::string& name) { return services::datafolder() + "/stages/extra/" + name + ".stage"; }

// A small stage won at the exit: the hero at the left end of a long floor,
// with the `rest` of the objects and the lists after them.
std::string smallstage(const std::string& rest)
{
    return "evneb-stage 1\nnumber 1\ntitle small\ncards stg1 lvl1\nbackground warehouse\nmusic none\nlives EV\n"
           "goal exit\nhero H 20 400 ev\nfloor F1 12 20 400 warehousefloor\n" +
           rest;
}

struct examplestage {
    const char* name;
    int frames;
};

// The fewest frames each example stage is won in, as its par file says.
const examplestage examples[] = {{"sparks", 53}, {"beams", 49}, {"swarm", 151}};

TEST_F(RouteFinder, ProvesTheExampleStagesAtTheirPars)
{
    for (const examplestage& e : examples) {
        const std::string path = extrastage(e.name);
        const routeanswer a = findroute(services::loadstagefile(path));
        EXPECT_EQ(a.verdict, routeverdict::won) << e.name << ": " << a.proof;
        EXPECT_EQ(a.frames, e.frames) << e.name;
        EXPECT_EQ(a.script.size(), static_cast<std::size_t>(e.frames)) << e.name;
        EXPECT_EQ(verdictline(a), "can be won in " + std::to_string(e.frames) + " frames");
        // The par file beside it is for the stage as it is now.
        const std::optional<services::stagepar> par = knownpar(path);
        ASSERT_TRUE(par) << e.name << ": no par file for the stage as it is";
        EXPECT_TRUE(par->winnable) << e.name;
        EXPECT_EQ(par->frames, e.frames) << e.name;
    }
    EXPECT_TRUE(headless::warnings().empty());
}

// Every par the game ships keeps a route that wins in the par's frames.
TEST_F(RouteFinder, ShippedParsKeepARouteThatWinsInPar)
{
    std::vector<std::string> paths;
    for (int n = 1; n <= 4; ++n) paths.push_back(campaignstagefile(n));
    for (const examplestage& e : examples) paths.push_back(extrastage(e.name));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::optional<services::stagepar> par = knownpar(path);
        ASSERT_TRUE(par && par->winnable);
        const routetrace trace = traceroute(services::loadstagefile(path), par->route);
        EXPECT_EQ(trace.end, ending::completion);
        EXPECT_EQ(static_cast<int>(trace.places.size()) - 1, par->frames);
    }
}

// Each line a winning script gives, played on a stage of its own, ends in
// completion on its last frame (the route finder checks it; here the script
// is played by the test itself, through the whole stage runner).
TEST_F(RouteFinder, WinningScriptCompletesOnItsLastLine)
{
    const services::stagefile file = services::loadstagefile(extrastage("sparks"));
    const routeanswer a = findroute(file);
    ASSERT_EQ(a.verdict, routeverdict::won) << a.proof;
    startcampaign(file.number);
    stage s = buildstage(file, std::filesystem::path(extrastage("sparks")).parent_path().string());
    const std::vector<snapshot> shots = playscript(s, a.script);
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots.back().end, ending::completion);
    EXPECT_EQ(shots.back().frame, a.frames);
}

struct unwinnable {
    const char* named;
    std::string text;
    const char* proof;  // part of the proof it must give
};

// The par files that come with the game name their stages by what decides
// their play, as the route finder keeps them now.
TEST_F(RouteFinder, TheGamesParFilesNameTheirStagesByTheirPlayHashes)
{
    std::vector<std::string> stages;
    for (int n = 1; n <= 4; ++n) stages.push_back(campaignstagefile(n));
    for (const examplestage& e : examples) stages.push_back(extrastage(e.name));
    for (const std::string& stage : stages) {
        services::stagepar par;
        std::string problem;
        ASSERT_TRUE(services::loadparfile(services::parpath(stage), par, problem)) << stage << ": " << problem;
        EXPECT_EQ(par.hash, services::playhash(services::loadstagefile(stage))) << stage;
    }
}

TEST_F(RouteFinder, ProvesStagesThatCannotBeWon)
{
    const unwinnable cases[] = {
        // The key on a floor 200 pixels up: no jump reaches it.
        {"key out of reach",
         smallstage("floor F2 2 400 200 warehousefloor\nkey K 400 200 key\nexit X 40 350 exit\n"
                    "holdlist F1 F2\nholdchain F1 F2\nlethal fall\ndraw F1 F2 K X H lives\n"),
         "the hero cannot reach the exit with the key"},
        // A fixed spike lies on the key: the hero reaches the exit only
        // without it, and every place it can take the key kills it.
        {"spike on the key",
         smallstage("spike T1 300 400 spike\nkey K 300 400 key\nexit X 500 350 exit\n"
                    "holdlist F1\nholdchain F1\nlethal T1 fall\ndraw F1 K X T1 H lives\n"),
         "the hero cannot reach the exit with the key from where it starts without touching a fixed spike"},
        // A chaser that never moves stands on the key: every state the stage
        // can reach is searched, and none takes the key and lives.
        {"chaser on the key",
         smallstage("chaser C1 300 400 enemy3\nkey K 300 400 key\nexit X 500 350 exit\n"
                    "holdlist F1\nholdchain F1\nlethal C1 fall\ndraw F1 K X C1 H lives\n"),
         "every state the stage can reach from its start was searched"},
        // The only floor of a countdown stage is above the hero: it falls off the screen.
        {"countdown with its floor overhead",
         "evneb-stage 1\nnumber 4\ntitle drop\ncards stg4 lvl4\nbackground safe\nmusic none\nlives NEB\n"
         "goal countdown 30\nhero H 290 100 neb\nfloor F1 2 400 0 safefloor\nholdlist F1\nholdchain F1\n"
         "lethal fall\ndraw F1 H lives distance\n",
         "every line dies before the countdown ends"},
    };
    for (const unwinnable& c : cases) {
        const routeanswer a = findroute(services::readstagefile(c.text, c.named));
        EXPECT_EQ(a.verdict, routeverdict::cannot) << c.named << ": " << a.proof;
        EXPECT_EQ(verdictline(a), "cannot be won") << c.named;
        EXPECT_NE(a.proof.find(c.proof), std::string::npos) << c.named << ": " << a.proof;
        EXPECT_TRUE(a.script.empty()) << c.named;
    }
}

// When the hero alone cannot reach the exit with the key, the answer holds
// every place the hero can stand: its start and the floor it walks, and
// none up by the key 200 pixels overhead. Other proofs hold none.
TEST_F(RouteFinder, AStageTheHeroAloneCannotWinNamesThePlacesItReaches)
{
    const routeanswer a = findroute(
        services::readstagefile(smallstage("floor F2 2 400 200 warehousefloor\nkey K 400 200 key\nexit X 40 350 exit\n"
                                           "holdlist F1 F2\nholdchain F1 F2\nlethal fall\ndraw F1 F2 K X H lives\n"),
                                "key out of reach"));
    ASSERT_EQ(a.verdict, routeverdict::cannot) << a.proof;
    ASSERT_FALSE(a.reached.empty());
    const auto has = [&](int x, int y) {
        return std::find(a.reached.begin(), a.reached.end(), std::make_pair(x, y)) != a.reached.end();
    };
    EXPECT_TRUE(has(20, 400));   // the start
    EXPECT_TRUE(has(500, 400));  // along the floor
    EXPECT_TRUE(std::is_sorted(a.reached.begin(), a.reached.end()));
    EXPECT_EQ(std::adjacent_find(a.reached.begin(), a.reached.end()), a.reached.end());
    for (const auto& [x, y] : a.reached) EXPECT_GT(y, 250) << x << "," << y;

    const routeanswer drop = findroute(services::readstagefile(
        "evneb-stage 1\nnumber 4\ntitle drop\ncards stg4 lvl4\nbackground safe\nmusic none\nlives NEB\n"
        "goal countdown 30\nhero H 290 100 neb\nfloor F1 2 400 0 safefloor\nholdlist F1\nholdchain F1\n"
        "lethal fall\ndraw F1 H lives distance\n",
        "countdown with its floor overhead"));
    EXPECT_EQ(drop.verdict, routeverdict::cannot);
    EXPECT_TRUE(drop.reached.empty()) << drop.proof;
}

struct countdownproof {
    const char* named;
    std::string rest;  // after the settings, the hero and its floor
    const char* proof;
};

// How a countdown stage is seen to be lived through, in its proof.
TEST_F(RouteFinder, ProvesCountdownStagesWithHowTheyAreLivedThrough)
{
    const countdownproof cases[] = {
        {"nothing to fear", "holdlist F1\nholdchain F1\nlethal fall\ndraw F1 H lives distance\n",
         "a line comes back to a state it was in 1 frame before"},
        {"a fall for ever",
         "chaser C1 20 20 enemy3\nholdlist F1\nholdchain F1\nmove C1\nlethal C1\ndraw F1 H C1 lives distance\n",
         "a line falls below every floor and everything else that kills"},
    };
    for (const countdownproof& c : cases) {
        const services::stagefile file = services::readstagefile(
            "evneb-stage 1\nnumber 4\ntitle hold\ncards stg4 lvl4\nbackground safe\nmusic none\nlives NEB\n"
            "goal countdown 9999\nhero H 290 300 neb\nfloor F1 1 270 300 safefloor\n" +
                c.rest,
            c.named);
        const routeanswer a = findroute(file);
        EXPECT_EQ(a.verdict, routeverdict::won) << c.named << ": " << a.proof;
        EXPECT_EQ(a.frames, 10000) << c.named;
        EXPECT_NE(a.proof.find(c.proof), std::string::npos) << c.named << ": " << a.proof;
        EXPECT_NE(a.proof.find("every win takes exactly 10000 frames"), std::string::npos) << a.proof;
        const routetrace trace = traceroute(file, a.script);
        EXPECT_EQ(trace.end, ending::completion) << c.named;
        EXPECT_EQ(trace.places.size(), 10001u) << c.named;
    }
}

// A hero that misses the lower floor falls for ever: that line is lost, and
// the stage is still proven.
TEST_F(RouteFinder, ProvesAStageWhereAFallHasNoEnd)
{
    const services::stagefile file = services::readstagefile(
        "evneb-stage 1\nnumber 1\ntitle long fall\ncards stg1 lvl1\nbackground warehouse\nmusic none\nlives EV\n"
        "goal exit\nhero H 20 200 ev\nfloor F1 4 20 200 warehousefloor\nfloor F2 2 400 400 warehousefloor\n"
        "key K 450 400 key\nexit X 440 350 exit\nholdlist F1 F2\nholdchain F1 F2\ndraw F1 F2 K X H lives\n",
        "longfall.stage");
    const routeanswer a = findroute(file);
    EXPECT_EQ(a.verdict, routeverdict::won) << a.proof;
    EXPECT_EQ(a.frames, 21);
    EXPECT_EQ(traceroute(file, a.script).end, ending::completion);
}

TEST_F(RouteFinder, IsUndecidedPastItsMemory)
{
    routelimits limits;
    limits.megabytes = 1;
    const routeanswer a = findroute(services::loadstagefile(extrastage("sparks")), limits);
    EXPECT_EQ(a.verdict, routeverdict::undecided);
    EXPECT_EQ(a.proof.rfind("out of memory for its states (1 MB)", 0), 0u) << a.proof;
}

TEST_F(RouteFinder, IsUndecidedPastItsTime)
{
    routelimits limits;
    limits.seconds = 0;
    const routeanswer a = findroute(services::loadstagefile(extrastage("sparks")), limits);
    EXPECT_EQ(a.verdict, routeverdict::undecided);
    EXPECT_FALSE(a.stopped);
    EXPECT_EQ(verdictline(a).rfind("undecided after ", 0), 0u) << verdictline(a);
}

// As an editor would run it: on a thread of its own, followed and stopped
// from another.
TEST_F(RouteFinder, RunsOnAThreadAndStopsWhenAsked)
{
    const services::stagefile file = services::loadstagefile(extrastage("swarm"));
    routecontrol control;
    routeanswer a;
    std::thread search([&] { a = findroute(file, {}, &control); });
    const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (control.progress().plays == 0 && std::chrono::steady_clock::now() < giveup)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const routeprogress seen = control.progress();
    control.stop();
    search.join();
    EXPECT_GT(seen.plays, 0);
    EXPECT_FALSE(seen.step.empty());
    EXPECT_EQ(a.verdict, routeverdict::undecided);
    EXPECT_TRUE(a.stopped);
    EXPECT_EQ(control.progress().step, "done");
}

TEST_F(ParFiles, ReadBackAsWritten)
{
    for (services::stagepar par :
         {services::stagepar{"0123456789abcdef", true, 53, {}}, services::stagepar{"fedcba9876543210", false, 0, {}},
          services::stagepar{"0123456789abcdef", true, 18, std::vector<std::string>(17, "frame R")}}) {
        if (par.frames == 18) par.route.emplace_back("frame LU");
        const std::string text = services::writeparfile(par, "x.stage");
        const services::stagepar back = services::readparfile(text, "x.par");
        EXPECT_EQ(back.hash, par.hash);
        EXPECT_EQ(back.winnable, par.winnable);
        EXPECT_EQ(back.frames, par.frames);
        EXPECT_EQ(back.route, par.route);
    }
    // A route sixteen frames to a line, lined up under the par.
    services::stagepar par{"0123456789abcdef", true, 18, std::vector<std::string>(17, "frame R")};
    par.route.emplace_back("frame LU");
    EXPECT_NE(services::writeparfile(par, "x.stage")
                  .find("par          18\nroute        R R R R R R R R R R R R R R R R\nroute        R LU\n"),
              std::string::npos)
        << services::writeparfile(par, "x.stage");
    EXPECT_EQ(services::parpath("a/tower.stage"), "a/tower.par");
    EXPECT_EQ(services::parpath("a/tower"), "a/tower.par");
    EXPECT_EQ(services::parpath("a/tower.txt"), "a/tower.txt.par");
}

struct badpar {
    const char* named;
    std::string text;
    const char* message;  // part of the problem it must give
};

TEST_F(ParFiles, BadFilesAreRefusedWithTheirFault)
{
    const std::string head = "evneb-par 1\n";
    const std::string hash = "hash 0123456789abcdef\n";
    const badpar cases[] = {
        {"empty", "", "it is empty"},
        {"only comments", "# nothing\n", "it is empty"},
        {"not text", head + hash + "par 5\n\x01", "not plain text"},
        {"another kind of file", "evneb-stage 1\n", "it is not a par file"},
        {"a later format", "evneb-par 2\n" + hash + "par 5\n", "format"},
        {"no hash", head + "par 5\n", "it has no hash line"},
        {"no par", head + hash, "it has no par line"},
        {"short hash", head + "hash 0123\npar 5\n", "64 lower-case hexadecimal digits"},
        {"capital hash", head + "hash 0123456789ABCDEF\npar 5\n", "64 lower-case hexadecimal digits"},
        {"hash twice", head + hash + hash + "par 5\n", "the hash is given twice"},
        {"par twice", head + hash + "par 5\npar 6\n", "the par is given twice"},
        {"par zero", head + hash + "par 0\n", "a whole number of frames from 1"},
        {"par negative", head + hash + "par -3\n", "a whole number of frames from 1"},
        {"par too many", head + hash + "par 99999999999\n", "a whole number of frames from 1"},
        {"par a word", head + hash + "par many\n", "a whole number of frames from 1"},
        {"a line too long", head + hash + "par 5 6\n", "a line of a par file is"},
        {"an unknown line", head + hash + "best 5\n", "'best' is not a line of a par file"},
        {"a route of no frames", head + hash + "par 2\nroute\n", "the keys of one frame or more"},
        {"a route's key not a key", head + hash + "par 2\nroute R X\n", "'X' is not the keys of a frame"},
        {"a route's keys out of order", head + hash + "par 2\nroute R UR\n", "'UR' is not the keys of a frame"},
        {"a route short of the par", head + hash + "par 3\nroute R R\n", "its route does not take the par's frames"},
        {"a route past the par", head + hash + "par 1\nroute R\nroute R\n", "its route does not take the par's"},
        {"a route of no win", head + hash + "par cannot\nroute R\n", "its route does not take the par's frames"},
    };
    for (const badpar& c : cases) {
        try {
            services::readparfile(c.text, "x.par");
            ADD_FAILURE() << c.named << ": read";
        } catch (const services::badparfile& bad) {
            EXPECT_NE(bad.what.find(c.message), std::string::npos) << c.named << ": " << bad.what;
            EXPECT_EQ(bad.file, "x.par") << c.named;
        }
    }
    // A file far bigger than any par file is not read at all.
    scratchfolder scratch;
    writetext(scratch / "big.par", head + hash + "par 5\n" + std::string(200000, '#'));
    services::stagepar par;
    std::string problem;
    EXPECT_FALSE(services::loadparfile((scratch / "big.par").string(), par, problem));
    EXPECT_FALSE(problem.empty());
    // No file is no fault.
    EXPECT_FALSE(services::loadparfile((scratch / "none.par").string(), par, problem));
    EXPECT_EQ(problem, "");
}

// The game on a stage file, until the intro's prompt: the intro as shown,
// then the close button.
struct intro {
    shot shown;
    int status = -1;
    std::string err;
};

intro runtointro(const std::vector<std::string>& args)
{
    intro seen;
    headless::onrest([&seen](int ms) {
        if (ms == 500 && !seen.shown) {
            seen.shown = takeshot();
            headless::closeat(headless::now() + 1000);
        }
    });
    testing::internal::CaptureStderr();
    seen.status = runprogram(args);
    seen.err = testing::internal::GetCapturedStderr();
    headless::onrest({});
    return seen;
}

// A copy of an example stage, pictures from the data folder, with or without its par.
struct stagecopy {
    scratchfolder scratch;
    std::string stage, par;
    stagecopy(const std::string& name, bool withpar)
        : stage((scratch / (name + ".stage")).string()), par((scratch / (name + ".par")).string())
    {
        std::filesystem::copy_file(extrastage(name), stage);
        if (withpar) std::filesystem::copy_file(services::parpath(extrastage(name)), par);
    }
};

TEST_F(StagePar, KnownParShowsOnTheIntro)
{
    stagecopy copy("sparks", true);
    const intro seen = runtointro({"--stage", copy.stage});
    ASSERT_TRUE(seen.shown) << seen.err;
    EXPECT_TRUE(showstext(seen.shown, 220, 310, "PAR: 53 FRAMES", true)) << seen.err;
    EXPECT_TRUE(headless::warnings().empty());
}

// A par is for what decides the stage's play: a comment, a new title or
// background keep it; a floor moved is another stage, with no par yet.
TEST_F(StagePar, ChangedStageShowsItsParOnlyWhileItPlaysTheSame)
{
    struct change {
        const char* named;
        std::string from, to;  // the text replaced, "" to add `to` at the end
        bool kept;
    };
    const change changes[] = {
        {"a comment", "", "# changed\n", true},
        {"a title and a background", "title        sparks\ncards        stg2 lvl2\nbackground   cave",
         "title        Sparks Two\ncards        stg2 lvl2\nbackground   safe", true},
        {"a floor moved", "floor        F2         5   300   290", "floor        F2         5   310   290", false},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.named);
        headless::reset();
        stagecopy copy("sparks", true);
        std::string text = readtext(copy.stage);
        if (c.from.empty())
            text += c.to;
        else
            text.replace(text.find(c.from), c.from.size(), c.to);
        writetext(copy.stage, text);
        EXPECT_EQ(bool(knownpar(copy.stage)), c.kept);
        const intro seen = runtointro({"--stage", copy.stage});
        ASSERT_TRUE(seen.shown) << seen.err;
        EXPECT_EQ(showstext(seen.shown, 220, 310, "PAR: 53 FRAMES"), c.kept);
        EXPECT_TRUE(headless::warnings().empty()) << "a par for another stage is no fault";
    }
}

TEST_F(StagePar, BadParFileIsNamedOnceAndLeftAlone)
{
    stagecopy copy("sparks", false);
    const std::string bad = "evneb-par 1\nhash zz\npar 53\n";
    writetext(copy.par, bad);
    const intro seen = runtointro({"--stage", copy.stage});
    ASSERT_TRUE(seen.shown) << seen.err;
    EXPECT_FALSE(showstext(seen.shown, 220, 310, "PAR: 53 FRAMES"));
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_NE(headless::warnings()[0].find(copy.stage), std::string::npos) << headless::warnings()[0];
    EXPECT_NE(headless::warnings()[0].find("line 2"), std::string::npos) << headless::warnings()[0];
    EXPECT_EQ(readtext(copy.par), bad);
}

TEST_F(StagePar, ParOptionProvesTheStageAndKeepsItsPar)
{
    stagecopy copy("beams", false);
    const intro seen = runtointro({"--stage", copy.stage, "--par"});
    ASSERT_TRUE(seen.shown) << seen.err;
    EXPECT_TRUE(showstext(seen.shown, 220, 310, "PAR: 49 FRAMES", true)) << seen.err;
    EXPECT_NE(seen.err.find("can be won in 49 frames"), std::string::npos) << seen.err;
    services::stagepar par;
    std::string problem;
    ASSERT_TRUE(services::loadparfile(copy.par, par, problem)) << problem;
    EXPECT_EQ(par.hash, services::playhash(services::loadstagefile(copy.stage)));
    EXPECT_TRUE(par.winnable);
    EXPECT_EQ(par.frames, 49);
    // The par is that of the example stage, kept beside it; its route is
    // one of the fewest, though not always the same one.
    const std::optional<services::stagepar> shipped = knownpar(extrastage("beams"));
    ASSERT_TRUE(shipped);
    EXPECT_EQ(par.hash, shipped->hash);
    EXPECT_EQ(par.frames, shipped->frames);
    const routetrace trace = traceroute(services::loadstagefile(copy.stage), par.route);
    EXPECT_EQ(trace.end, ending::completion);
    EXPECT_EQ(static_cast<int>(trace.places.size()) - 1, 49);
}

}  // namespace
}  // namespace evneb
