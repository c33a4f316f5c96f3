// How the route finder works, and why what it leaves out cannot hide a win.
//
// A state is what the past decides, kept with the name of the frame it
// starts (stages/routestates.h): in a stage won at the exit nothing else of
// the frame number counts, so a state met again at the start of a frame of
// the same name is the state met before, later; in a countdown stage the
// countdown counts too, but only for when the stage is won.
//
// A stage won at the exit:
// - a state from which the hero, with only the fall and the fixed spikes to
//   die of, can never reach the exit with the key is dropped; when that is
//   the start, the stage cannot be won;
// - a quick search that keeps only the states nearest the goal each frame
//   finds a win;
// - the bounds come from cut-down copies of the stage, searched backward
//   over every frame up to that win: first the patrollers alone, then
//   everything but the chasers (stages/routebounds.h says why they hold);
// - every state that could still complete the stage sooner than the quick
//   win is searched (stages/routesearch.h says what that search drops and
//   why). When none can, the quick search's line is one of the fewest.
// When the quick search finds no win, every state is searched, for as long
// as the limits allow.
//
// A countdown stage is won only by the countdown, so every win takes the
// same frames: the search looks for one line that lives through them, and
// "cannot be won" means that every state reachable from the start was
// searched and every line dies before the countdown ends.
//
// So "cannot be won" is a proof for all time, of one of three kinds: the hero
// alone cannot reach the exit with the key from where it starts; in a stage
// won at the exit, every state reachable from the start was searched (none
// new is left, however long the stage is played) and none completes it; in a
// countdown stage, every line dies before the countdown ends.
#include "stages/routefinder.h"

#include "services/recordingformat.h"
#include "stages/routebounds.h"
#include "stages/routesearch.h"
#include "stages/routestates.h"
#include "stages/routetable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace evneb {

namespace {

using namespace routing;

// The quick search keeps this many states per frame, for at most this many frames.
constexpr std::size_t beamwidth = 2000;
constexpr int quickframes = 2000;

// Plays the script's frames on a stage of its own, as the stage runner
// plays them: the iteration that completes the stage, or 0.
int completes(const services::stagefile& file, const std::vector<std::string>& script)
{
    const routetrace trace = traceroute(file, script);
    return trace.end == ending::completion ? static_cast<int>(trace.places.size()) - 1 : 0;
}

// A countdown stage: won by the countdown alone, in `end` frames, if any line
// lives that long. `note` says how far the search got when the limits end it.
void outlastcountdown(const services::stagefile& file, patrolclock& clock, budget& b, int end, routeanswer& a,
                      std::string& note)
{
    char text[400];
    b.step("a line through the countdown");
    outlasting o;
    try {
        outlast(file, clock, b, end, o);
    } catch (const searchended&) {
        std::snprintf(text, sizeof text, "; the longest line found lives through %d of the %d frames", o.longest, end);
        note = text;
        throw;
    }
    if (!o.won) {
        a.verdict = routeverdict::cannot;
        std::snprintf(text, sizeof text,
                      "every line dies before the countdown ends: every state the stage can reach from its start was "
                      "searched, and none lives through more than %d frames",
                      o.longest);
        a.proof = text;
        return;
    }
    a.verdict = routeverdict::won;
    a.frames = end;
    a.script = o.script;
    if (std::strcmp(o.how, "cycle") == 0)
        std::snprintf(text, sizeof text,
                      "a line comes back to a state it was in %d frame%s before, in step with every patroller and "
                      "cycle, so it goes round until the countdown ends",
                      o.cycle, o.cycle == 1 ? "" : "s");
    else if (std::strcmp(o.how, "fall") == 0)
        std::snprintf(text, sizeof text,
                      "a line falls below every floor and everything else that kills, every chaser above it, and "
                      "falls unharmed until the countdown ends");
    else
        std::snprintf(text, sizeof text, "a line lives through the countdown");
    a.proof = text;
    std::snprintf(text, sizeof text, "; only the countdown ends the stage: every win takes exactly %d frames", end);
    a.proof += text;
}

// Works out the answer; `a` holds what is known so far when the limits end
// it, and `note` anything more to say then.
void solve(const services::stagefile& file, budget& b, routeanswer& a, std::string& note)
{
    char text[400];
    patrolclock clock(file, b);
    probe start(file, dangers::all, clock);
    std::vector<field> first(start.width());
    start.read(first.data());
    if (start.survival()) return outlastcountdown(file, clock, b, start.countdown() + 1, a, note);

    b.step("the hero alone");
    anytimebound alone(file, clock, b, dangers::still);
    const int fewest = alone(0, first.data());
    if (fewest >= unreachable) {
        a.verdict = routeverdict::cannot;
        const bool spikes = anytimebound(file, clock, b, dangers::fall)(0, first.data()) < unreachable;
        a.proof = spikes ? "the hero cannot reach the exit with the key from where it starts without touching a "
                           "fixed spike, whatever is pressed, even with every other enemy and hazard taken away: "
                           "every place it can reach was searched"
                         : "the hero cannot reach the exit with the key from where it starts, whatever is pressed, "
                           "even with every enemy and hazard taken away: every place it can reach was searched";
        a.reached = alone.places();
        return;
    }
    a.nowinwithin = fewest - 1;

    auto winwith = [&](const result& r) {
        a.frames = r.frames;
        a.script = r.script;
        b.won(r.frames);
    };
    // Runs a search of every state that could win; however it ends, no line
    // wins within the frames it finished.
    auto searchfor = [&](result& r, const auto& run) {
        try {
            run();
        } catch (const searchended&) {
            a.nowinwithin = std::max(a.nowinwithin, r.frames);
            throw;
        }
    };
    const framebound anytime = [&](int frame, const field* s) { return alone(frame, s); };

    b.step("a quick search");
    result quick;
    search(file, clock, b, anytime, {beamwidth, 0, quickframes, true}, quick);
    if (quick.won) {
        winwith(quick);
        // Two bounds, each from a cut-down stage: the patrollers alone, then
        // everything but the chasers (pruned by the first). Every state that
        // could still win sooner than the quick search did is searched; with
        // no such win, the quick line is one of the fewest.
        b.step("the bounds");
        timedbound patrollers(file, clock, b, keptof(file, dangers::patrollers), quick.frames, alone);
        a.nowinwithin = std::max(a.nowinwithin, patrollers(0, first.data()) - 1);
        auto both = [&](int frame, const field* s) { return std::max(alone(frame, s), patrollers(frame, s)); };
        timedbound nochasers(file, clock, b, keptof(file, dangers::nochasers), quick.frames, both);
        const int alonefrom = patrollers(0, first.data()), allbutfrom = nochasers(0, first.data());
        a.nowinwithin = std::max({a.nowinwithin, alonefrom - 1, allbutfrom - 1});
        const framebound least = [&](int frame, const field* s) {
            return std::max(both(frame, s), nochasers(frame, s));
        };
        b.step("every state");
        result sooner;
        if (quick.frames > 1)
            searchfor(sooner, [&] {
                search(file, clock, b, least, {0, quick.frames - 1, quick.frames - 1, true}, sooner);
            });
        if (sooner.won) winwith(sooner);
        a.verdict = routeverdict::won;
        std::snprintf(text, sizeof text,
                      "a quick search (%zu states a frame) won in %d; every state that could still win sooner was "
                      "searched (none can complete in fewer than %d frames among the patrollers alone, %d among all "
                      "but the chasers), and the fewest is %d",
                      beamwidth, quick.frames, alonefrom, allbutfrom, a.frames);
        a.proof = text;
        return;
    }
    auto cannot = [&](const result& r) {
        a.verdict = routeverdict::cannot;
        std::snprintf(text, sizeof text,
                      "every state the stage can reach from its start was searched (to frame %d, where nothing new "
                      "was left) and none reaches the exit with the key",
                      r.frames);
        a.proof = text;
    };
    if (quick.exhausted) return cannot(quick);

    // Every state, for as long as the limits allow.
    b.step("every state");
    result full;
    searchfor(full, [&] { search(file, clock, b, anytime, {0, 0, 0, true}, full); });
    if (full.won) {
        winwith(full);
        a.verdict = routeverdict::won;
        a.proof = "every state was searched frame by frame, and none wins sooner";
    } else {
        cannot(full);
    }
}

}  // namespace

routeprogress routecontrol::progress() const
{
    std::lock_guard<std::mutex> hold(guard);
    return latest;
}

void routecontrol::report(const routeprogress& now)
{
    std::lock_guard<std::mutex> hold(guard);
    latest = now;
}

routeanswer findroute(const services::stagefile& file, const routelimits& limits, routecontrol* control)
{
    budget b(limits, control);
    routeanswer a;
    std::string note;
    const char* why = nullptr;
    try {
        solve(file, b, a, note);
    } catch (const searchended& ended) {
        why = ended.why;
    } catch (const std::bad_alloc&) {
        why = "memory";
    }
    if (why) {
        a.verdict = routeverdict::undecided;
        a.stopped = std::strcmp(why, "stopped") == 0;
        char text[300];
        if (a.stopped)
            std::snprintf(text, sizeof text, "stopped");
        else if (std::strcmp(why, "time") == 0)
            std::snprintf(text, sizeof text, "out of time (%.0f s)", limits.seconds);
        else if (std::strcmp(why, "memory") == 0)
            std::snprintf(text, sizeof text, "out of memory for its states (%zu MB)", limits.megabytes);
        else
            std::snprintf(text, sizeof text, "a place went past what a state holds");
        a.proof = text;
        // Where it was: the step and its frame.
        const routeprogress& at = b.progress();
        if (!a.stopped && !at.step.empty()) {
            std::snprintf(text, sizeof text, " (during %s, at frame %d)", at.step.c_str(), at.frame);
            a.proof += text;
        }
        a.proof += note;
        if (a.nowinwithin > 0) {
            std::snprintf(text, sizeof text, "; no line wins in %d frames or fewer", a.nowinwithin);
            a.proof += text;
        }
        if (a.frames) a.proof += "; a win in " + std::to_string(a.frames) + " frames was found, fewer not ruled out";
    } else if (a.verdict == routeverdict::won && completes(file, a.script) != a.frames) {
        // The line is played once more on a fresh stage: a state that missed
        // something the stage keeps would show here.
        a.verdict = routeverdict::undecided;
        a.proof = "the winning line found does not win when played again";
    }
    a.seconds = b.seconds();
    a.states = b.progress().states;
    a.plays = b.progress().plays;
    if (control) {
        routeprogress last = b.progress();
        last.step = "done";
        last.seconds = a.seconds;
        control->report(last);
    }
    return a;
}

routetrace traceroute(const services::stagefile& file, const std::vector<std::string>& lines)
{
    stage s = startedstage(file);
    routetrace trace;
    trace.places.push_back({s.player->x, s.player->y});
    for (const std::string& line : lines) {
        if (line.rfind("frame ", 0) != 0) continue;
        const int frame = static_cast<int>(trace.places.size());
        trace.end = playframe(s, arrowsof(line), distancefor(s, frame), nullptr);
        trace.places.push_back({s.player->x, s.player->y});
        if (trace.end != ending::none) break;
    }
    return trace;
}

heroinput arrowsof(const std::string& line) { return arrowsheld(services::frameletters(line)); }

std::string verdictline(const routeanswer& answer)
{
    char text[80];
    switch (answer.verdict) {
    case routeverdict::won: std::snprintf(text, sizeof text, "can be won in %d frames", answer.frames); break;
    case routeverdict::cannot: return "cannot be won";
    default:
        std::snprintf(text, sizeof text, answer.seconds < 10 ? "undecided after %.1f s" : "undecided after %.0f s",
                      answer.seconds);
        break;
    }
    return text;
}

}  // namespace evneb
