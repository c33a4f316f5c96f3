// The headless backend: real Allegro drawing on a memory bitmap, a virtual
// clock and a scripted keyboard.
#include "platform/headless.h"

#include "platform/headlesssound.h"
#include "platform/pictures.h"
#include "platform/platform.h"
#include "platform/sound.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <map>

namespace {

struct keypress {
    int scancode;
    long long from, until;
};

struct machine {
    long long clock = 0;
    long long deadline = LLONG_MAX;
    long long closetime = LLONG_MAX;
    bool held[KEY_MAX] = {};
    std::vector<keypress> presses;
    std::vector<int> rests;
    std::multimap<long long, std::function<void()>> actions;
    std::function<void(int)> restwatcher;
    bool windowopened = false;
    BITMAP* screen = nullptr;
    bool librarystarted = false;
};

machine state;

void advance(long long ms)
{
    // The close button interrupts a rest at the moment it is clicked.
    state.clock = std::min(state.clock + ms, std::max(state.clock, state.closetime));
    while (!state.actions.empty() && state.actions.begin()->first <= state.clock) {
        std::function<void()> action = state.actions.begin()->second;
        state.actions.erase(state.actions.begin());
        action();
    }
    if (state.clock >= state.closetime) throw platform::closed{};
    if (state.clock > state.deadline) throw headless::outofscript{};
}

}  // namespace

namespace headless {

void reset()
{
    bool started = state.librarystarted;
    BITMAP* screen = state.screen;
    state = machine{};
    state.librarystarted = started;
    state.screen = screen;
    platform::setdatafolder("");
    resetsound();
}

long long now() { return state.clock; }

void press(int scancode, long long from, long long until) { state.presses.push_back({scancode, from, until}); }

void hold(int scancode, bool down) { state.held[scancode] = down; }

void releaseall()
{
    for (bool& down : state.held) down = false;
    state.presses.clear();
}

void closeat(long long t) { state.closetime = t; }

void setdeadline(long long t) { state.deadline = t; }

const std::vector<int>& rests() { return state.rests; }

void at(long long t, std::function<void()> action) { state.actions.emplace(t, std::move(action)); }

bool windowopened() { return state.windowopened; }

void onrest(std::function<void(int ms)> watcher) { state.restwatcher = std::move(watcher); }

}  // namespace headless

namespace platform {

bool startlibrary(std::string& problem)
{
    if (!state.librarystarted) {
        if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0) {
            problem = std::string("the Allegro library could not start: ") + allegro_error;
            return false;
        }
        state.librarystarted = true;
    }
    return true;
}

bool openwindow(std::string& /*problem*/)
{
    set_color_depth(16);
    if (!state.screen) state.screen = create_bitmap_ex(16, 640, 480);
    clear_to_color(state.screen, 0);
    state.windowopened = true;
    return true;
}

// The library stays up between tests; only the pictures and the sounds go.
void stop()
{
    stopsound();
    freeallpictures();
}

void rest(int ms)
{
    if (state.restwatcher) state.restwatcher(ms);
    state.rests.push_back(ms);
    advance(ms);
}

bool keydown(int scancode)
{
    advance(headless::pollstep);
    if (state.held[scancode]) return true;
    for (const keypress& p : state.presses)
        if (p.scancode == scancode && p.from <= state.clock && state.clock < p.until) return true;
    return false;
}

BITMAP* screenbitmap() { return state.screen; }

}  // namespace platform
