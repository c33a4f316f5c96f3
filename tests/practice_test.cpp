// Practice and the bests: attempts at a stage that lose no life and keep
// their best, R starting again from the stage's start, a campaign's splits
// and its personal best, the bests file (read, written, damaged), and the
// timer overlay drawn over the frame only when it is shown.
#include "shell/practice.h"
#include "platform/headless.h"
#include "program.h"
#include "services/bests.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/settings.h"
#include "stages/ghost.h"
#include "stages/overlay.h"
#include "stages/routefinder.h"
#include "stages/routepars.h"
#include "stages/stages.h"
#include "tests/support.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

script repeat(const std::string& line, int times) { return script(static_cast<std::size_t>(times), line); }

script joined(std::initializer_list<script> parts)
{
    script all;
    for (const script& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The frame lines of stage N's winning route, without its intro.
script routeframes(int number)
{
    script frames;
    for (const std::string& line : routescript(number))
        if (line.rfind("frame", 0) == 0) frames.push_back(line);
    return frames;
}

// Esc in the next attempt's first frame, and Y: back to the stage choice.
const script leave = {"frame E", "pause Y +600"};

class Practice : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setplayerfolder(folder.string());
    }
    void TearDown() override
    {
        services::resetjournal();
        headlessgame::TearDown();
    }

    scratchfolder scratch;
    fs::path folder = scratch / "evneb";

    void writebests(const std::string& text)
    {
        fs::create_directories(folder);
        std::ofstream(folder / "bests.txt", std::ios::binary) << text;
    }
    static practicestage stage1()
    {
        practicestage p;
        std::string problem;
        EXPECT_TRUE(practicechoice("1", p, problem)) << problem;
        return p;
    }
    // Practises stage 1 on the script, from its intro.
    void practise1(const script& lines)
    {
        playpart(joined({{"enter intro1 +600"}, lines}), [] { practise(stage1()); });
    }
    std::vector<std::string> bestruns() const
    {
        std::vector<std::string> runs;
        std::error_code error;
        for (fs::directory_iterator it(folder / "runs", error), end; !error && it != end; it.increment(error))
            runs.push_back(it->path().filename().string());
        return runs;
    }
};

TEST_F(Practice, WinningRouteTakesParAndBecomesTheBest)
{
    ASSERT_EQ(stagepar(campaignstagefile(1)), 47);
    hero::life = 3;
    hero::timebonus = 1234;
    hero::level = 0;
    // Two attempts on the route: the first from the intro, the second at once.
    practise1(joined({routeframes(1), routeframes(1), leave}));
    const services::bests kept = services::loadbests();
    ASSERT_NE(kept.find("1"), nullptr);
    EXPECT_EQ(kept.find("1")->frames, 47);
    // Practice loses no life and changes no score.
    EXPECT_EQ(hero::life, 3);
    EXPECT_EQ(hero::timebonus, 1234);
    EXPECT_EQ(hero::level, 0);

    // The best's recording is the attempt, which plays the stage again to a completion in 47 frames.
    ASSERT_EQ(bestruns().size(), 1u);
    EXPECT_EQ(bestruns()[0], kept.find("1")->run);
    const std::string text = readtext(folder / "runs" / kept.find("1")->run);
    EXPECT_EQ(text.rfind(services::headerline({}) + "\nenter intro1 ", 0), 0u) << text;
    EXPECT_NE(text.find("\nend 1 completion 47\n"), std::string::npos) << text;
    std::istringstream in(text);
    const std::vector<snapshot> shots = playscript(1, readscript(in));
    ASSERT_FALSE(shots.empty());
    EXPECT_EQ(shots.back().end, ending::completion);
    EXPECT_EQ(shots.back().frame, 47);
}

TEST_F(Practice, SlowerAttemptLeavesTheBestAndFasterReplacesIt)
{
    // A best of 47 stands against a route one frame late (48 frames).
    writebests("evneb-bests 1\nstage 1 47 -\ncampaign 50 50 80 201\nsegments 50 50 80 201\n");
    practise1(joined({{"frame -"}, routeframes(1), leave}));
    EXPECT_EQ(services::loadbests().find("1")->frames, 47);
    EXPECT_TRUE(bestruns().empty());

    // A best of 60 gives way to the route; the campaign's lines stay as they were.
    writebests("evneb-bests 1\nstage 1 60 -\ncampaign 50 50 80 201\nsegments 50 50 80 201\n");
    practise1(joined({routeframes(1), leave}));
    const services::bests kept = services::loadbests();
    EXPECT_EQ(kept.find("1")->frames, 47);
    EXPECT_EQ(kept.campaign, (std::vector<int>{50, 50, 80, 201}));
    EXPECT_EQ(kept.segments, (std::vector<int>{50, 50, 80, 201}));
    EXPECT_EQ(bestruns().size(), 1u);
}

// R at the top of the eleventh frame: the attempt begins again at once, from
// the stage's start, so the whole route then wins in par.
TEST_F(Practice, RStartsAgainFromTheStagesStart)
{
    int framerests = 0;
    std::vector<long long> intros;
    headless::onrest([&](int ms) {
        if (ms == 500) intros.push_back(headless::now());
        if (ms != delay) return;
        ++framerests;
        headless::hold(KEY_R, framerests == 10);
    });
    const script route = routeframes(1);
    const script first(route.begin(), route.begin() + 10);
    practise1(joined({first, route, leave}));
    headless::onrest({});
    const services::bests kept = services::loadbests();
    ASSERT_NE(kept.find("1"), nullptr);
    EXPECT_EQ(kept.find("1")->frames, 47);
    // One intro with its prompt (and the pause's own rest): the restart did not wait.
    EXPECT_EQ(intros.size(), 2u);
    const std::string text = readtext(folder / "runs" / kept.find("1")->run);
    EXPECT_EQ(text.rfind(services::headerline({}) + "\nenter intro1 +0\n", 0), 0u) << text;
}

TEST_F(Practice, CampaignKeepsSplitsPersonalBestAndBestSegments)
{
    auto campaign = [](const script& firststage) {
        startcampaign(1);
        campaigntimer timer(true);
        playpart(joined({{"enter intro1 +600"}, firststage}), [&] {
            timer.play(1);
            while (hero::level == 1) timer.play(1);
        });
        for (int n = 2; n <= 4; ++n)
            playpart(joined({{"enter intro" + std::to_string(n) + " +600"}, routeframes(n)}), [&] { timer.play(n); });
        return timer.splits();
    };
    EXPECT_EQ(campaign(routeframes(1)), (std::vector<int>{47, 49, 76, 201}));
    services::bests kept = services::loadbests();
    EXPECT_EQ(kept.campaign, (std::vector<int>{47, 49, 76, 201}));
    EXPECT_EQ(kept.segments, (std::vector<int>{47, 49, 76, 201}));

    // A death in stage 1 first: its frames count in the split; the best stays.
    writebests("evneb-bests 1\nstage 1 52 -\ncampaign 47 49 76 201\nsegments 47 49 76 201\n");
    // Running right, the hero falls in the eleventh frame.
    const std::vector<int> slower = campaign(joined({repeat("frame R", 11), {"enter intro1 +600"}, routeframes(1)}));
    EXPECT_EQ(slower, (std::vector<int>{11 + 47, 49, 76, 201}));
    kept = services::loadbests();
    EXPECT_EQ(kept.campaign, (std::vector<int>{47, 49, 76, 201}));
    EXPECT_EQ(kept.find("1")->frames, 52);  // a campaign never changes a practice best
}

TEST_F(Practice, TimerIsDrawnOverTheFrameOnlyWhenShown)
{
    // A best of 10 frames: behind it (red) from frame 11, ahead of par (green) throughout.
    writebests("evneb-bests 1\nstage 1 10 -\n");
    std::vector<shot> shots;
    headless::onrest([&](int ms) {
        if (ms == delay) shots.push_back(takeshot());
    });
    platform::settimershown(true);
    practise1(joined({routeframes(1), leave}));
    headless::onrest({});
    ASSERT_GE(shots.size(), 20u);
    // The rest of frame k shows frame k - 1's picture.
    const shot& at15 = shots[15];
    EXPECT_TRUE(showstext(at15, timerx + 4, timery + 4, "FRAMES"));
    EXPECT_TRUE(showstext(at15, timerx + 128 - 16, timery + 4, "15"));
    EXPECT_TRUE(showstext(at15, timerx + 128 - 16, timery + 14, "47"));
    auto coloured = [&](const shot& s, int line, int colour) {
        for (int y = timery + 4 + line * 10; y < timery + 12 + line * 10; ++y)
            for (int x = timerx + 132; x < timerx + timerwidth - 4; ++x)
                if (s.pixel(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(coloured(at15, 1, makecol(40, 220, 40)));  // -32 against par
    EXPECT_TRUE(coloured(at15, 2, makecol(240, 50, 50)));  // +5 against the best

    // Hidden, the corner is the frame's own picture: the same as the stage played without practice.
    platform::settimershown(false);
    shots.clear();
    headless::onrest([&](int ms) {
        if (ms == delay) shots.push_back(takeshot());
    });
    practise1(joined({routeframes(1), leave}));
    headless::onrest({});
    std::vector<std::uint64_t> hidden;
    for (const shot& s : shots) hidden.push_back(picturehash(s.bitmap.get()));
    shots.clear();
    headless::onrest([&](int ms) {
        if (ms == delay) shots.push_back(takeshot());
    });
    startcampaign(1);
    playscript(1, routescript(1));
    headless::onrest({});
    // The first frame's rest still shows the intro, which in practice names the par.
    ASSERT_GE(hidden.size(), shots.size());
    for (std::size_t i = 1; i < shots.size(); ++i)
        EXPECT_EQ(hidden[i], picturehash(shots[i].bitmap.get())) << "frame " << i;
}

// The pause prompt lies over the frame with its timer: the timer stays up.
TEST_F(Practice, TimerStaysUpUnderThePausePrompt)
{
    shot paused;
    int halfseconds = 0;  // the intro's wait, then the pause's
    headless::onrest([&](int ms) {
        if (ms == 500 && ++halfseconds == 2) paused = takeshot();
    });
    platform::settimershown(true);
    practise1(joined({repeat("frame R", 6), {"frame E", "pause N +600"}, repeat("frame -", 2), leave}));
    headless::onrest({});
    ASSERT_TRUE(paused);
    EXPECT_TRUE(showstext(paused, timerx + 4, timery + 4, "FRAMES"));
    EXPECT_TRUE(showstext(paused, timerx + 128 - 8, timery + 4, "7"));
}

// Where the golden trace of stage 1's route has the hero after each frame.
std::vector<heroplace> goldenroute1()
{
    std::ifstream in(fs::path(__FILE__).parent_path() / "golden" / "route1.jsonl");
    std::vector<heroplace> places;
    for (std::string line; std::getline(in, line);) {
        heroplace at;
        EXPECT_EQ(std::sscanf(line.c_str() + line.find("\"hero\":"), "\"hero\":{\"x\":%d,\"y\":%d", &at.x, &at.y), 2);
        places.push_back(at);
    }
    return places;
}

// With the hero left standing at its start, G in the second frame brings up
// the proven route's ghost (there is no best yet): from then on each frame is
// the frame without it, with the hero's picture drawn half-transparent where
// the route's golden trace has the hero, and nothing else changed but the
// ghost's name in the corner.
TEST_F(Practice, GhostOfTheProvenRouteFollowsTheRoutesTrace)
{
    const std::vector<heroplace> route = goldenroute1();
    ASSERT_EQ(route.size(), 48u);
    auto standing = [&](bool ghost) {
        std::vector<shot> shots;
        headless::onrest([&](int ms) {
            if (ms != delay) return;
            shots.push_back(takeshot());
            headless::hold(KEY_G, ghost && shots.size() == 1);
        });
        practise1(joined({repeat("frame -", 46), leave}));
        headless::onrest({});
        return shots;
    };
    const std::vector<shot> plain = standing(false), ghosted = standing(true);
    ASSERT_GE(plain.size(), 46u);
    ASSERT_EQ(plain.size(), ghosted.size());

    BITMAP* ev = services::loadpicture("data/ev.bmp");
    ASSERT_NE(ev, nullptr);
    std::shared_ptr<BITMAP> expected(create_bitmap(platform::gamewidth, platform::gameheight), destroy_bitmap);
    std::shared_ptr<BITMAP> opaque(create_bitmap(platform::gamewidth, platform::gameheight), destroy_bitmap);
    const int labelx = platform::gamewidth - 5 - text_length(font, "GHOST: PROVEN ROUTE"), labely = 465;
    EXPECT_TRUE(showstext(ghosted[2], labelx, labely, "GHOST: PROVEN ROUTE"));
    int translucent = 0;
    // The rest of frame k shows frame k's picture; the live hero stands at x 10, so from
    // frame 5 the ghost is clear of it.
    for (std::size_t k = 5; k < 46; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const heroplace at = route[k];
        blit(plain[k].bitmap.get(), expected.get(), 0, 0, 0, 0, platform::gamewidth, platform::gameheight);
        set_trans_blender(0, 0, 0, ghostalpha);
        draw_trans_sprite(expected.get(), ev, at.x, at.y);
        blit(plain[k].bitmap.get(), opaque.get(), 0, 0, 0, 0, platform::gamewidth, platform::gameheight);
        draw_sprite(opaque.get(), ev, at.x, at.y);
        int wrong = 0;
        for (int y = 0; y < platform::gameheight; ++y)
            for (int x = 0; x < platform::gamewidth; ++x) {
                if (y >= labely && x >= labelx) continue;
                const int seen = ghosted[k].pixel(x, y);
                wrong += seen != getpixel(expected.get(), x, y);
                translucent += seen != plain[k].pixel(x, y) && seen != getpixel(opaque.get(), x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
    // Half of the hero's picture and half of the frame under it: neither alone.
    EXPECT_GT(translucent, 1000);
    services::freepicture(ev);
}

TEST_F(Practice, F10SwitchesTheTimerAndTheSettingsFileKeepsIt)
{
    const fs::path settings = scratch / "settings.cfg";
    services::setsettingspath(settings.string());
    services::loadsettings();
    services::notechoices();
    EXPECT_FALSE(platform::timershown());
    headless::press(KEY_F10, 0, 50);
    platform::rest(100);
    services::keepchoices();
    EXPECT_TRUE(platform::timershown());
    EXPECT_NE(readtext(settings).find("[practice]\ntimer = yes"), std::string::npos) << readtext(settings);
    headless::press(KEY_F10, 200, 250);
    platform::rest(100);
    platform::rest(100);
    services::keepchoices();
    EXPECT_FALSE(platform::timershown());
    EXPECT_NE(readtext(settings).find("timer = no"), std::string::npos) << readtext(settings);
}

TEST_F(Practice, TheCampaignTheExamplesAndThePlayersOwnStagesAreOffered)
{
    fs::create_directories(folder / "stages");
    fs::copy_file(services::datafolder() + "/stages/extra/beams.stage", folder / "stages" / "mine.stage");
    std::ofstream(folder / "stages" / "notes.txt") << "not a stage";
    const std::vector<practicestage> all = practicestages();
    std::vector<std::string> titles;
    for (const practicestage& p : all) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"STAGE 1", "STAGE 2", "STAGE 3", "STAGE 4", "BEAMS", "SPARKS", "SWARM",
                                                "MINE"}));
    EXPECT_EQ(all[5].path, services::datafolder() + "/stages/extra/sparks.stage");
    EXPECT_EQ(all[7].key, services::playhash(services::loadstagefile((folder / "stages" / "mine.stage").string())));
    EXPECT_EQ(all[7].hash, services::filehash((folder / "stages" / "mine.stage").string()))
        << "its attempts' recordings name it by its bytes";
    practicestage p;
    std::string problem;
    EXPECT_FALSE(practicechoice("5", p, problem));
    EXPECT_NE(problem.find("1 to 4"), std::string::npos) << problem;
}

// The list: each stage with its par and the player's best, and the two lines
// that say what the keys do, here and in practice.
TEST_F(Practice, TheListShowsEachStageItsParItsBestAndTheKeys)
{
    writebests("evneb-bests 1\nstage 2 60 -\n");
    shot shown;
    shootat(100, shown);
    headless::press(KEY_ESC, 200, 260);
    practicemenu();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(showstext(shown, platform::gamewidth / 2 - 4 * 8, 40, "PRACTICE"));
    const struct {
        const char* title;
        const char* par;
        const char* best;
    } rows[] = {{"STAGE 1", "47", "-"}, {"STAGE 2", "49", "60"}, {"STAGE 3", "76", "-"}, {"STAGE 4", "201", "-"},
                {"BEAMS", "49", "-"},   {"SPARKS", "53", "-"},   {"SWARM", "151", "-"}};
    int y = 100;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        EXPECT_TRUE(showstext(shown, 120, y, r.title));
        EXPECT_TRUE(showstext(shown, 420 - 8 * static_cast<int>(std::strlen(r.par)), y, r.par));
        EXPECT_TRUE(showstext(shown, 520 - 8 * static_cast<int>(std::strlen(r.best)), y, r.best));
        y += 12;
    }
    const std::string keys = "UP, DOWN choose - ENTER practise - ESC back";
    const std::string inpractice = "In practice: R starts again, G a ghost, F10 the timer, ESC then Y back here";
    EXPECT_TRUE(showstext(shown, platform::gamewidth / 2 - 4 * static_cast<int>(keys.size()), 440, keys));
    EXPECT_TRUE(showstext(shown, platform::gamewidth / 2 - 4 * static_cast<int>(inpractice.size()), 456, inpractice,
                          false, makecol(150, 150, 150)));
}

TEST_F(Practice, AStageFileWhosePictureCannotBeDrawnIsRefusedByItsLine)
{
    fs::create_directories(folder / "stages");
    const fs::path file = folder / "stages" / "beams.stage";
    std::string text = readtext(services::datafolder() + "/stages/extra/beams.stage");
    text.replace(text.find("background   warehouse"), 22, "background   nosuch");
    writetext(file, text);
    practicestage p;
    std::string problem;
    ASSERT_TRUE(practicechoice(file.string(), p, problem)) << problem;
    try {
        practise(p);
        ADD_FAILURE() << "it was practised";
    } catch (const services::badstagefile& bad) {
        EXPECT_EQ(bad.line, 9);
        EXPECT_EQ(bad.word, "nosuch");
        EXPECT_NE(bad.what.find("neither beside the stage file"), std::string::npos) << bad.what;
    }
    EXPECT_EQ(services::livepictures(), 0);
}

// A best of a stage file of the player's is a recording of that one stage,
// naming the file by its own name and hash: --verify finds the file among
// the player's stages and plays it to the best's frames.
TEST_F(Practice, BestOfAStageFileVerifiesFromThePlayersFolder)
{
    fs::create_directories(folder / "stages");
    const fs::path stage = folder / "stages" / "beams.stage";
    fs::copy_file(services::datafolder() + "/stages/extra/beams.stage", stage);
    practicestage beams;
    std::string problem;
    ASSERT_TRUE(practicechoice(stage.string(), beams, problem)) << problem;
    const std::optional<services::stagepar> par = knownpar(services::datafolder() + "/stages/extra/beams.stage");
    ASSERT_TRUE(par && par->frames == 49);
    playpart(joined({{"enter intro1 +600"}, par->route, leave}), [&] { practise(beams); });
    const services::bests kept = services::loadbests();
    const services::stagebest* best = kept.find(beams.key);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->frames, 49);
    const std::string text = readtext(folder / "runs" / best->run);
    EXPECT_NE(text.find("\nstage beams.stage " + beams.hash + "\n"), std::string::npos) << text;

    services::resetjournal();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runprogram({"--verify", (folder / "runs" / best->run).string()});
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "stage 1: completion after 49 frames\n");
}

// A best and the par are for what decides the stage's play: a new title and
// background keep both; a floor moved is another stage, with neither yet.
TEST_F(Practice, ABestAndTheParStayWhileTheStagePlaysTheSame)
{
    fs::create_directories(folder / "stages");
    const fs::path stage = folder / "stages" / "beams.stage", par = folder / "stages" / "beams.par";
    const std::string text = readtext(services::datafolder() + "/stages/extra/beams.stage");
    writetext(stage, text);
    fs::copy_file(services::datafolder() + "/stages/extra/beams.par", par);
    const practicestage before = practicestages().back();
    ASSERT_TRUE(services::notepractice(before.key, 60, ""));
    struct change {
        const char* named;
        std::string from, to;
        bool kept;
    };
    const change changes[] = {
        {"a title and a background", "title        beams\ncards        stg1 lvl1\nbackground   warehouse",
         "title        Beams Again\ncards        stg1 lvl1\nbackground   cave", true},
        {"a floor moved", "floor        F2         3   230   300", "floor        F2         3   240   300", false},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.named);
        std::string changed = text;
        ASSERT_NE(changed.find(c.from), std::string::npos);
        changed.replace(changed.find(c.from), c.from.size(), c.to);
        writetext(stage, changed);
        const practicestage after = practicestages().back();
        EXPECT_EQ(after.key == before.key, c.kept);
        EXPECT_NE(after.hash, before.hash) << "its bytes are another file's";
        const services::stagebest* best = services::loadbests().find(after.key, after.formerkeys);
        EXPECT_EQ(best != nullptr, c.kept);
        EXPECT_EQ(stagepar(stage.string()), c.kept ? 49 : 0);
    }
}

// A stage's par and best kept by an earlier build, which named the stage by
// the hashes of its bytes (the 16-digit FNV-1a of tests/earlier/, then the
// SHA-256), still count; a new best keeps the stage under its play hash, and
// the older line goes.
TEST_F(Practice, ParAndBestOfAnEarlierBuildStillCount)
{
    const fs::path earlier = fs::path(__FILE__).parent_path() / "earlier";
    const std::string bytes = readtext(earlier / "custom.stage");
    for (const std::string& older : {std::string("f599ed8719b52734"), services::contenthash(bytes)}) {
        SCOPED_TRACE(older);
        scratch.clear();
        fs::create_directories(folder / "stages");
        fs::copy_file(earlier / "custom.stage", folder / "stages" / "custom.stage");
        std::string par = readtext(earlier / "custom.par");
        par.replace(par.find("f599ed8719b52734"), 16, older);
        writetext(folder / "stages" / "custom.par", par);
        writetext(folder / "bests.txt", "evneb-bests 1\nstage " + older + " 24 -\nsegments 0 0 0 0\n");
        const std::vector<practicestage> all = practicestages();
        ASSERT_EQ(all.size(), 8u);  // the campaign's four, the three examples and the player's own
        const practicestage& custom = all[7];
        EXPECT_EQ(custom.key, services::playhash(services::readstagefile(bytes, "custom")));
        EXPECT_EQ(custom.formerkeys, (std::vector<std::string>{services::contenthash(bytes), "f599ed8719b52734"}));
        EXPECT_EQ(stagepar(custom.path), 22) << "the earlier build's par";
        const services::bests kept = services::loadbests();
        ASSERT_NE(kept.find(custom.key, custom.formerkeys), nullptr);
        EXPECT_EQ(kept.find(custom.key, custom.formerkeys)->frames, 24);
        EXPECT_EQ(kept.find(custom.key), nullptr);

        EXPECT_FALSE(services::notepractice(custom.key, 25, "", custom.formerkeys)) << "24 is still the best";
        EXPECT_TRUE(services::notepractice(custom.key, 22, "", custom.formerkeys));
        const std::string text = readtext(folder / "bests.txt");
        EXPECT_NE(text.find("stage " + custom.key + " 22 -\n"), std::string::npos) << text;
        EXPECT_EQ(text.find(older), std::string::npos) << text;
    }
}

// ---------------------------------------------------------------- the file

TEST(Bests, ReadBackAsWritten)
{
    services::bests b;
    b.stages = {{"1", 47, "best-1-20250301-140211.rec"}, {"3ac5112f98557cc2", 53, ""}};
    b.campaign = {47, 49, 76, 201};
    b.segments = {47, 0, 76, 201};
    const std::string text = services::writebests(b);
    EXPECT_EQ(text,
              "evneb-bests 1\nstage 1 47 best-1-20250301-140211.rec\nstage 3ac5112f98557cc2 53 -\n"
              "campaign 47 49 76 201\nsegments 47 0 76 201\n");
    services::bests back;
    std::string problem;
    ASSERT_TRUE(services::readbests(text, back, problem)) << problem;
    EXPECT_EQ(services::writebests(back), text);
}

// Each damaged file is named with what is wrong, put aside with one warning,
// never written over; new bests start beside it.
// Verifying a campaign reads the bests for its timer: with none kept, the
// player's folder is left as it was, without even a lock file in it.
TEST_F(Practice, VerifyingACampaignLeavesThePlayersFolderAlone)
{
    testing::internal::CaptureStdout();
    const int status = runprogram({"--verify", services::datafolder() + "/demo.rec"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(services::loadbests().stages.empty());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Practice, DamagedBestsAreSetAsideWithOneWarning)
{
    struct damaged {
        const char* what;
        std::string text;
        const char* problem;
    };
    const std::vector<damaged> cases = {
        {"empty", "", "it is empty"},
        {"not text", std::string("evneb-bests 1\nstage 1 4\x01\n", 25), "not text"},
        {"another file", "evneb-scores 1\n", "line 1: it does not start with 'evneb-bests 1'"},
        {"unknown line", "evneb-bests 1\nbest 1 47 -\n", "line 2: 'best' is not stage, campaign or segments"},
        {"stage cut short", "evneb-bests 1\nstage 1 47\n", "line 2: a stage's best is cut short"},
        {"no such stage", "evneb-bests 1\nstage 5 47 -\n", "line 2: '5' names no stage"},
        {"hash in capitals", "evneb-bests 1\nstage 3AC5112F98557CC2 47 -\n", "names no stage"},
        {"two bests", "evneb-bests 1\nstage 1 47 -\nstage 1 48 -\n", "line 3: stage 1 has two bests"},
        {"no frames", "evneb-bests 1\nstage 1 0 -\n", "line 2: '0' is not a number of frames"},
        {"negative", "evneb-bests 1\nstage 1 -4 -\n", "'-4' is not a number of frames"},
        {"too many frames", "evneb-bests 1\nstage 1 99999999 -\n", "is not a number of frames"},
        {"run in a folder", "evneb-bests 1\nstage 1 47 ../x.rec\n", "'../x.rec' is not a run's file"},
        {"more words", "evneb-bests 1\nstage 1 47 - x\n", "'x' is more than a stage's best"},
        {"three stages", "evneb-bests 1\ncampaign 47 49 76\n", "fewer than four stages"},
        {"five stages", "evneb-bests 1\ncampaign 47 49 76 201 9\n", "'9' is more than four stages"},
        {"a zero split", "evneb-bests 1\ncampaign 47 0 76 201\n", "'0' is not a number of frames"},
        {"two campaigns", "evneb-bests 1\ncampaign 47 49 76 201\ncampaign 47 49 76 201\n", "a second campaign"},
        {"two segments", "evneb-bests 1\nsegments 0 0 0 0\nsegments 0 0 0 0\n", "a second line of segments"},
    };
    for (const damaged& d : cases) {
        SCOPED_TRACE(d.what);
        scratch.clear();
        headless::reset();
        writebests(d.text);
        services::bests b;
        std::string problem;
        EXPECT_FALSE(services::readbests(d.text, b, problem));
        EXPECT_NE(problem.find(d.problem), std::string::npos) << problem;
        EXPECT_TRUE(services::notepractice("1", 47, ""));
        ASSERT_EQ(headless::warnings().size(), 1u);
        EXPECT_NE(headless::warnings()[0].find(problem), std::string::npos) << headless::warnings()[0];
        std::vector<fs::path> aside;
        for (const auto& f : fs::directory_iterator(folder))
            if (f.path().filename().string().rfind("bests.txt.damaged-", 0) == 0) aside.push_back(f.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readtext(aside[0]), d.text);
        EXPECT_EQ(services::loadbests().find("1")->frames, 47);
    }
}

TEST_F(Practice, UnwritableFolderKeepsNoBestWithOneWarning)
{
    fs::create_directories(folder);
    writebests("evneb-bests 1\nstage 1 60 -\n");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable (running as root)";
    EXPECT_FALSE(services::notepractice("1", 47, "x"));
    EXPECT_FALSE(services::notecampaign({47, 49, 76, 201}));
    EXPECT_EQ(headless::warnings().size(), 1u);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(services::loadbests().find("1")->frames, 60);
}

TEST(Overlay, DifferenceIsAheadUntilPastTheMark)
{
    EXPECT_STREQ(difference(40, 47).text, "-7");
    EXPECT_TRUE(difference(40, 47).ahead);
    EXPECT_STREQ(difference(47, 47).text, "+0");
    EXPECT_TRUE(difference(47, 47).ahead);
    EXPECT_STREQ(difference(50, 47).text, "+3");
    EXPECT_FALSE(difference(50, 47).ahead);
}

}  // namespace
}  // namespace evneb
