// Controls of the headless backend: a virtual clock, a scripted keyboard and
// gamepad, a 640x480 16-bit memory screen and a network that plays back
// answers. Nothing here waits for real time.
#pragma once

#include "platform/platform.h"

#include <allegro.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace headless {

// Every key read advances the virtual clock by this many milliseconds, so a
// busy wait for a key always ends at a known virtual time.
constexpr long long pollstep = 1;

// Thrown by rest() and keydown() once the clock passes the deadline.
struct outofscript {};

// Back to time 0 with no keys, no deadline, no close, no warnings, a
// 640x480 desktop, the default controls and the sound device back (see
// evneb::resetheadless for the services above too).
void reset();
long long now();

// The key (a KEY_ constant) is down from virtual time `from` until just before `until`.
void press(int scancode, long long from, long long until);
// Holds or releases a key until told otherwise.
void hold(int scancode, bool down);
// Releases every key and returns every pad's controls to rest.
void releaseall();

// A gamepad is found, as at the program's start: `axes` axes at rest, centred
// unless `resting` gives their positions (-127 to 127; a trigger rests at an
// end), and `buttons` buttons, all up. The usual pad has a left stick (axes 0
// and 1), a right stick and two triggers, and a d-pad (the last two axes), and
// eleven buttons.
void plugpad(int axes = 8, int buttons = 11, const std::vector<int>& resting = {});
// Moves an axis of pad `pad` (-127 to 127), or holds or releases one of its
// buttons, until told otherwise.
void padaxis(int axis, int position, int pad = 0);
void padbutton(int button, bool down, int pad = 0);

// The pointer is at (x, y) of the game's picture with the buttons held,
// until told otherwise; pointerat() does so once the clock reaches t.
void pointer(int x, int y, bool left = false, bool right = false);
void pointerat(long long t, int x, int y, bool left = false, bool right = false);
// Whether the game reads the mouse now (between startmouse and stopmouse).
bool mouseread();

// The window's close button is clicked at virtual time t.
void closeat(long long t);
void setdeadline(long long t);

// Runs `action` once, as soon as the virtual clock reaches t (tests look at
// the screen or change the data folder at a given moment this way).
void at(long long t, std::function<void()> action);

// Calls `watcher` at the start of every rest() with its length, before the
// clock moves: with the game's fixed rests, a rest of `delay` ms marks the
// start of a stage frame. An empty function removes the watcher.
void onrest(std::function<void(int ms)> watcher);

// Whether the program has opened its window (the memory screen) since reset().
bool windowopened();
// The window's title as the game last set it (platform::gametitle as it
// opens; "" before), and every title it was given since reset(), in order.
std::string title();
const std::vector<std::string>& titles();

// The size of the desktop the window is opened on (640x480 after reset()).
void setdesktop(int width, int height);
// What the player sees in the window: the game's picture scaled, as last
// shown; the size of the window, or of the desktop in full screen.
BITMAP* window();
bool fullscreen();

// Every warning given to the player since reset(), in order.
const std::vector<std::string>& warnings();

// Every rest() so far, in milliseconds, in order.
const std::vector<int>& rests();

// Every file read whole since reset() (platform::readfile), by the path it
// was read by, in order.
std::vector<std::string> filesread();

// ---- The network's double (headlessnetwork.cpp): answers played back on
// the virtual clock. A request whose address platform::addressallowed
// refuses is refused here too; one that no reply is served for finds no
// board ("the board cannot be reached"), at once.

// What the board answers to a request.
struct reply {
    reply() = default;
    reply(int status, std::string body, long long after = 0, std::string problem = "", bool cut = false)
        : status(status), body(std::move(body)), after(after), problem(std::move(problem)), cut(cut)
    {}
    int status = 200;
    std::string body;
    long long after = 0;  // ms of virtual time after it is sent; past the request's time limit, none comes in time
    std::string problem;  // not "": no answer, for this reason (the words of platform::answer)
    bool cut = false;     // the answer breaks off half way
};
// Far longer than any time limit: a request that hangs.
constexpr long long hangs = 1000LL * 1000 * 1000;
// Serves `r` to the requests of `method` whose target (the address's path
// and query) starts with `target`; the longest such target served answers.
// It stays served until reset() or until served again.
void serve(const std::string& method, const std::string& target, const reply& r);
// Every request sent since reset(), in order.
const std::vector<platform::request>& sent();
// The requests sent and not yet answered or abandoned.
int waiting();
// From now on requests go out for real, through libcurl as the window
// backend sends them (a board on loopback in tests); each answer is waited
// for at the first look, so the game's virtual clock does not run ahead.
void realnetwork(bool on);
// Back to no replies, no requests and the double (reset() calls it).
void resetnetwork();

}  // namespace headless
