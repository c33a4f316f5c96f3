// The route finder: proves on the game's own rules whether a stage can be
// won, and in how few frames. It plays the stage runner's frame (playframe,
// with nothing drawn) from stored states, trying in each frame the
// combinations of Left, Right and Up. Its parts: the states and how a frame
// is played from one (stages/routestates.h), the searches
// (stages/routesearch.h), the lower bounds that prune them
// (stages/routebounds.h), the table of states and the budget of time and
// memory (stages/routetable.h), and the par files that keep its answers
// (stages/routepars.h); routefinder.cpp puts them together and says why what
// they leave out cannot hide a sooner win.
//
// It builds every stage it plays from the description it is given and
// touches nothing else: no screen, no sound, no journal, no file and none of
// the game state. So it may run on a thread of its own while the game goes
// on; a routecontrol lets other threads follow it and stop it.
#pragma once

#include "services/stagefiles.h"
#include "stages/runner.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace evneb {

// How long a search may run and how much it may keep.
struct routelimits {
    double seconds = 30;  // undecided after this much processor time
    // Undecided when the states kept would take more than this, less what
    // the program itself takes besides them (16 MB).
    std::size_t megabytes = 256;
};

enum class routeverdict {
    won,        // can be won in `frames` frames and in no fewer
    cannot,     // cannot be won, however long it is played (routeanswer::proof says how that is known)
    undecided,  // the time or memory ran out, or the search was stopped, first
};

struct routeanswer {
    routeverdict verdict = routeverdict::undecided;
    // won: the fewest frames that win (loop iterations, the completing one
    // included). undecided: the frames of a win found on the way, with fewer
    // not ruled out; 0 when none was found.
    int frames = 0;
    // A line that wins in `frames`: one frame line of a recording ("frame RU") per frame.
    std::vector<std::string> script;
    // What was proven, in a sentence.
    std::string proof;
    // cannot, because the hero alone cannot reach the exit with the key:
    // every place (x, y) where its search had the hero stand, once each.
    std::vector<std::pair<int, int>> reached;
    // undecided: no line wins in this many frames or fewer (every state searched up to there).
    int nowinwithin = 0;
    bool stopped = false;  // undecided because routecontrol::stop() was called
    double seconds = 0;    // processor time
    long long states = 0;  // distinct states kept, over every search and bound
    long long plays = 0;   // frames played
};

// What a running search has done so far.
struct routeprogress {
    // "the hero alone", "a quick search", "the bounds", "every state" (a stage won at the exit), "a line
    // through the countdown" (a countdown stage); "" before the start, "done" after.
    std::string step;
    int frame = 0;  // the frame the step has reached
    long long states = 0, plays = 0;
    double seconds = 0;
    int bestwin = 0;  // the frames of the best win found so far (0: none yet)
};

// Shared between findroute() and the threads that follow it: every member
// may be called from any thread at any time.
class routecontrol {
public:
    // Ends the search within milliseconds: findroute() returns undecided, stopped.
    void stop() { stopflag = true; }
    bool stopping() const { return stopflag; }
    // The search's latest report (it reports every few hundred frames played).
    routeprogress progress() const;
    // For the search itself.
    void report(const routeprogress& now);

private:
    std::atomic<bool> stopflag{false};
    mutable std::mutex guard;
    routeprogress latest;
};

// Whether the stage the file describes can be won, and in how few frames.
// `file` is a stage the stage file reader accepted.
routeanswer findroute(const services::stagefile& file, const routelimits& limits = {}, routecontrol* control = nullptr);

// Where the hero stands when a line of frames ("frame RU" lines; any other
// line is passed over) is played on the stage as the runner plays it: first
// its place at the intro, then after each frame, up to the frame that ends
// the stage. Like the search, it touches nothing but the stage it builds.
struct heroplace {
    int x = 0, y = 0;
};
struct routetrace {
    std::vector<heroplace> places;
    ending end = ending::none;
};
routetrace traceroute(const services::stagefile& file, const std::vector<std::string>& lines);
// The arrows a frame line holds ("frame RU": Right and Up); none for another line.
heroinput arrowsof(const std::string& line);

// The answer in a line: "can be won in 47 frames", "cannot be won",
// "undecided after 30 s".
std::string verdictline(const routeanswer& answer);

}  // namespace evneb
