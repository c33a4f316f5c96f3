// The scheme every stage runs: set-up, the intro, the frame loop, and its
// three ways out (death, completion, quit), then teardown. A stage unit
// supplies only its objects, its lists and orders, and its composer.
#pragma once

#include "platform/platform.h"
#include "services/soundfiles.h"
#include "stages/composition.h"
#include "world/objects.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace evneb {

// One entry of a stage's enemy order: a patroller with its fixed
// (direction, extra), or a chaser.
struct enemystep {
    enemy1* patroller = nullptr;
    int direction = 0, extra = 0;
    enemy3* chaser = nullptr;
};
inline enemystep patrol(enemy1* p, int direction, int extra) { return {p, direction, extra, nullptr}; }
inline enemystep chase(enemy3* c) { return {nullptr, 0, 0, c}; }

// One hazard whose cycle the update step advances.
struct hazardstep {
    laser* beam = nullptr;
    spike* fading = nullptr;
    hazardstep(laser* l) : beam(l) {}
    hazardstep(spike* s) : fading(s) {}
};

// One test of the lethal-contact chain; with nothing set it is the fall off
// the bottom of the screen.
struct lethaltest {
    enemy1* patroller = nullptr;
    enemy3* chaser = nullptr;
    figure* fixedspike = nullptr;
    spike* fading = nullptr;
    laser* beam = nullptr;
    lethaltest() = default;
    lethaltest(enemy1* p) : patroller(p) {}
    lethaltest(enemy3* c) : chaser(c) {}
    lethaltest(figure* t) : fixedspike(t) {}
    lethaltest(spike* s) : fading(s) {}
    lethaltest(laser* l) : beam(l) {}
};
const lethaltest bottom{};

// How far the backup has to come in the survival stage: one step per frame.
constexpr int backupstart = 200;

struct stage {
    int number = 0;
    // Picture files as the game names them ("data/warehouse.bmp"), or whole paths.
    std::string background;
    std::string stagecard, levelcard;  // the title cards of the intro and of the completion ("" for none)
    std::string title;                 // shown in their place when there are none
    hero* player = nullptr;
    keyy* key = nullptr;            // none in the survival stage
    exitstg* exit = nullptr;        // none in the survival stage
    std::vector<floor*> holdlist;   // held in turn, results ignored
    std::vector<floor*> holdchain;  // held until the first that holds
    std::vector<enemystep> enemies;
    std::vector<hazardstep> hazards;
    std::vector<lethaltest> lethal;
    // Draws the objects in the stage's own order; the int is the backup distance.
    std::function<void(composition&, int)> compose;
    // Every object's picture field and its file, in loading order.
    std::vector<std::pair<BITMAP**, std::string>> pictures;

    // The survival stage: no shield from the start, a countdown from
    // `countdown` instead of the exit.
    bool survival = false;
    int countdown = backupstart;
    std::string introline;                          // a line of text on the intro, "" for none
    std::string parline;                            // a stage file's par on its intro, "" for none
    platform::music music = platform::music::none;  // the loop from the intro to the teardown
    int teardownrest = 0;                           // ms rested before teardown, on every way out
                                                    // but a quick retry's death

    // Creation order, for tools that report every object.
    std::vector<figure*> enemyorder;
    std::vector<laser*> lasers;
    std::vector<spike*> spikes;

    std::shared_ptr<void> objects;  // owns everything the pointers above point at
};

enum class ending { none, death, completion, quit };
// "death", "completion", "quit"; null for none.
const char* endingname(ending e);

// Everything a watcher may look at after the intro and after each iteration.
struct stagewatch {
    int frame = 0;     // 0 for the intro
    int distance = 0;  // the backup distance shown in this frame
    ending end = ending::none;
    framereport drawn;
};

// Ways for tools and tests to follow a stage as it runs; any may be empty.
struct stagehooks {
    std::function<void(const stage&, const stagewatch&)> watch;  // after the intro and each iteration
    // Draws over a frame as soon as it is composed (the intro's and each
    // iteration's), under the cards, the death card and the pause prompt
    // that may lie on it, so it stays up while they are shown (the timer,
    // the ghost). It draws only: the rules never see it.
    std::function<void(const stage&, const stagewatch&)> overlay;
    std::function<void(int frame)> beforeframe;  // at the top of iteration `frame`
    std::function<void()> pausepoll;             // before each further poll of the prompt
    // The arrows of frame `frame` from elsewhere than the player (a route
    // played out), in place of step 2's reads; Esc is still the player's.
    std::function<heroinput(int frame)> arrows;
    // The intro is composed but neither its cards nor its wait for Enter
    // are: play starts at once (practice's restarts).
    bool quickstart = false;
};

// The hero's flags that mark the events a player hears.
struct heroflags {
    int jumping = 0, jump = 0, moved = 0;
    bool keypicked = false;
};
heroflags flagsof(const hero& h);

// The effects of one iteration, in order, from the hero's flags before and
// after it, how it ended and the backup distance it showed: a death or a
// completion is heard alone; otherwise the shield ring dropping, a jump
// starting, the key taken, a landing (airborne at the end of the frame before,
// standing now; never in the first frame), and in the survival stage a tick
// at every 20 steps of the distance below the start and an alarm at the last 20.
std::vector<platform::effect> frameeffects(const stage& s, const heroflags& before, const heroflags& after,
                                           bool firstframe, ending end, int distance);

// Step 2's reads: Left, Right, and Up only when a jump could start.
heroinput readarrows(const hero& h);

// Steps 2 to 10 of one iteration, on the frame's arrow keys: the rules, the
// composition (painted on `pictures` and shown on the screen when they are
// given) and the contact and exit tests. What the frame drew goes to `drawn`.
ending playframe(stage& s, const heroinput& keys, int distance, const framepictures* pictures,
                 framereport* drawn = nullptr);

// Loads every object's picture, and frees them again.
void loadpictures(stage& s);
void freepictures(stage& s);

// The intro's one composition (painted and shown when pictures are given).
framereport introframe(stage& s, const framepictures* pictures);
// What happens once Enter has been pressed at the intro: the survival stage
// takes the hero's shield away.
void enterplay(stage& s);

// Plays the stage once, from set-up to teardown.
void runstage(stage& s, const stagehooks& hooks = {});

// A watcher of every stage the game runs, called after each stage's own
// hooks.watch (evneb --verify --trace follows a whole recording with it);
// an empty one for none.
void setstagewatcher(std::function<void(const stage&, const stagewatch&)> watcher);

}  // namespace evneb
