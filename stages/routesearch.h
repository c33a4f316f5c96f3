// The route finder's searches over the states of a stage
// (stages/routestates.h): forward from the start of play, trying in each
// frame the key combinations that leave the hero differently.
//
// A stage won at the exit is searched breadth-first by frame for the fewest
// frames. What it drops cannot win, or cannot win sooner:
// - equal states at the start of the same frame are one, and a state met
//   again at the start of a later frame of the same name is the state met
//   before, later: whatever it can do, the first one did sooner;
// - a frame that ends in a death ends that line;
// - a state whose bound says it cannot complete in time is dropped.
//
// A countdown stage is won by any line that lives through the countdown, so
// it is searched depth-first for one, over states with their frame's name:
// two lines at the same state and name go on alike, whatever their frames.
// A line that comes back to a state it has been in goes round for ever, in
// step with every patroller and cycle, and a hero that falls unharmed for
// ever lives too; otherwise the longest any line lives is worked out from
// each state once.
#pragma once

#include "services/stagefiles.h"
#include "stages/routestates.h"
#include "stages/routetable.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace evneb::routing {

// The fewest frames a state after iteration `frame` still needs to complete the stage.
using framebound = std::function<int(int frame, const field* state)>;

// How one search of a stage won at the exit runs.
struct plan {
    std::size_t beam = 0;    // keep at most this many states per frame, the nearest the goal (0: all)
    int within = 0;          // drop a state that cannot complete by this iteration (0: no such bound)
    int lastframe = 0;       // search no further than this iteration (0: no end)
    bool sameagain = false;  // a state met again at the start of a frame of the same name is dropped
};

struct result {
    bool won = false;
    bool exhausted = false;  // no line left, and none dropped but by death, the bound or as met before
    int frames = 0;          // the iteration that wins, else the last one searched
    std::vector<std::string> script;
};

// Breadth-first by frame from the start of play. `r` holds how far it got
// even when the limits end it (searchended).
void search(const services::stagefile& file, patrolclock& clock, budget& b, const framebound& least, const plan& how,
            result& r);

// How a countdown stage's search ended.
struct outlasting {
    bool won = false;
    // won: how the line was seen to last ("through", "cycle", "fall");
    // otherwise the most frames any line lives (every one dies in the frame after).
    const char* how = "";
    int cycle = 0;                    // the frames of the cycle a "cycle" line goes round
    int longest = 0;                  // not won: no line lives through more frames than this
    std::vector<std::string> script;  // won: `end` frames
};

// Whether a line lives through the first `end` frames of the countdown
// stage. `r` holds how far it got even when the limits end it (searchended).
void outlast(const services::stagefile& file, patrolclock& clock, budget& b, int end, outlasting& r);

}  // namespace evneb::routing
