// The real backend: Allegro 4 with a window, its keyboard and its timer. The
// game draws on a 640x480 16-bit memory bitmap; the window shows it scaled.
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/present.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "evnebicon.h"  // the package's own XPM, made at configure time

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// The XPM data the library's X11 driver puts on the windows it makes; its
// headers leave it out.
extern "C" void* allegro_icon;

namespace platform {

namespace {

using clock = std::chrono::steady_clock;
using millis = std::chrono::milliseconds;

// A poll made this many times with no rest in between is a busy wait; a
// stage frame makes at most four.
constexpr int busypolls = 8;
// No key can change until the window has an event, so a busy wait sleeps
// until a key changes, or until it is time to show the picture again (about
// the display's refresh rate).
constexpr millis refresh{16};
// For a while after a key or a pad changes, a busy wait sleeps only about
// 1 ms a poll, so that the game reads every key soon after it changes: a key
// press of 30 ms is always seen, even on the settings screen, which reads
// nine keys a pass.
constexpr millis afterchange{100};
constexpr millis busysleep{1};
// A pad has no event to wake a wait, so with one present a busy wait sleeps
// no longer than this between reads of it.
constexpr millis padsleep{4};

volatile int closerequested = 0;
volatile std::sig_atomic_t endsignal = 0;  // the signal that asked the program to end
// A file to put in place if the program must end at once (see renameonabruptend).
char abruptfrom[4096] = {}, abruptto[4096] = {};

void onclosebutton() { closerequested = 1; }

// Only a flag: the seam acts on it at the next rest or key poll.
void onendsignal(int number) { endsignal = number; }

// Xlib's own handler for a lost display calls exit(), whose exit handlers
// call back into the library while it holds its lock: the program would hang
// for good. The settings file is always complete on disk (it is renamed into
// place whole), and a file being written (a recording) is put in place as it
// stands, which keeps every stage played to its end.
int ondisplaylost(Display*)
{
    if (!endsignal) {
        const char message[] = "EV & NEB: the display was lost\n";
        ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
        (void)written;
    }
    if (abruptfrom[0]) rename(abruptfrom, abruptto);
    _exit(endsignal ? 128 + endsignal : 1);
}

void catchendsignals()
{
    struct sigaction action {};
    action.sa_handler = onendsignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    // A write to a display that has gone away fails and is reported as a
    // lost display, instead of killing the program.
    std::signal(SIGPIPE, SIG_IGN);
}

struct windowstate {
    bool nowindow = false;  // no display, no real time: a recording played through
    long long virtualclock = 0;
    clock::time_point started = clock::now();
    bool eventspaused = false;  // the library's event thread is paused
    // When a key or a pad last changed, on the clock's own count: the library
    // notes a key from whichever thread took the window's event in.
    std::atomic<clock::rep> lastchange{0};
    int keychanged = -1;       // an eventfd made readable by every key change, to end a wait
    BITMAP* canvas = nullptr;  // the game's picture
    // The window's whole contents at the window's depth, kept apart only when
    // the library's own copy of the window is laid out otherwise.
    BITMAP* frame = nullptr;
    presenter shower;
    screenlayout layout;
    bool wholeframe = true;  // the next show copies the borders too
    int depth = 16;
    int scale = 1;  // the windowed scale
    bool fullscreen = false;
    toggles keys;
    int pollsinarow = 0;
    clock::time_point lastshown;
    std::vector<gamepad> pads;  // found at start-up: the library looks for pads only then
    std::string title = gametitle;
    bool mouseread = false;  // the editor is open: the pointer is read and hidden over the window
    Cursor hidden = None;    // the blank pointer shown over the window meanwhile
    Window hiddenon = None;  // the window it was given to (F11 may make another)
};

windowstate window;

// Asks the window manager to show the window full screen or not, without
// changing the display's mode. A window not yet shown carries the wish as
// its state, which the window manager reads as it takes the window on; a
// shown one asks with a message.
void askfullscreen(bool on)
{
    Display* display = _xwin.display;
    if (!display || !_xwin.wm_window) return;
    XLOCK();
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, _xwin.wm_window, &attributes) && attributes.map_state == IsUnmapped) {
        if (on)
            XChangeProperty(display, _xwin.wm_window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&full), 1);
        else
            XDeleteProperty(display, _xwin.wm_window, state);
        XFlush(display);
        XUNLOCK();
        return;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = _xwin.wm_window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = static_cast<long>(full);
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    XUNLOCK();
}

// The library's event thread wakes a thousand times a second, which alone
// costs a few percent of a core. It also feeds the sound device, so it runs
// while sound can be heard, taking the window's events in every 10 ms;
// otherwise it is paused and the seam takes them in itself, at every rest
// and key poll, as soon as they come. The library runs it again for its own
// changes of mode and its exit.
void pauseevents(bool pause)
{
    if (pause == window.eventspaused) return;
    if (pause)
        _unix_bg_man->disable_interrupts();
    else
        _unix_bg_man->enable_interrupts();
    window.eventspaused = pause;
}

// Events that Xlib has already read from the connection: the library takes
// in only so many at a time, and drawing on the window may read more.
bool eventsqueued()
{
    XLOCK();
    int queued = XEventsQueued(_xwin.display, QueuedAlready);
    XUNLOCK();
    return queued > 0;
}

void settleevents() { pauseevents(!soundstarted() || muted()); }

// The library calls this as a key goes down or up, on whichever thread took
// the window's event in: the seam's, or the library's own while it runs.
void onkeychange(int)
{
    window.lastchange = clock::now().time_since_epoch().count();
    const std::uint64_t one = 1;
    ssize_t written = write(window.keychanged, &one, sizeof one);
    (void)written;
}

bool changedwithin(millis span)
{
    return clock::now().time_since_epoch().count() - window.lastchange < clock::duration(span).count();
}

// Takes in what the window has sent, when the event thread is paused, and
// the note of key changes.
void takeevents()
{
    if (window.eventspaused) {
        do {
            _xwin_handle_input();
        } while (eventsqueued());
    }
    std::uint64_t changes;
    ssize_t taken = read(window.keychanged, &changes, sizeof changes);
    (void)taken;
}

// Sleeps until `until`, or until a key changes. With the event thread
// paused, an event of the window ends the sleep too, and is taken in.
void sleepuntil(clock::time_point until)
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - clock::now()).count();
    std::timespec length{static_cast<std::time_t>(std::max<long long>(ns, 0) / 1000000000),
                         static_cast<long>(std::max<long long>(ns, 0) % 1000000000)};
    // The running thread waits on the display for a reply every 10 ms, as it
    // takes events in: a wait on the connection would wake with each reply,
    // for nothing. Waiting on it sees only what Xlib has not read yet.
    pollfd waits[2] = {{window.keychanged, POLLIN, 0}, {ConnectionNumber(_xwin.display), POLLIN, 0}};
    const nfds_t count = window.eventspaused ? 2 : 1;
    if ((window.eventspaused && eventsqueued()) || ppoll(waits, count, &length, nullptr) > 0) takeevents();
}

// The channel of a pixel value under `mask`, as 0-255.
unsigned long channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long top = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / top;
}

// Taskbars read a window's icon from _NET_WM_ICON (width, height, then ARGB
// pixels); the library gives only the older WM_HINTS pixmap, made from the
// game's XPM, so its pixels are read back and given as that too.
void givenetwmicon()
{
    Display* display = _xwin.display;
    if (!display || !_xwin.wm_window) return;
    struct displaylock {
        displaylock() { XLOCK(); }
        ~displaylock() { XUNLOCK(); }
    } locked;
    XWMHints* hints = XGetWMHints(display, _xwin.wm_window);
    if (!hints) return;
    const Pixmap icon = (hints->flags & IconPixmapHint) ? hints->icon_pixmap : None;
    const Pixmap mask = (hints->flags & IconMaskHint) ? hints->icon_mask : None;
    XFree(hints);
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (icon == None || !XGetGeometry(display, icon, &root, &x, &y, &width, &height, &border, &depth)) return;
    XImage* picture = XGetImage(display, icon, 0, 0, width, height, AllPlanes, ZPixmap);
    XImage* shape = mask == None ? nullptr : XGetImage(display, mask, 0, 0, width, height, 1, XYPixmap);
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (picture) {
        std::vector<unsigned long> data = {width, height};
        for (unsigned py = 0; py < height; ++py)
            for (unsigned px = 0; px < width; ++px) {
                const unsigned long pixel = XGetPixel(picture, static_cast<int>(px), static_cast<int>(py));
                const bool shown = !shape || XGetPixel(shape, static_cast<int>(px), static_cast<int>(py));
                data.push_back((shown ? 0xff000000ul : 0) | channel(pixel, visual->red_mask) << 16 |
                               channel(pixel, visual->green_mask) << 8 | channel(pixel, visual->blue_mask));
            }
        // Xlib takes 32-bit properties as longs.
        XChangeProperty(display, _xwin.wm_window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
        XDestroyImage(picture);
    }
    if (shape) XDestroyImage(shape);
}

bool setmode(bool fullscreen, std::string& problem)
{
    pauseevents(false);
    int width = 0, height = 0;
    if (get_desktop_resolution(&width, &height) != 0) width = gamewidth, height = gameheight;
    screenlayout layout = layoutfor(window.scale, fullscreen, width, height);
    askfullscreen(fullscreen);  // before the window is first shown
    givenetwmicon();
    set_color_depth(window.depth);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, layout.width, layout.height, 0, 0) != 0) {
        problem = std::string("the window could not be opened (is a display available?): ") + allegro_error;
        set_color_depth(16);
        return false;
    }
    // The game draws, loads and picks colours in 16 bits, whatever the window's depth.
    set_color_depth(16);
    set_window_title(window.title.c_str());
    set_close_button_callback(onclosebutton);
    XSetIOErrorHandler(ondisplaylost);
    if (window.frame) destroy_bitmap(window.frame);
    window.frame = nullptr;
    // The library keeps the window's picture in memory shared with the
    // display; when its pixels are laid out as ours, the picture is scaled
    // straight into it, with no copy in between.
    if (!_xwin.matching_formats || !is_linear_bitmap(screen) || bitmap_color_depth(screen) != window.depth)
        window.frame = create_bitmap_ex(window.depth, layout.width, layout.height);
    window.layout = layout;
    window.fullscreen = fullscreen;
    window.shower.invalidate();
    window.wholeframe = true;
    askfullscreen(fullscreen);
    settleevents();
    return true;
}

// Copies what changed in the game's picture to the window.
void show()
{
    window.lastshown = clock::now();
    region changed = window.shower.show(window.canvas, window.frame ? window.frame : screen, window.layout.where);
    const placement& at = window.layout.where;
    int left = at.left + changed.left * at.scale, top = at.top + changed.top * at.scale;
    int width = (changed.right - changed.left) * at.scale, height = (changed.bottom - changed.top) * at.scale;
    if (window.wholeframe) {
        left = top = 0, width = window.layout.width, height = window.layout.height;
        window.wholeframe = false;
    } else if (changed.empty()) {
        return;
    }
    XLOCK();
    if (window.frame)
        blit(window.frame, screen, left, top, left, top, width, height);
    else
        _xwin_window_redrawer(left, top, width, height);  // puts that part of the library's picture in the window
    // Sent now: the wait that follows may be long.
    XFlush(_xwin.display);
    XUNLOCK();
}

void switchfullscreen()
{
    std::string problem;
    if (!setmode(!window.fullscreen, problem) && !setmode(window.fullscreen, problem)) {
        warn(problem);
        throw closed{1};
    }
    show();
}

// The library's joystick state of pad `number`, axes in the driver's order.
void readpad(int number, gamepad& pad)
{
    const JOYSTICK_INFO& j = joy[number];
    pad.axes.clear();
    for (int s = 0; s < j.num_sticks; ++s)
        for (int a = 0; a < j.stick[s].num_axis; ++a) pad.axes.push_back(j.stick[s].axis[a].pos);
    pad.buttons = 0;
    for (int b = 0; b < j.num_buttons && b < 32; ++b)
        if (j.button[b].b) pad.buttons |= 1u << b;
}

// With no pad, or no joystick support, the keyboard alone plays.
void findpads()
{
    window.pads.clear();
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0) return;
    for (int i = 0; i < num_joysticks; ++i) {
        gamepad pad;
        readpad(i, pad);
        padfound(pad);
        window.pads.push_back(pad);
    }
}

// Reads the pads; a change counts as an event for the busy waits.
void readpads()
{
    if (window.pads.empty()) return;
    poll_joystick();
    for (std::size_t i = 0; i < window.pads.size(); ++i) {
        gamepad before = window.pads[i];
        readpad(static_cast<int>(i), window.pads[i]);
        if (before.axes != window.pads[i].axes || before.buttons != window.pads[i].buttons)
            window.lastchange = clock::now().time_since_epoch().count();
    }
}

bool keyboarddown(int scancode) { return key[scancode] != 0; }

// A key the game reads, through the player's mapping.
bool down(int scancode) { return controldown(scancode, keyboarddown, window.pads); }

// What every rest and key poll does first: end when asked to, and answer F11
// and M, which the game itself never reads.
void service()
{
    if (endsignal) throw closed{128 + endsignal};
    if (closerequested) throw closed{0};
    answertoggles(window.keys, down, switchfullscreen);
    settleevents();
}

}  // namespace

void runwithoutwindow() { window.nowindow = true; }

bool startlibrary(std::string& problem)
{
    if (window.nowindow) {
        if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0) {
            problem = std::string("the Allegro library could not start: ") + allegro_error;
            return false;
        }
        catchendsignals();
        return true;
    }
    // The library gives the window it makes the icon it finds here: the game's own.
    allegro_icon = const_cast<char**>(evnebicon);
    // The window's class, which the desktop entry's StartupWMClass names.
    xwin_set_window_name("evneb", "evneb");
    if (allegro_init() != 0) {
        problem = std::string("the Allegro library could not start (is a display available?)");
        if (allegro_error[0]) problem += std::string(": ") + allegro_error;
        return false;
    }
    // Without the timer, rest() returns at once on X11.
    if (install_timer() != 0 || install_keyboard() != 0) {
        problem = std::string("the keyboard or timer could not start: ") + allegro_error;
        allegro_exit();
        return false;
    }
    window.keychanged = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (window.keychanged < 0) {
        problem = std::string("the keyboard could not start: ") + std::strerror(errno);
        allegro_exit();
        return false;
    }
    keyboard_lowlevel_callback = onkeychange;
    findpads();
    // The library's own handlers would abort; ending by a signal is a clean end.
    catchendsignals();
    XSetIOErrorHandler(ondisplaylost);
    return true;
}

bool openwindow(const windowchoice& choice, std::string& problem)
{
    if (window.nowindow) {
        set_color_depth(16);
        window.canvas = create_bitmap_ex(16, gamewidth, gameheight);
        clear_to_color(window.canvas, 0);
        return true;
    }
    int width = 0, height = 0;
    if (get_desktop_resolution(&width, &height) != 0) width = gamewidth, height = gameheight;
    window.scale = windowedscale(choice.scale, width, height);
    // A window of the desktop's depth takes the picture without conversion.
    int desktop = desktop_color_depth();
    window.depth = desktop == 32 ? 32 : 16;
    if (!setmode(choice.fullscreen, problem)) {
        if (window.depth == 16) return false;
        window.depth = 16;
        if (!setmode(choice.fullscreen, problem)) return false;
    }
    window.canvas = create_bitmap_ex(16, gamewidth, gameheight);
    clear_to_color(window.canvas, 0);
    catchendsignals();
    return true;
}

void settitle(const std::string& title)
{
    window.title = title;
    if (!window.nowindow && screen) set_window_title(title.c_str());
}

void stop()
{
    pauseevents(false);
    stopmouse();
    stopsound();
    window.pads.clear();
    for (BITMAP** bitmap : {&window.canvas, &window.frame})
        if (*bitmap) {
            destroy_bitmap(*bitmap);
            *bitmap = nullptr;
        }
    keyboard_lowlevel_callback = nullptr;
    allegro_exit();
    if (window.keychanged >= 0) close(window.keychanged);
    window.keychanged = -1;
}

void rest(int ms)
{
    if (window.nowindow) {
        if (endsignal) throw closed{128 + endsignal};
        window.virtualclock += std::max(ms, 0);
        return;
    }
    window.pollsinarow = 0;
    // Showing the picture is part of the rest, not added to it, so a frame's
    // period stays the game's delay plus its own work.
    const clock::time_point end = clock::now() + millis(std::max(ms, 0));
    sleepuntil(clock::now());  // takes in what has come
    service();
    show();
    while (clock::now() < end) {
        sleepuntil(end);
        service();
    }
}

namespace {

// One poll of the keys: false when there is no window to read them from.
bool pollkeys()
{
    if (window.nowindow) {
        if (endsignal) throw closed{128 + endsignal};
        window.virtualclock += 1;
        return false;
    }
    clock::time_point now = clock::now();
    if (++window.pollsinarow > busypolls) {
        millis wait = changedwithin(afterchange) ? busysleep : refresh;
        sleepuntil(now + (window.pads.empty() ? wait : std::min(wait, padsleep)));
    } else {
        sleepuntil(now);
    }
    readpads();
    service();
    if (clock::now() - window.lastshown >= refresh) show();
    return true;
}

}  // namespace

bool keydown(int scancode) { return pollkeys() && down(scancode); }

std::vector<bool> keysdown(const std::vector<int>& scancodes)
{
    std::vector<bool> held(scancodes.size(), false);
    if (!pollkeys()) return held;
    for (std::size_t i = 0; i < scancodes.size(); ++i) held[i] = down(scancodes[i]);
    return held;
}

BITMAP* screenbitmap() { return window.canvas; }

// The pointer is read from the X server itself, not through the library's
// mouse driver: that one follows the pointer by the motions it is told of,
// which drift from it in a scaled window, and it warps the pointer to the
// window's centre now and then. Over the window the desktop's pointer is
// hidden (a blank one), as the editor draws its own.
void hidepointer()
{
    if (window.hidden == None) {
        static const char blank[1] = {0};
        const Pixmap none = XCreateBitmapFromData(_xwin.display, _xwin.window, blank, 1, 1);
        XColor black{};
        window.hidden = XCreatePixmapCursor(_xwin.display, none, none, &black, &black, 0, 0);
        XFreePixmap(_xwin.display, none);
    }
    XDefineCursor(_xwin.display, _xwin.window, window.hidden);
    window.hiddenon = _xwin.window;
}

void startmouse()
{
    if (window.nowindow || window.mouseread || !_xwin.display) return;
    window.mouseread = true;
    XLOCK();
    hidepointer();
    XUNLOCK();
}

void stopmouse()
{
    if (!window.mouseread) return;
    window.mouseread = false;
    XLOCK();
    if (window.hiddenon == _xwin.window) XUndefineCursor(_xwin.display, _xwin.window);
    if (window.hidden != None) XFreeCursor(_xwin.display, window.hidden);
    window.hidden = None;
    window.hiddenon = None;
    XUNLOCK();
}

mousestate mouse()
{
    if (!window.mouseread || !_xwin.display) return {};
    Window root, child;
    int rootx = 0, rooty = 0, x = 0, y = 0;
    unsigned buttons = 0;
    XLOCK();
    if (window.hiddenon != _xwin.window) hidepointer();
    const bool known = XQueryPointer(_xwin.display, _xwin.window, &root, &child, &rootx, &rooty, &x, &y, &buttons);
    XUNLOCK();
    if (!known) return {};
    // The window's pixels to the picture's: less the border, over the scale.
    const placement& at = window.layout.where;
    mousestate now;
    now.x = std::clamp((x - at.left) / std::max(at.scale, 1), 0, gamewidth - 1);
    now.y = std::clamp((y - at.top) / std::max(at.scale, 1), 0, gameheight - 1);
    now.left = (buttons & Button1Mask) != 0;
    now.right = (buttons & Button3Mask) != 0;
    return now;
}

bool fullscreen() { return window.fullscreen; }

void renameonabruptend(const std::string& from, const std::string& to)
{
    // Kept as plain characters: the lost-display handler may not allocate.
    if (from.size() >= sizeof abruptfrom || to.size() >= sizeof abruptto) return;
    std::strcpy(abruptfrom, from.c_str());
    std::strcpy(abruptto, to.c_str());
}

long long milliseconds()
{
    if (window.nowindow) return window.virtualclock;
    return std::chrono::duration_cast<millis>(clock::now() - window.started).count();
}

void warn(const std::string& message) { std::fprintf(stderr, "EV & NEB: %s\n", message.c_str()); }

}  // namespace platform
