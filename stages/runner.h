// The scheme every stage runs in the game's window: set-up, the intro, the
// frame loop, and its three ways out (death, completion, quit), then
// teardown. A stage (stages/stage.h) supplies its objects, its lists and
// orders, and its composer; this adds the screen, the keys, the sound and
// the rests.
#pragma once

#include "platform/platform.h"
#include "services/soundfiles.h"
#include "stages/paint.h"
#include "stages/stage.h"
#include "world/objects.h"

#include <functional>
#include <string>
#include <vector>

namespace evneb {

// Ways for tools and tests to follow a stage as it runs; any may be empty.
struct stagehooks {
    std::function<void(const stage&, const stagewatch&)> watch;  // after the intro and each iteration
    // Draws over a frame as soon as it is composed (the intro's and each
    // iteration's), under the cards, the death card and the pause prompt
    // that may lie on it, so it stays up while they are shown (the timer,
    // the ghost), with the pictures the frame was painted with. It draws
    // only: the rules never see it.
    std::function<void(const stage&, const stagewatch&, const framepictures&)> overlay;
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

// The loop a stage plays its music to (a stage file's word: "cave"); none for another word.
platform::music musicnamed(const std::string& name);

// Plays the stage once, from set-up to teardown.
void runstage(stage& s, const stagehooks& hooks = {});

// A watcher of every stage the game runs, called after each stage's own
// hooks.watch (evneb --verify --trace follows a whole recording with it);
// an empty one for none.
void setstagewatcher(std::function<void(const stage&, const stagewatch&)> watcher);

}  // namespace evneb
