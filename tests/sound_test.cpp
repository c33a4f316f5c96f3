// What a player hears: the effect of each event on its frame, the music loop
// of each screen, mute and volumes, a machine without sound, and broken
// sound files. The headless device records every sound with its virtual time.
#include "platform/headlesssound.h"
#include "platform/platform.h"
#include "program.h"
#include "services/settings.h"
#include "services/soundfiles.h"
#include "shell/campaign.h"
#include "shell/screens.h"
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

using Sound = headlessgame;

void startsound()
{
    std::string problem;
    ASSERT_TRUE(services::startsound(problem)) << problem;
}

std::vector<std::string> heard()
{
    std::vector<std::string> whats;
    for (const headless::soundcall& c : headless::soundcalls()) whats.push_back(c.what);
    return whats;
}

// (frame, what) for every sound of a stage played on a script: the frame is
// the iteration in which it sounded, 0 for the set-up and the intro.
using framesounds = std::vector<std::pair<int, std::string>>;

framesounds playheard(int stage, const script& lines)
{
    startcampaign(stage);
    framesounds out;
    std::size_t seen = headless::soundcalls().size();
    playscript(stage, lines, [&](const snapshot& s) {
        const std::vector<headless::soundcall>& calls = headless::soundcalls();
        for (; seen < calls.size(); ++seen) out.emplace_back(s.frame, calls[seen].what);
    });
    return out;
}

// `frames` frame lines holding `keys` (L R U E, or none).
script repeat(const std::string& keys, int frames)
{
    return script(frames, "frame " + (keys.empty() ? std::string("-") : keys));
}

// ---------------------------------------------------------------- in a stage

struct stagecase {
    const char* what;
    int stage;
    script lines;          // empty: the stage's winning route
    framesounds expected;  // every sound of the run, nothing else
};

TEST_F(Sound, EachEventSoundsOnItsFrameOnly)
{
    // clang-format off
    const stagecase cases[] = {
        {"stage 1 standing still: the hero drops onto its floor in frame 2", 1, repeat("", 5),
         {{0, "music warehouse"}, {2, "effect land"}}},
        {"stage 2 standing still: the hero starts on its floor, nothing happens", 2, repeat("", 5),
         {{0, "music cave"}}},
        {"Esc, then N at the prompt; Esc, then Y", 2,
         {"frame -", "frame E", "pause N +0", "frame -", "frame E", "pause Y +0"},
         {{0, "music cave"}, {2, "effect pause"}, {2, "effect resume"}, {4, "effect pause"}, {4, "effect quit"}}},
        {"Y and N together quit", 2, {"frame E", "pause YN +0"}, {{0, "music cave"}, {1, "effect pause"}, {1, "effect quit"}}},
        {"running right into a patroller: the death is heard alone", 1, repeat("R", 30),
         {{0, "music warehouse"}, {1, "effect shield"}, {2, "effect land"}, {11, "effect death"}}},
        {"stage 1's winning route", 1, {},
         {{0, "music warehouse"}, {2, "effect shield"}, {2, "effect land"}, {8, "effect jump"}, {9, "effect land"},
          {22, "effect jump"}, {26, "effect land"}, {28, "effect key"}, {34, "effect land"}, {40, "effect jump"},
          {46, "effect land"}, {47, "effect complete"}}},
        {"stage 2's winning route: the first key is Up, so the ring drops as the jump starts", 2, {},
         {{0, "music cave"}, {13, "effect shield"}, {13, "effect jump"}, {22, "effect land"}, {24, "effect jump"},
          {33, "effect key"}, {37, "effect land"}, {42, "effect land"}, {49, "effect complete"}}},
        {"stage 3's winning route", 3, {},
         {{0, "music lowercave"}, {26, "effect shield"}, {28, "effect jump"}, {35, "effect land"},
          {43, "effect jump"}, {44, "effect land"}, {52, "effect land"}, {53, "effect key"}, {54, "effect jump"},
          {57, "effect land"}, {60, "effect jump"}, {61, "effect land"}, {66, "effect jump"}, {72, "effect land"},
          {76, "effect complete"}}},
        {"stage 4's winning route: no ring; a tick at 180, 160 .. 40 to go, the alarm at 20", 4, {},
         {{0, "music safe"},      {7, "effect land"},    {11, "effect jump"},   {14, "effect land"},
          {18, "effect jump"},    {21, "effect land"},   {21, "effect tick"},   {28, "effect jump"},
          {37, "effect land"},    {41, "effect jump"},   {41, "effect tick"},   {50, "effect land"},
          {56, "effect land"},    {60, "effect land"},   {61, "effect tick"},   {76, "effect jump"},
          {79, "effect land"},    {81, "effect tick"},   {83, "effect jump"},   {86, "effect land"},
          {89, "effect jump"},    {101, "effect tick"},  {103, "effect land"},  {104, "effect jump"},
          {107, "effect land"},   {116, "effect jump"},  {121, "effect tick"},  {126, "effect land"},
          {132, "effect land"},   {138, "effect jump"},  {141, "effect land"},  {141, "effect tick"},
          {144, "effect land"},   {145, "effect jump"},  {154, "effect land"},  {157, "effect jump"},
          {161, "effect tick"},   {166, "effect land"},  {170, "effect land"},  {181, "effect alarm"},
          {185, "effect land"},   {189, "effect jump"},  {192, "effect land"},  {195, "effect jump"},
          {199, "effect land"},   {201, "effect complete"}}},
    };
    // clang-format on
    for (const stagecase& c : cases) {
        SCOPED_TRACE(c.what);
        evneb::resetheadless();
        startsound();
        framesounds got = playheard(c.stage, c.lines.empty() ? routescript(c.stage) : c.lines);
        EXPECT_EQ(got, c.expected);
        platform::stopsound();
    }
}

// The events agree with what the frames show: a jump's frame is the one where
// the hero starts rising, a landing's the one where it stands again, the key's
// the first without the key drawn, the ring's the first without the ring.
TEST_F(Sound, EventsHeardAreThoseSeen)
{
    for (int stage = 1; stage <= 3; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        evneb::resetheadless();
        startsound();
        hero::life = 5;
        hero::level = stage;
        std::vector<snapshot> run;
        std::map<int, std::vector<std::string>> byframe;
        std::size_t seen = 0;
        playscript(stage, routescript(stage), [&](const snapshot& s) {
            run.push_back(s);
            for (; seen < headless::soundcalls().size(); ++seen)
                byframe[s.frame].push_back(headless::soundcalls()[seen].what);
        });
        auto has = [&](int frame, const char* what) {
            const std::vector<std::string>& at = byframe[frame];
            return std::find(at.begin(), at.end(), std::string("effect ") + what) != at.end();
        };
        for (std::size_t i = 1; i < run.size(); ++i) {
            const snapshot &before = run[i - 1], &now = run[i];
            SCOPED_TRACE("frame " + std::to_string(now.frame));
            if (now.end != ending::none) continue;
            EXPECT_EQ(has(now.frame, "jump"),
                      now.player.jumping == 1 && before.player.jumping == 0 && now.player.y < before.player.y);
            EXPECT_EQ(has(now.frame, "shield"), before.drawn.shield && !now.drawn.shield);
            EXPECT_EQ(has(now.frame, "key"), before.drawn.key && !now.drawn.key);
            EXPECT_EQ(has(now.frame, "land"), i > 1 && before.player.jump == 1 && now.player.jump == 0);
        }
        platform::stopsound();
    }
}

TEST_F(Sound, EndingIsHeardAloneAndSurvivalHasNoRing)
{
    stage warehouse = makestage(1), safe = makestage(4);
    const heroflags still{0, 0, 0, false};
    const heroflags everything{1, 1, 1, true};  // a jump, the ring and the key in one frame
    using platform::effect;
    struct flagcase {
        const char* what;
        const stage& s;
        heroflags before, after;
        bool first;
        ending end;
        int distance;
        std::vector<effect> expected;
    };
    // clang-format off
    const flagcase cases[] = {
        {"the ring, a jump and the key at once", warehouse, still, everything, false, ending::none, 200,
         {effect::shield, effect::jump, effect::key}},
        {"the same frame ending in a death", warehouse, still, everything, false, ending::death, 200, {effect::death}},
        {"the same frame completing the stage", warehouse, still, everything, false, ending::completion, 200,
         {effect::complete}},
        {"a landing", warehouse, {0, 1, 1, false}, {0, 0, 1, false}, false, ending::none, 200, {effect::land}},
        {"no landing in the first frame", warehouse, {0, 1, 1, false}, {0, 0, 1, false}, true, ending::none, 200, {}},
        {"no ring in the survival stage", safe, still, {0, 0, 1, false}, false, ending::none, 199, {}},
        {"the first frame of the survival stage shows 200: no tick", safe, still, still, true, ending::none, 200, {}},
        {"180 to go", safe, still, still, false, ending::none, 180, {effect::tick}},
        {"179 to go", safe, still, still, false, ending::none, 179, {}},
        {"40 to go", safe, still, still, false, ending::none, 40, {effect::tick}},
        {"20 to go", safe, still, still, false, ending::none, 20, {effect::alarm}},
        {"19 to go", safe, still, still, false, ending::none, 19, {}},
        {"the distances count only in the survival stage", warehouse, still, still, false, ending::none, 20, {}},
    };
    // clang-format on
    for (const flagcase& c : cases)
        EXPECT_EQ(frameeffects(c.s, c.before, c.after, c.first, c.end, c.distance), c.expected) << c.what;
}

// Sound changes no timing: the same script with and without sound gives the
// same frames, the same rests and the same virtual time.
TEST_F(Sound, ChangesNoTiming)
{
    for (int stage : {1, 4}) {
        std::vector<std::vector<std::string>> json(2);
        std::vector<std::vector<int>> rests(2);
        std::vector<long long> ends(2);
        for (int withsound = 0; withsound < 2; ++withsound) {
            evneb::resetheadless();
            if (withsound) startsound();
            startcampaign(stage);
            for (const snapshot& s : playscript(stage, routescript(stage))) json[withsound].push_back(tojson(s));
            rests[withsound] = headless::rests();
            ends[withsound] = headless::now();
        }
        EXPECT_FALSE(headless::soundcalls().empty());
        EXPECT_EQ(json[0], json[1]) << stage;
        EXPECT_EQ(rests[0], rests[1]) << stage;
        EXPECT_EQ(ends[0], ends[1]) << stage;
    }
}

// ---------------------------------------------------------------- outside stages

struct timedsound {
    long long from, until;  // when it may sound
    std::string what;
};

void expectsounds(const std::vector<timedsound>& expected)
{
    const std::vector<headless::soundcall>& calls = headless::soundcalls();
    ASSERT_EQ(heard().size(), expected.size()) << testing::PrintToString(heard());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(calls[i].what, expected[i].what) << i;
        EXPECT_GE(calls[i].time, expected[i].from) << calls[i].what;
        EXPECT_LE(calls[i].time, expected[i].until) << calls[i].what;
    }
}

// The menu's loop starts with the title and goes on, never restarted, under
// help, credits and settings; each menu choice, each Enter that leaves a
// screen and the chosen speed sound when their key is seen. Played at once,
// a key is seen as its read comes and the clock moves only with the game's
// rests: the title's 3000 ms, 500 ms before Enter on help and credits and
// 300 ms after it, 300 ms after a speed is chosen.
TEST_F(Sound, MenuScreensKeepOneLoopAndEachChoiceSounds)
{
    EXPECT_EQ(playsession({"menu F1 +3000", "enter help +600", "menu F3 +400", "enter credits +600", "menu F2 +400",
                           "speed 7 +100", "menu ESC +400"}),
              0);
    expectsounds({{0, 0, "music menu"},
                  {3000, 3000, "effect choose"},
                  {3500, 3500, "effect leave"},
                  {3800, 3800, "effect choose"},
                  {4300, 4300, "effect leave"},
                  {4600, 4600, "effect choose"},
                  {4600, 4600, "effect speed"},
                  {4900, 4900, "music off"}});  // the program ends
    for (const headless::soundcall& c : headless::soundcalls()) {
        if (c.what != "music off") {
            EXPECT_EQ(c.volume, 255) << c.what;
        }
    }
}

// A campaign quit in stage 1: the story loop from the first story screen to
// the second without a restart, the warehouse loop from the stage's intro,
// silence under the game-over tune, and the menu's loop afresh after it.
TEST_F(Sound, CampaignChangesTheLoopWithTheScreens)
{
    EXPECT_EQ(playsession(quitinstage1()), 0);
    EXPECT_EQ(heard(),
              (std::vector<std::string>{"music menu", "effect choose", "music off", "music story", "effect leave",
                                        "effect leave", "music off", "music warehouse", "effect land", "effect pause",
                                        "effect quit", "music off", "effect gameover", "music menu", "music off"}));
    // The game-over tune sounds when the picture shows, 2000 ms after the quit (stage 1's teardown).
    const headless::soundcall &quit = headless::soundcalls()[10], &gameover = headless::soundcalls()[12];
    EXPECT_EQ(gameover.time - quit.time, 2000);
}

// The score closes the ending story: its loop goes on under the fanfare.
// Played at once: Enter is seen as each screen's 500 ms rest ends.
TEST_F(Sound, ScoreKeepsTheStoryLoopUnderItsFanfare)
{
    startsound();
    playpart({"enter story4 +600", "enter score +600"}, [] {
        story4();
        score();
    });
    expectsounds({{0, 0, "music story"},
                  {500, 500, "effect leave"},
                  {500, 500, "effect fanfare"},
                  {1000, 1000, "effect leave"}});
}

// A stage played again after a death (as stages 2 and 4 are) keeps its loop going.
TEST_F(Sound, StagePlayedAgainKeepsItsLoop)
{
    startsound();
    hero::life = 5;
    hero::level = 1;
    playscript(1, repeat("R", 30));
    ASSERT_EQ(hero::life, 4);
    playscript(1, repeat("", 3));
    std::vector<std::string> sounds = heard();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "music warehouse"), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "music off"), 0);
}

// ---------------------------------------------------------------- mute and volumes

TEST_F(Sound, MutedNothingIsHeardAndUnmutingRestartsTheLoop)
{
    startsound();
    platform::playmusic(platform::music::menu);
    platform::setmuted(true);
    EXPECT_TRUE(platform::muted());
    platform::play(platform::effect::jump);
    platform::playmusic(platform::music::story);
    platform::setvolumes(3, 4);
    platform::setmuted(false);
    EXPECT_FALSE(platform::muted());
    platform::play(platform::effect::key);
    EXPECT_EQ(heard(), (std::vector<std::string>{"music menu", "music off", "music story", "effect key"}));
    EXPECT_EQ(platform::currentmusic(), platform::music::story);
}

// Paced as a player plays, so that every read of the keys takes its time.
TEST_F(Sound, MutedSessionIsSilentAndTimedAsEver)
{
    // Help, then a campaign with a jump in it, quit in stage 1.
    script session = {"menu F1 +3000", "enter help +600"};
    const script campaign = quitinstage1({"frame -", "frame -", "frame U", "frame U"});
    session.insert(session.end(), campaign.begin(), campaign.end());
    EXPECT_EQ(playpaced(session, {"--mute"}), 0);
    EXPECT_EQ(heard(), std::vector<std::string>{});
    // A copy: the unmuted run below renews the rests.
    std::vector<int> mutedrests = headless::rests();  // NOLINT(performance-unnecessary-copy-initialization)
    long long mutedend = headless::now();

    evneb::resetheadless();  // unmuted, the same keys
    EXPECT_EQ(playpaced(session), 0);
    std::vector<std::string> sounds = heard();
    EXPECT_NE(std::count(sounds.begin(), sounds.end(), "effect jump"), 0);
    EXPECT_EQ(headless::rests(), mutedrests);
    EXPECT_EQ(headless::now(), mutedend);
}

// M switches all sound at any moment, and the settings file remembers it;
// the file's [sound] section gives the mute state and the volumes at start.
TEST_F(Sound, MSwitchesSoundAndIsRemembered)
{
    scratchfolder folder;
    fs::path file = folder / "settings.cfg";
    std::ofstream(file) << "[sound]\neffects = 4\nmusic = 2\n";
    services::setsettingspath(file.string());
    headless::press(KEY_M, 3500, 3600);   // on the menu: silence
    headless::press(KEY_F1, 4000, 4050);  // help, unheard
    headless::press(KEY_ENTER, 4600, 4650);
    headless::press(KEY_M, 5500, 5600);   // sound again: the loop starts over
    headless::press(KEY_F3, 6000, 6050);  // credits, heard
    headless::press(KEY_ENTER, 6600, 6650);
    headless::press(KEY_ESC, 7500, 7600);
    EXPECT_EQ(runprogram(), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"music menu", "music off", "music menu", "effect choose",
                                                 "effect leave", "music off"}));
    const std::vector<headless::soundcall>& calls = headless::soundcalls();
    EXPECT_EQ(calls[1].time, 3500);
    EXPECT_EQ(calls[2].time, 5500);
    EXPECT_EQ(calls[0].volume, 51);   // music 2 of 10
    EXPECT_EQ(calls[3].volume, 102);  // effects 4 of 10
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), "[sound]\neffects = 4\nmusic = 2\nmute = no\n");

    // Started again, muted by the file: nothing at all.
    evneb::resetheadless();
    services::setsettingspath(file.string());
    std::ofstream(file) << "[sound]\nmute = yes\n";
    headless::press(KEY_F1, 3500, 3600);
    headless::press(KEY_ENTER, 4100, 4200);
    headless::press(KEY_ESC, 5000, 5100);
    EXPECT_EQ(runprogram(), 0);
    EXPECT_EQ(heard(), std::vector<std::string>{});
}

TEST_F(Sound, VolumesScaleTheEffectsAndTheLoop)
{
    startsound();
    platform::setvolumes(5, 3);
    platform::playmusic(platform::music::cave);
    platform::play(platform::effect::tick);
    platform::setvolumes(5, 8);  // the loop takes its new loudness at once
    platform::setvolumes(0, 8);  // effects off, the loop unchanged
    platform::play(platform::effect::tick);
    platform::setvolumes(-4, 12);  // clamped to 0 and 10
    EXPECT_EQ(platform::effectsvolume(), 0);
    EXPECT_EQ(platform::musicvolume(), 10);
    const std::vector<headless::soundcall>& calls = headless::soundcalls();
    ASSERT_EQ(heard(), (std::vector<std::string>{"music cave", "effect tick", "music volume", "music volume"}));
    EXPECT_EQ(calls[0].volume, 76);
    EXPECT_EQ(calls[1].volume, 127);
    EXPECT_EQ(calls[2].volume, 204);
    EXPECT_EQ(calls[3].volume, 255);
}

// ---------------------------------------------------------------- no device, broken files

TEST_F(Sound, NoDevicePlaysSilentlyAndSaysSoOnce)
{
    headless::nosounddevice("no sound card");
    int status = playsession({"menu F1 +3000", "enter help +600", "menu ESC +400"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::warnings(), std::vector<std::string>{"no sound (no sound card); playing silently"});
    EXPECT_EQ(heard(), std::vector<std::string>{});
    EXPECT_EQ(headless::rests(), (std::vector<int>{3000, 500, 300}));
    EXPECT_FALSE(platform::soundstarted());
}

using BadSound = headlessgame;

enum class damage { missing, empty, text, halved, hugedata, floats, bits24, nodata };

struct damagekind {
    damage what;
    const char* name;
    const char* reason;
};

const damagekind damages[] = {
    {damage::missing, "missing", "missing"},
    {damage::empty, "empty", "empty"},
    {damage::text, "a text file", "not a WAV sound"},
    {damage::halved, "cut to half its length", "truncated"},
    // Allegro's reader would allocate 2 GB for it before reading a byte.
    {damage::hugedata, "a data chunk claiming 2 GB", "truncated"},
    {damage::floats, "floating-point samples", "compressed, which the game does not read"},
    {damage::bits24, "24-bit samples", "not a sound the game reads"},
    {damage::nodata, "only a format chunk", "holds no sound"},
};

void spoil(const fs::path& file, damage what)
{
    std::vector<char> bytes = readall(file);
    switch (what) {
    case damage::missing: fs::remove(file); return;
    case damage::empty: bytes.clear(); break;
    case damage::text: {
        const char text[] = "EV & NEB sounds go here\n";
        bytes.assign(text, text + std::strlen(text));
        break;
    }
    case damage::halved: bytes.resize(bytes.size() / 2); break;
    case damage::hugedata: putlittle(bytes, 40, 0x7ffffff0u, 4); break;
    case damage::floats: putlittle(bytes, 20, 3, 2); break;
    case damage::bits24: putlittle(bytes, 34, 24, 2); break;
    case damage::nodata:
        bytes.resize(36);
        putlittle(bytes, 4, 28, 4);
        break;
    }
    writeall(file, bytes);
}

TEST_F(BadSound, AtStartStopsTheProgramBeforeAnyWindow)
{
    scratchdata data;
    for (const char* file : {"jump.wav", "music-safe.wav"})
        for (const damagekind& d : damages) {
            SCOPED_TRACE(std::string(file) + ", " + d.name);
            evneb::resetheadless();
            services::setdatafolder(data.folder.string());
            spoil(data.folder / file, d.what);
            EXPECT_EQ(services::soundproblem(std::string("data/") + file), d.reason);
            testing::internal::CaptureStderr();
            int status = runprogram();
            std::string message = testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, 1);
            EXPECT_FALSE(headless::windowopened());
            EXPECT_NE(message.find(std::string(file) + ": " + d.reason), std::string::npos) << message;
            EXPECT_NE(message.find(data.folder.string()), std::string::npos) << message;
            EXPECT_EQ(message.find("EV & NEB:"), message.rfind("EV & NEB:")) << message;
            EXPECT_EQ(heard(), std::vector<std::string>{});
            data.restore(file);
        }
}

// Loaded after the check, a file that has gone bad stops the game like a
// picture that goes bad: the message names it, nothing stays loaded.
TEST_F(BadSound, AfterTheCheckStopsTheSoundStart)
{
    scratchdata data;
    services::setdatafolder(data.folder.string());
    spoil(data.folder / "music-cave.wav", damage::halved);
    std::string problem;
    try {
        services::startsound(problem);
        ADD_FAILURE() << "the sound started";
    } catch (const services::badsound& bad) {
        EXPECT_EQ(bad.file, "music-cave.wav");
        EXPECT_EQ(bad.reason, "truncated");
        EXPECT_EQ(bad.folder, data.folder.string());
    }
    EXPECT_FALSE(platform::soundstarted());
    data.restore("music-cave.wav");
    EXPECT_TRUE(services::startsound(problem)) << problem;
}

TEST(SoundList, EveryEffectAndLoopHasItsFile)
{
    for (int e = 0; e < platform::effectcount; ++e) {
        auto effect = static_cast<platform::effect>(e);
        EXPECT_EQ(std::string(services::soundfile(effect)),
                  std::string("data/") + platform::soundname(effect) + ".wav");
    }
    for (int m = 1; m <= platform::musiccount; ++m) {
        auto loop = static_cast<platform::music>(m);
        EXPECT_EQ(std::string(services::soundfile(loop)),
                  std::string("data/music-") + platform::soundname(loop) + ".wav");
    }
    EXPECT_EQ(services::soundfile(platform::music::none), nullptr);
}

}  // namespace
}  // namespace evneb
