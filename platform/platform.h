// The platform seam: the only code that touches time, the keyboard and the
// gamepads, the window, the screen bitmap, the sound device and the network. Everything
// above it, the game and its services (services/), calls only what this
// header lists. The program is linked against exactly one backend:
// allegro.cpp (a real window and sound card) or headless.cpp (a virtual
// clock, a scripted keyboard and gamepad, a memory screen, a sound log and
// a network that plays back answers, for tests and tools; see headless.h).
// Whole files are read through platform/files.h, which both share.
//
// The seam answers two keys itself, at every rest and key poll: F11 switches
// full screen and M switches all sound off and on (or the keys the player
// chose for them); the game never reads them.
#pragma once

#include "platform/files.h"

#include <allegro.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- the run

// Thrown out of rest() or keydown() when the program must end: the window's
// close button (status 0), or a signal to end (status 128 + the signal).
struct closed {
    int status = 0;
};

// How the player wants the window: scale 1 to 8, or 0 for the largest that
// fits the desktop; in a window or full screen.
struct windowchoice {
    int scale = 0;
    bool fullscreen = false;
};

// Before startlibrary(): the program runs with no window, no display and no
// real time (rests return at once, no key is ever down), to play a recording
// through at full speed.
void runwithoutwindow();
// Starts the library and the keyboard; opens no window. False with a reason on failure.
bool startlibrary(std::string& problem);
// Opens the window (or the memory screen) that shows the game's 640x480
// 16-bit picture at an integer scale. A scale that does not fit is brought
// down, with a warning. False with a reason on failure.
bool openwindow(const windowchoice& choice, std::string& problem);
inline bool openwindow(std::string& problem) { return openwindow(windowchoice{}, problem); }
// Whether the window covers the screen now (F11 switches it at any moment).
bool fullscreen();
// The window's title, gametitle as it opens: the game says there when a
// recording is shown rather than played. Kept when F11 switches.
constexpr const char* gametitle = "EV & NEB";
void settitle(const std::string& title);
// Closes the sound device and the window and shuts the library down.
void stop();

// If the program has to end at once (its display lost), `from` is renamed to
// `to` on the way out: a file being written is put in place as it stands.
// Empty names forget it.
void renameonabruptend(const std::string& from, const std::string& to);

// One line for the player on stderr (the headless backend records it).
void warn(const std::string& message);

// ---------------------------------------------------------------- time

// Waits ms milliseconds; what the game drew is shown as the wait begins.
void rest(int ms);
// Milliseconds since the program started, on the backend's clock.
long long milliseconds();
// The date and time of day on the machine's own clock, "2025-03-01T14:05:09".
// The game's rules never read it: it dates the player's files.
std::string calendar();

// ---------------------------------------------------------------- keys

// True while the key (a KEY_ constant) is down at this moment, or any other
// input the player's controls count as that key (see setcontrols). What the
// game drew is shown within about 16 ms. A poll called again and again with
// no rest in between (a busy wait) sleeps, so waits do not spin: up to 16 ms,
// ended at once by any key or pad change, then 1 ms a poll for 100 ms after
// it, so a press of a few milliseconds is still seen.
bool keydown(int scancode);
// Which of the keys are down, in one poll: a screen that reads many keys at
// each of its looks (the stage editor) waits no longer than one that reads one.
std::vector<bool> keysdown(const std::vector<int>& scancodes);
// While a name is typed (on), a key that types (a letter, a digit, space)
// types: the seam does not switch the sound when such a key is bound to mute.
void typing(bool on);
// The timer overlay (stages/overlay.h) is shown or not; F10 switches it at
// every rest and key poll, as F11 and M switch their own. Off at first.
void settimershown(bool on);
bool timershown();

// What counts as each key the seam reads. Each action has a name (the
// player's settings call it so), the key the game asks for, the way of the
// left stick and the d-pad that also counts (if any), and its default pad
// button (-1: none). Buttons are numbered as the Linux joystick driver
// numbers a standard pad: 0 bottom face, 1 right face, 3 top face, 6 Back,
// 7 Start.
enum class way { none, left, right, up, down };
struct action {
    const char* name;
    int key;
    way stick;
    int button;
};
// Every action, in a fixed order.
const std::vector<action>& actions();
// The keyboard keys and pad buttons of one action.
struct binding {
    std::vector<int> keys;
    std::vector<int> buttons;
};
// One binding per action, in the order of actions(); the stick counts once
// pushed past `deadzone` percent of its range.
struct controlmap {
    std::vector<binding> bindings;
    int deadzone = 25;
};
// Each action's own key and default button.
controlmap defaultcontrols();
void setcontrols(const controlmap& controls);
const controlmap& controls();

// ---------------------------------------------------------------- the mouse

// The pointer, in the game's picture: x from 0 to 639 and y from 0 to 479
// wherever the window is scaled or placed (a pointer outside the picture is
// brought to its nearest edge), and the left and right buttons.
struct mousestate {
    int x = 0, y = 0;
    bool left = false, right = false;
};
// Only the stage editor reads the mouse: it starts reading it as it opens and
// stops as it closes, so no other screen has a mouse at all. Reading it
// draws no pointer; the editor draws its own on the picture.
void startmouse();
void stopmouse();
// Where the pointer is and what is held; all zero while the mouse is not read.
mousestate mouse();

// ---------------------------------------------------------------- the picture

constexpr int gamewidth = 640, gameheight = 480;
// The 640x480 16-bit bitmap the game draws on; the window shows it scaled.
BITMAP* screenbitmap();

// The game's colours.
inline int white() { return makecol(255, 255, 255); }
inline int black() { return makecol(0, 0, 0); }
inline int blue() { return makecol(0, 0, 255); }

// ---------------------------------------------------------------- sound

// Sound never changes timing: no call here rests, waits for a sample to end
// or reads a key, and each returns at once.

// clang-format off
enum class effect {
    jump, land, key, shield, death, complete, pause, resume, quit, tick, alarm,  // in a stage
    choose, speed, leave, gameover, fanfare,                                   // outside stages
};
// clang-format on
constexpr int effectcount = 16;
enum class music { none, menu, story, warehouse, cave, lowercave, safe };
constexpr int musiccount = 6;  // the loops, without none
// Short names for messages and records: "jump", "menu", "none".
const char* soundname(effect e);
const char* soundname(music m);

// One sample per effect, in the order of `effect`, then one per loop, in the
// order of `music` (after none).
using soundset = std::array<SAMPLE*, effectcount + musiccount>;

// Opens the sound device. False, with the reason, when there is none to play
// on: the game then plays silently (never fatal).
bool opensound(std::string& problem);
// Plays the samples from now on, and frees them at stopsound(); the device
// must be open.
void usesounds(const soundset& samples);
// Stops everything, frees the samples and closes the device; safe at any time.
void stopsound();
// True between usesounds() and stopsound().
bool soundstarted();

// Plays an effect once, over whatever plays; nothing while muted or at volume 0.
void play(effect e);
// Sets the music loop: a different loop starts from its beginning and
// repeats; the loop already set goes on untouched; none stops the music.
void playmusic(music m);
// The loop last set with playmusic() (none at first).
music currentmusic();

// Muted, nothing is heard: the loop stops, and starts again from its
// beginning when sound is unmuted.
void setmuted(bool on);
bool muted();

// Loudness of the effects and of the music, 0 (silent) to 10 (full); values
// outside are clamped. A loop that plays takes its new loudness at once.
constexpr int defaultvolume = 10;
void setvolumes(int effects, int music);
int effectsvolume();
int musicvolume();

// ---------------------------------------------------------------- the network

// One HTTP request to a board. It runs off the frame loop (a thread of its
// own in the window's backend): sending returns at once, and the game looks
// at each of its rests whether the answer has come, so no menu or frame
// ever waits for the network.
struct request {
    std::string method = "GET";
    std::string url;                   // https://, or http:// to this machine only
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    int timelimit = 10000;          // ms for the whole exchange, connecting included
    std::size_t largest = 1 << 20;  // the most bytes of answer taken
};
// What came back. `reached` is false when no whole answer came: then
// `problem` says why, in words a player reads ("the board cannot be
// reached", "no answer within 10 s", "the answer was cut short", "the answer
// is too large", "the address is not allowed: ...").
struct answer {
    bool reached = false;
    int status = 0;  // the HTTP status, when reached
    std::string body;
    std::string problem;
};
// Sends the request; its ticket, never 0.
int send(const request& r);
// Whether the answer to the ticket has come, without waiting; once it has,
// it is given once and the ticket is forgotten.
bool arrived(int ticket, answer& into);
// The request is no longer wanted: it is stopped and its answer dropped.
void abandon(int ticket);
// Waits for the answer (the command line's --share and --submit alone do).
answer await(int ticket);
// Whether the game may send to the address: https:// anywhere (its
// certificate verified against the system's), http:// only to a loopback
// address (127.0.0.0/8, localhost, [::1]); false with why otherwise.
bool addressallowed(const std::string& url, std::string& problem);

}  // namespace platform
