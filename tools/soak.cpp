// soak FRAMES SEED [ROUTES]
// Plays the whole program headless, from the title through the menu and as
// many campaigns as it takes, on random keys from a fixed seed, until at
// least FRAMES stage frames have run; then steers back out to the menu and
// presses Esc. After every rest (so after every frame) it checks the game
// state, and at the end that every picture was freed. Any broken rule ends
// it with a message and status 1.
//
// Random keys seldom get through a stage. ROUTES, a folder of winning
// scripts stageN.rec as `routefinder --write` leaves them, lets some stage
// attempts follow one, frame by frame, each frame with a small chance of
// leaving it for random keys; so later stages, the ending and the score
// screen are played too.
//
// Where the program is comes from its rests: a stage frame starts with
// rest(delay), 10 to 90 ms, and every other wait of the game is one of the
// fixed 300, 500, 2000 and 3000 ms rests, so a rest of `delay` ms is a frame
// and any other length is itself a failure. The count is checked against
// the score: every frame takes one from hero::timebonus except one that ends
// the stage by death or completion, which is followed by a 2000 ms rest.
#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/picturefiles.h"
#include "testkit/scripted.h"
#include "world/gamestate.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace evneb {

namespace {

struct broken {
    std::string what;
};

// Where the program waits, as told by its last rest.
enum class where { menu, screen, pause, play };

const char* const wherenames[] = {"menu", "screen", "pause prompt", "stage"};

// Every key the game reads.
const int allkeys[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_ESC, KEY_Y, KEY_N, KEY_ENTER, KEY_F1, KEY_F2, KEY_F3,
                       KEY_1,    KEY_2,     KEY_3,  KEY_4,   KEY_5, KEY_6, KEY_7,     KEY_8,  KEY_9};

// With no rest for this long the program sits in a wait for a key (the menu
// and the settings screen never rest): the key that moves it on is pressed.
constexpr long long stalltime = 5000;

// The leaving phase must reach the end of the program within this much
// virtual time, or the program is stuck.
constexpr long long leavetime = 10 * 60 * 1000;

bool shows(int x, int y, const std::string& text) { return showstext(platform::screenbitmap(), x, y, text); }

// A winning script: the keys held in each loop iteration from the intro on.
using route = std::vector<std::vector<int>>;

route readroute(const std::string& file)
{
    std::ifstream in(file);
    if (!in) return {};
    return framekeys(readscript(in));
}

// Share of stage attempts that follow a route, and the chance per frame
// (in thousandths) of leaving it.
constexpr int followpercent = 30;
constexpr int leavepermille = 5;

class soak {
public:
    soak(long long target, unsigned seed, std::array<route, 5> routes)
        : target(target), random(seed), routes(std::move(routes))
    {}

    int run();

private:
    long long target;
    std::mt19937 random;
    std::array<route, 5> routes;  // by stage number; empty where there is none
    bool leaving = false;

    // The current stage attempt.
    bool following = false;
    std::size_t step = 0;  // the loop iteration about to run, from 0
    const route* line = nullptr;

    // Where the program is and how it got there.
    where place = where::menu;
    bool lastwasframe = false;
    long long lastrest = 0;
    int generation = 0;  // a scheduled decision from an older generation is stale

    // What was seen.
    long long frames = 0, decrements = 0, endings = 0;
    int lastbonus = 0;
    int attemptpictures = -1;                              // pictures live during the current run of frames
    std::array<int, 5> startpictures{-1, -1, -1, -1, -1};  // at the first frame of each stage's first attempt
    bool incampaign = false;
    int campaigns = 0, won = 0, lost = 0, quit = 0, deaths = 0, lastlife = 5, lastlevel = 0, completions = 0;
    int attempts = 0, followed = 0;
    int pauses = 0, helps = 0, credits = 0, settings = 0, scores = 0, deepest = 0;

    int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    void fail(const std::string& what)
    {
        std::ostringstream out;
        out << what << " (frame " << frames << ", virtual time " << headless::now() << " ms, in the "
            << wherenames[static_cast<int>(place)] << ", level " << hero::level << ", lives " << hero::life
            << ", delay " << delay << ")";
        throw broken{out.str()};
    }

    void checkstate()
    {
        if (hero::level < 0 || hero::level > 5) fail("hero::level out of 0..5: " + std::to_string(hero::level));
        if (hero::life > 5) fail("hero::life above 5: " + std::to_string(hero::life));
        if (delay < 10 || delay > 90 || delay % 10 != 0) fail("delay not one of 10..90: " + std::to_string(delay));
    }

    void followscore()
    {
        if (hero::timebonus < lastbonus) decrements += lastbonus - hero::timebonus;
        lastbonus = hero::timebonus;  // a rise is a new campaign setting it to 2000
    }

    void followcampaign()
    {
        if (!incampaign && hero::level == 1 && hero::life == 5 && hero::timebonus == 2000) {
            incampaign = true;
            ++campaigns;
            lastlife = 5;
            lastlevel = 1;
        }
        if (!incampaign) return;
        if (hero::life < lastlife && hero::level != 0) ++deaths;
        if (hero::level == lastlevel + 1 && hero::level >= 2) ++completions;
        lastlife = hero::life;
        lastlevel = hero::level;
        if (hero::level > deepest) deepest = hero::level;
        if (hero::life > 0 && hero::level != 0) return;
        incampaign = false;
        if (hero::level != 0)
            ++lost;
        else if (hero::life > 0)
            ++won;
        else
            ++quit;
    }

    void onrest(int ms)
    {
        checkstate();
        followscore();
        followcampaign();
        if (services::livepictures() > 64) fail("pictures pile up: " + std::to_string(services::livepictures()));
        bool frame = ms == delay;
        if (!frame && ms != 300 && ms != 500 && ms != 2000 && ms != 3000)
            fail("a rest of " + std::to_string(ms) + " ms that is neither a frame nor a screen's wait");
        where was = place;
        if (frame) {
            ++frames;
            place = where::play;
            if (was == where::screen) startattempt();  // the intro's wait came just before
            followroute();
            // A stage loads everything before its intro; its frames load nothing more.
            if (!lastwasframe)
                attemptpictures = services::livepictures();
            else if (services::livepictures() != attemptpictures)
                fail("pictures loaded or freed between frames: " + std::to_string(services::livepictures()) +
                     " live, " + std::to_string(attemptpictures) + " at the first frame");
        } else if (ms == 500) {
            place = lastwasframe ? where::pause : where::screen;
            if (lastwasframe) ++pauses;
            if (shows(20, 32, "1. Use left and right arrow to run")) ++helps;
            if (shows(20, 32, "CHARCTERS AND PLOT DESIGN:")) ++credits;
            if (shows(40, 40, "YOUR SCORE: ")) ++scores;
        } else {
            if (ms == 2000 && lastwasframe) ++endings;
            if (ms == 300 && shows(20, 20, "SETTINGS")) ++settings;
            place = where::menu;
        }
        lastwasframe = frame;
        lastrest = headless::now();
        if (frames >= target && !leaving) {
            leaving = true;
            headless::setdeadline(headless::now() + leavetime);
        }
        if (place != was || !frame) decide();
    }

    void startattempt()
    {
        ++attempts;
        step = 0;
        int stage = hero::level >= 1 && hero::level <= 4 ? hero::level : 0;
        line = &routes[stage];
        // Every attempt at a stage starts with the same pictures loaded: a
        // picture that a screen or an earlier attempt forgot would show here.
        int live = services::livepictures();
        if (startpictures[stage] < 0)
            startpictures[stage] = live;
        else if (live != startpictures[stage])
            fail("an attempt at stage " + std::to_string(stage) + " starts with " + std::to_string(live) +
                 " pictures loaded, the first with " + std::to_string(startpictures[stage]));
        following = !leaving && !line->empty() && chance(followpercent);
        if (following) ++followed;
    }

    // Holds the route's keys for the iteration that this rest starts.
    void followroute()
    {
        if (following && (leaving || step >= line->size() || pick(1000) < leavepermille)) following = false;
        if (following) holdonly((*line)[step]);
        ++step;
    }

    void holdonly(const std::vector<int>& keys)
    {
        headless::releaseall();
        for (int key : keys) headless::hold(key, true);
    }

    // The keys that move the program on from where it waits.
    std::vector<int> needed()
    {
        switch (place) {
        case where::play: return {KEY_ESC};
        case where::pause: return {leaving ? KEY_Y : KEY_N};
        case where::screen: return {KEY_ENTER};
        case where::menu: break;
        }
        // A digit too, in case the settings screen is up.
        return {leaving ? KEY_ESC : KEY_ENTER, KEY_5};
    }

    // Chooses the keys to hold now and when to choose again.
    void decide()
    {
        std::vector<int> keys;
        int span = 20 + pick(800);
        if (leaving || headless::now() - lastrest > stalltime) {
            keys = needed();
            span = 200;
        } else if (place == where::play && following) {
            keys = (*line)[step - 1];  // the iteration under way
        } else if (place == where::play) {
            // Mostly running and jumping, now and then a pause.
            if (chance(35)) keys.push_back(KEY_LEFT);
            if (chance(45)) keys.push_back(KEY_RIGHT);
            if (chance(40)) keys.push_back(KEY_UP);
            if (chance(2)) keys.push_back(KEY_ESC);
            span = 10 + pick(500);
        } else if (place == where::pause) {
            int r = pick(100);
            if (r < 70)
                keys.push_back(KEY_N);
            else if (r < 85)
                keys.push_back(KEY_Y);
        } else if (place == where::screen) {
            if (chance(85)) keys.push_back(KEY_ENTER);
        } else {
            int r = pick(100);
            if (r < 55)
                keys.push_back(KEY_ENTER);
            else if (r < 67)
                keys.push_back(KEY_F1);
            else if (r < 79)
                keys.push_back(KEY_F2);
            else if (r < 91)
                keys.push_back(KEY_F3);
            if (chance(40)) keys.push_back(KEY_1 + pick(9));
        }
        // Now and then a key that means nothing here (never Esc, which would end the program in the menu).
        if (!leaving && !(place == where::play && following) && chance(10)) {
            int extra = allkeys[pick(sizeof allkeys / sizeof allkeys[0])];
            if (extra != KEY_ESC) keys.push_back(extra);
        }
        holdonly(keys);
        int mine = ++generation;
        headless::at(headless::now() + span, [this, mine] {
            if (mine == generation) decide();
        });
    }
};

int soak::run()
{
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    evneb::resetheadless();
    headless::onrest([this](int ms) { onrest(ms); });
    decide();
    int status = 0;
    try {
        status = runprogram();
        if (status != 0) fail("the program ended with status " + std::to_string(status));
        if (frames < target) fail("the program ended before the frames were played");
        checkstate();
        followscore();
        if (frames != decrements + endings)
            fail("frames counted do not match the score: " + std::to_string(frames) + " frames, " +
                 std::to_string(decrements) + " scored and " + std::to_string(endings) + " that ended a stage");
        if (services::livepictures() != 0)
            fail(std::to_string(services::livepictures()) + " pictures still loaded at the end");
    } catch (const broken& b) {
        std::fprintf(stderr, "soak: FAILED: %s\n", b.what.c_str());
        status = 1;
    } catch (const headless::outofscript&) {
        std::fprintf(stderr, "soak: FAILED: the program did not get back out to the menu and end (frame %lld)\n",
                     frames);
        status = 1;
    }
    headless::onrest({});
    services::freeallpictures();
    double seconds = std::chrono::duration<double>(clock::now() - start).count();
    std::printf("frames %lld, campaigns %d (won %d, lost %d, quit %d), deaths %d, deepest level %d\n", frames,
                campaigns, won, lost, quit, deaths, deepest);
    std::printf("stage attempts %d (%d following a route), stages completed %d\n", attempts, followed, completions);
    std::printf("pause prompts %d, help %d, settings %d, credits %d, score %d, final delay %d\n", pauses, helps,
                settings, credits, scores, delay);
    std::printf("virtual time %.1f s, real time %.1f s\n", headless::now() / 1000.0, seconds);
    std::printf("%s\n", status == 0 ? "soak: ok" : "soak: FAILED");
    return status;
}

}  // namespace

}  // namespace evneb

int main(int argc, char** argv)
{
    long long frames = argc == 3 || argc == 4 ? std::atoll(argv[1]) : 0;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: soak FRAMES SEED [ROUTES]\n");
        return 2;
    }
    unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    std::array<evneb::route, 5> routes;
    if (argc == 4)
        for (int n = 1; n <= 4; ++n) {
            routes[n] = evneb::readroute(std::string(argv[3]) + "/stage" + std::to_string(n) + ".rec");
            std::printf("route for stage %d: %s\n", n,
                        routes[n].empty() ? "none" : (std::to_string(routes[n].size()) + " iterations").c_str());
        }
    evneb::soak s(frames, seed, std::move(routes));
    return s.run();
}
END_OF_MAIN()
