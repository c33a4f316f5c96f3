// The headless backend: real Allegro drawing on a memory bitmap, a virtual
// clock and a scripted keyboard and gamepad.
#include "platform/headless.h"

#include "platform/headlesssound.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/present.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <stdexcept>

namespace {

// Keeps the whole simulated machine in one `state`: clock, scripted input, pictures and the logs
// tests read. The headless calls mostly write or read that state; the platform calls run the game
// against it. Time moves only in advance(), reached from rest(), keydown() and keysdown(), where
// due actions run and a close or the deadline ends the run by an exception. A key query goes from
// down() through the player's mapping to keyheld().
struct keypress {
    int scancode;
    // Down at `from`, up again at `until`: a press from 100 until 150 still counts at 149 but not
    // at 150.
    long long from, until;
};

struct machine {
    long long clock = 0;
    long long deadline = LLONG_MAX;
    long long closetime = LLONG_MAX;
    bool held[KEY_MAX] = {};
    std::vector<keypress> presses;
    // `pads`, `resting` and `padbuttons` share one index; plugpad() appends to all three together,
    // and releaseall() and padbutton() rely on it.
    std::vector<platform::gamepad> pads;
    std::vector<std::vector<int>> resting;  // each pad's axes at rest
    std::vector<int> padbuttons;            // how many buttons each pad has
    std::vector<int> rests;
    // Sorted by time, so the first entry is the next due; actions for the same time run in the
    // order they were added.
    std::multimap<long long, std::function<void()>> actions;
    std::function<void(int)> restwatcher;
    bool windowopened = false;
    std::vector<std::string> titles;  // every title the window was given
    BITMAP* screen = nullptr;
    bool librarystarted = false;
    std::vector<std::string> warnings;
    bool mouseread = false;
    platform::mousestate pointer;

    // The window: the picture scaled, shown at every rest and, in a busy
    // wait, every 16 ms of virtual time.
    int desktopwidth = platform::gamewidth, desktopheight = platform::gameheight;
    int scale = 1;
    bool fullscreen = false;
    platform::toggles keys;
    platform::screenlayout layout;
    platform::presenter shower;
    BITMAP* window = nullptr;
    long long lastshown = 0;
};

machine state;

// From 100, a step of 50 with the close at 120 stops at 120 and throws. A close time already past
// leaves the clock where it is, since it must never run backwards.
void advance(long long ms)
{
    // The close button interrupts a rest at the moment it is clicked.
    state.clock = std::min(state.clock + ms, std::max(state.clock, state.closetime));
    while (!state.actions.empty() && state.actions.begin()->first <= state.clock) {
        // Taken out of the map before it runs, because the action may itself call at(). It sees
        // the clock at the end of the step: one due at 10 during a rest from 0 to 40 reads 40.
        std::function<void()> action = state.actions.begin()->second;
        state.actions.erase(state.actions.begin());
        action();
    }
    // Tested after the actions, so one that sets a close or a deadline counts in this same step.
    // The close wins when both are due, and a clock exactly on the deadline still goes on.
    if (state.clock >= state.closetime) throw platform::closed{};
    if (state.clock > state.deadline) throw headless::outofscript{};
}

void show()
{
    // Noted even with no window, so the 16 ms spacing of the key polls is the same either way.
    state.lastshown = state.clock;
    if (state.window) state.shower.show(state.screen, state.window, state.layout.where);
}

// Makes the window for the layout: the size of the picture scaled, or of the
// whole desktop.
void setmode(bool fullscreen)
{
    state.fullscreen = fullscreen;
    state.layout = platform::layoutfor(state.scale, fullscreen, state.desktopwidth, state.desktopheight);
    // A pointer got earlier from headless::window() is dead after this, so it must be fetched
    // again after a mode switch.
    if (state.window) destroy_bitmap(state.window);
    state.window = create_bitmap_ex(16, state.layout.width, state.layout.height);
    state.shower.invalidate();
}

// The scancode indexes `held` directly, so it must lie from 0 to KEY_MAX - 1. A key is down if it
// is held or if any one scripted press covers the present moment.
bool keyheld(int scancode)
{
    if (state.held[scancode]) return true;
    for (const keypress& p : state.presses)
        if (p.scancode == scancode && p.from <= state.clock && state.clock < p.until) return true;
    return false;
}

// A key the game reads, through the player's mapping.
bool down(int key) { return platform::controldown(key, keyheld, state.pads); }

void switchfullscreen()
{
    setmode(!state.fullscreen);
    show();
}

// F11 and M, which the game itself never reads.
void service() { platform::answertoggles(state.keys, down, switchfullscreen); }

}  // namespace

namespace headless {

void reset()
{
    // These two outlive a reset: the library is started once, and openwindow() reuses and clears
    // the screen bitmap. The window is freed before the assignment, which would lose its pointer.
    bool started = state.librarystarted;
    BITMAP* screen = state.screen;
    if (state.window) destroy_bitmap(state.window);
    state = machine{};
    state.librarystarted = started;
    state.screen = screen;
    resetsound();
    resetnetwork();
    platform::setcontrols(platform::defaultcontrols());
    platform::settimershown(false);
    platform::notereads(true);
}

std::vector<std::string> filesread() { return platform::readsnoted(); }

long long now() { return state.clock; }

void press(int scancode, long long from, long long until) { state.presses.push_back({scancode, from, until}); }

void hold(int scancode, bool down) { state.held[scancode] = down; }

void releaseall()
{
    for (bool& down : state.held) down = false;
    // Drops presses still to come as well as those now down.
    state.presses.clear();
    for (std::size_t i = 0; i < state.pads.size(); ++i) {
        state.pads[i].axes = state.resting[i];
        state.pads[i].buttons = 0;
    }
}

void plugpad(int axes, int buttons, const std::vector<int>& resting)
{
    platform::gamepad pad;
    pad.axes = resting;
    // Fills missing axes with 0 and cuts extra ones. This comes before padfound(), which judges
    // the axes by their present positions.
    pad.axes.resize(axes, 0);
    platform::padfound(pad);
    state.pads.push_back(pad);
    state.resting.push_back(pad.axes);
    state.padbuttons.push_back(buttons);
}

void padaxis(int axis, int position, int pad) { state.pads.at(pad).axes.at(axis) = position; }

void padbutton(int button, bool down, int pad)
{
    // at() throws for an unknown pad too, so the plain indexing below stays within the list.
    if (button < 0 || button >= state.padbuttons.at(pad)) throw std::out_of_range("no such button");
    if (down)
        state.pads[pad].buttons |= 1u << button;
    else
        state.pads[pad].buttons &= ~(1u << button);
}

void pointer(int x, int y, bool left, bool right)
{
    // Positions off the picture move to its edge: with a 640x480 picture, (700, -5) becomes (639,
    // 0).
    state.pointer = {std::clamp(x, 0, platform::gamewidth - 1), std::clamp(y, 0, platform::gameheight - 1), left,
                     right};
}

void pointerat(long long t, int x, int y, bool left, bool right)
{
    at(t, [=] { pointer(x, y, left, right); });
}

bool mouseread() { return state.mouseread; }

void closeat(long long t) { state.closetime = t; }

void setdeadline(long long t) { state.deadline = t; }

const std::vector<int>& rests() { return state.rests; }

void at(long long t, std::function<void()> action) { state.actions.emplace(t, std::move(action)); }

bool windowopened() { return state.windowopened; }

std::string title() { return state.titles.empty() ? "" : state.titles.back(); }

const std::vector<std::string>& titles() { return state.titles; }

void onrest(std::function<void(int ms)> watcher) { state.restwatcher = std::move(watcher); }

void setdesktop(int width, int height)
{
    // Read when the next layout is made; a window already open keeps its size until then.
    state.desktopwidth = width;
    state.desktopheight = height;
}

BITMAP* window() { return state.window; }

bool fullscreen() { return state.fullscreen; }

const std::vector<std::string>& warnings() { return state.warnings; }

}  // namespace headless

namespace platform {

bool startlibrary(std::string& problem)
{
    if (!state.librarystarted) {
        // SYSTEM_NONE needs no display. After a failure the flag stays false, so a later call
        // tries again.
        if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0) {
            problem = std::string("the Allegro library could not start: ") + allegro_error;
            return false;
        }
        state.librarystarted = true;
    }
    return true;
}

bool openwindow(const windowchoice& choice, std::string& /*problem*/)
{
    // The depth is global to the library and decides what makecol() returns, so it must match the
    // 16-bit bitmaps.
    set_color_depth(16);
    if (!state.screen) state.screen = create_bitmap_ex(16, gamewidth, gameheight);
    clear_to_color(state.screen, 0);
    state.scale = windowedscale(choice.scale, state.desktopwidth, state.desktopheight);
    setmode(choice.fullscreen);
    state.windowopened = true;
    state.titles.emplace_back(gametitle);
    return true;
}

void settitle(const std::string& title) { state.titles.push_back(title); }

// The library stays up between tests; only the sounds go.
void stop() { stopsound(); }

void rest(int ms)
{
    // The watcher, the log and the picture all come before advance(), which may throw; the rest
    // that ends a run is therefore still recorded and shown.
    if (state.restwatcher) state.restwatcher(ms);
    state.rests.push_back(ms);
    service();
    show();
    advance(ms);
}

bool keydown(int scancode)
{
    // The clock moves before the key is read: polled at 9, a press starting at 10 is already seen.
    advance(headless::pollstep);
    service();
    if (state.clock - state.lastshown >= 16) show();
    return down(scancode);
}

std::vector<bool> keysdown(const std::vector<int>& scancodes)
{
    // One step for the whole list, so all the keys are read at the same moment however many there
    // are.
    advance(headless::pollstep);
    service();
    if (state.clock - state.lastshown >= 16) show();
    std::vector<bool> held;
    for (int scancode : scancodes) held.push_back(down(scancode));
    return held;
}

BITMAP* screenbitmap() { return state.screen; }

void startmouse() { state.mouseread = true; }

void stopmouse() { state.mouseread = false; }

// The scripted pointer is kept while the mouse is stopped and shows again after startmouse().
mousestate mouse() { return state.mouseread ? state.pointer : mousestate{}; }

bool fullscreen() { return state.fullscreen; }

// Nothing here ends the program at once.
void renameonabruptend(const std::string&, const std::string&) {}

long long milliseconds() { return state.clock; }

// Already so: nothing here waits for real time.
void runwithoutwindow() {}

void warn(const std::string& message) { state.warnings.push_back(message); }

}  // namespace platform
