#include "platform/controls.h"

#include "platform/settings.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace platform {

namespace {

// Which way of the left stick and the d-pad also counts as an action's key.
enum class way { none, left, right, up };

// One row per key the game (or the seam) reads: the action's name in the
// settings file, the key, the way of the stick and d-pad, and the button
// that counts by default (-1: none). Buttons are numbered as the Linux
// joystick driver numbers a standard pad: 0 bottom face, 1 right face,
// 3 top face, 6 Back, 7 Start.
struct actionrow {
    const char* name;
    int key;
    way stick;
    int button;
};

// clang-format off
const actionrow actions[] = {
    {"left", KEY_LEFT, way::left, -1},       {"right", KEY_RIGHT, way::right, -1},
    {"jump", KEY_UP, way::up, 0},            {"enter", KEY_ENTER, way::none, 7},
    {"esc", KEY_ESC, way::none, 6},          {"yes", KEY_Y, way::none, 3},
    {"no", KEY_N, way::none, 1},             {"help", KEY_F1, way::none, -1},
    {"settings", KEY_F2, way::none, -1},     {"credits", KEY_F3, way::none, -1},
    {"speed1", KEY_1, way::none, -1},        {"speed2", KEY_2, way::none, -1},
    {"speed3", KEY_3, way::none, -1},        {"speed4", KEY_4, way::none, -1},
    {"speed5", KEY_5, way::none, -1},        {"speed6", KEY_6, way::none, -1},
    {"speed7", KEY_7, way::none, -1},        {"speed8", KEY_8, way::none, -1},
    {"speed9", KEY_9, way::none, -1},        {"fullscreen", KEY_F11, way::none, -1},
    {"mute", KEY_M, way::none, -1},
};
// clang-format on
constexpr int actioncount = sizeof actions / sizeof actions[0];

// Keys by their Allegro names (the KEY_ constants without KEY_). Our own
// table: the library's scancode_to_name() needs the keyboard installed, and
// --keys runs without it.
// clang-format off
#define NAMED(key) {#key, KEY_##key}
const std::pair<const char*, int> keynames[] = {
    NAMED(A), NAMED(B), NAMED(C), NAMED(D), NAMED(E), NAMED(F), NAMED(G), NAMED(H), NAMED(I),
    NAMED(J), NAMED(K), NAMED(L), NAMED(M), NAMED(N), NAMED(O), NAMED(P), NAMED(Q), NAMED(R),
    NAMED(S), NAMED(T), NAMED(U), NAMED(V), NAMED(W), NAMED(X), NAMED(Y), NAMED(Z),
    NAMED(0), NAMED(1), NAMED(2), NAMED(3), NAMED(4), NAMED(5), NAMED(6), NAMED(7), NAMED(8), NAMED(9),
    NAMED(0_PAD), NAMED(1_PAD), NAMED(2_PAD), NAMED(3_PAD), NAMED(4_PAD),
    NAMED(5_PAD), NAMED(6_PAD), NAMED(7_PAD), NAMED(8_PAD), NAMED(9_PAD),
    NAMED(F1), NAMED(F2), NAMED(F3), NAMED(F4), NAMED(F5), NAMED(F6),
    NAMED(F7), NAMED(F8), NAMED(F9), NAMED(F10), NAMED(F11), NAMED(F12),
    NAMED(ESC), NAMED(TILDE), NAMED(MINUS), NAMED(EQUALS), NAMED(BACKSPACE), NAMED(TAB),
    NAMED(OPENBRACE), NAMED(CLOSEBRACE), NAMED(ENTER), NAMED(COLON), NAMED(QUOTE), NAMED(BACKSLASH),
    NAMED(BACKSLASH2), NAMED(COMMA), NAMED(STOP), NAMED(SLASH), NAMED(SPACE), NAMED(INSERT),
    NAMED(DEL), NAMED(HOME), NAMED(END), NAMED(PGUP), NAMED(PGDN),
    NAMED(LEFT), NAMED(RIGHT), NAMED(UP), NAMED(DOWN),
    NAMED(SLASH_PAD), NAMED(ASTERISK), NAMED(MINUS_PAD), NAMED(PLUS_PAD), NAMED(DEL_PAD),
    NAMED(ENTER_PAD), NAMED(EQUALS_PAD), NAMED(PRTSCR), NAMED(PAUSE), NAMED(ABNT_C1), NAMED(YEN),
    NAMED(KANA), NAMED(CONVERT), NAMED(NOCONVERT), NAMED(AT), NAMED(CIRCUMFLEX), NAMED(COLON2),
    NAMED(KANJI), NAMED(BACKQUOTE), NAMED(SEMICOLON), NAMED(COMMAND),
    NAMED(LSHIFT), NAMED(RSHIFT), NAMED(LCONTROL), NAMED(RCONTROL), NAMED(ALT), NAMED(ALTGR),
    NAMED(LWIN), NAMED(RWIN), NAMED(MENU), NAMED(SCRLOCK), NAMED(NUMLOCK), NAMED(CAPSLOCK),
};
// clang-format on
#undef NAMED

// Buttons the library reports: 0 to 31.
constexpr int buttoncount = 32;
// How far from the centre, in percent of the range, a stick must be pushed.
constexpr int defaultdeadzone = 25;
// An axis further than this from the centre when its pad is found rests off
// centre: a trigger.
constexpr int centred = 63;

struct binding {
    std::vector<int> keys;
    std::vector<int> buttons;
    int keysline = 0, buttonsline = 0;  // the file's lines that set them (0: the default)
};

struct controlsstate {
    binding bindings[actioncount];
    int deadzone = defaultdeadzone;
};

controlsstate defaults()
{
    controlsstate fresh;
    for (int i = 0; i < actioncount; ++i) {
        fresh.bindings[i].keys = {actions[i].key};
        if (actions[i].button >= 0) fresh.bindings[i].buttons = {actions[i].button};
    }
    return fresh;
}

controlsstate state = defaults();

std::string upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The scancode of a key name ("SPACE", "space" or "KEY_SPACE"), 0 when there is none.
int keynamed(const std::string& word)
{
    std::string name = upper(word);
    if (name.compare(0, 4, "KEY_") == 0) name = name.substr(4);
    for (const auto& [known, scancode] : keynames)
        if (name == known) return scancode;
    return 0;
}

const char* keyname(int scancode)
{
    for (const auto& [name, known] : keynames)
        if (known == scancode) return name;
    return "?";
}

int actionnamed(const std::string& name)
{
    for (int i = 0; i < actioncount; ++i)
        if (lower(name) == actions[i].name) return i;
    return -1;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    std::string word;
    while (in >> word) all.push_back(word);
    return all;
}

// A button number from 0 to 31, or -1.
int buttonnumbered(const std::string& word)
{
    if (word.empty() || word.size() > 2 ||
        !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    int number = std::atoi(word.c_str());
    return number < buttoncount ? number : -1;
}

std::string listed(const std::vector<int>& items, bool buttons)
{
    std::string text;
    for (int item : items) text += (text.empty() ? "" : " ") + (buttons ? std::to_string(item) : keyname(item));
    return text;
}

// The keys or buttons on one line of [keys] or [gamepad]; false with a
// warning when a word is bad or there is none.
bool readline(const char* section, const std::string& key, int action, bool buttons, std::vector<int>& into, int& line)
{
    std::string text = settingtext(section, key.c_str(), &line);
    const std::string where = std::string("[") + section + "] " + key + ": ";
    const binding& now = state.bindings[action];
    const std::string keeps = std::string("; ") + actions[action].name + " keeps its default, " +
                              (buttons ? (now.buttons.empty() ? "no button" : "button " + listed(now.buttons, true))
                                       : listed(now.keys, false));
    into.clear();
    for (const std::string& word : words(text)) {
        int item = buttons ? buttonnumbered(word) : keynamed(word);
        if (buttons ? item < 0 : item == 0) {
            warnsetting(line, where +
                                  (buttons ? "'" + word + "' is not a button number from 0 to 31"
                                           : "no key is called '" + word + "'") +
                                  keeps);
            return false;
        }
        if (std::find(into.begin(), into.end(), item) == into.end()) into.push_back(item);
    }
    if (into.empty()) {
        warnsetting(line, where + (buttons ? "no button is named" : "no key is named") + keeps);
        return false;
    }
    return true;
}

void readsection(const char* section, bool buttons)
{
    for (const std::string& key : settingnames(section)) {
        if (buttons && lower(key) == "deadzone") {
            state.deadzone = settingint(section, key.c_str(), defaultdeadzone, 5, 95);
            continue;
        }
        int action = actionnamed(key);
        int line = 0;
        if (action < 0) {
            settingtext(section, key.c_str(), &line);
            warnsetting(line, std::string("[") + section + "] " + key + " is not an action; the line is ignored");
            continue;
        }
        std::vector<int> items;
        if (!readline(section, key, action, buttons, items, line)) continue;
        binding& b = state.bindings[action];
        (buttons ? b.buttons : b.keys) = items;
        (buttons ? b.buttonsline : b.keysline) = line;
    }
}

// One warning for every key or button that counts for two actions, on the
// line that made it so, in the order of the lines.
void warnshared(bool buttons)
{
    std::vector<std::pair<int, std::string>> shared;
    for (int i = 0; i < actioncount; ++i)
        for (int j = i + 1; j < actioncount; ++j) {
            const binding &a = state.bindings[i], &b = state.bindings[j];
            const std::vector<int>& other = buttons ? b.buttons : b.keys;
            for (int item : buttons ? a.buttons : a.keys) {
                if (std::find(other.begin(), other.end(), item) == other.end()) continue;
                int linea = buttons ? a.buttonsline : a.keysline, lineb = buttons ? b.buttonsline : b.keysline;
                int later = linea > lineb ? i : j, earlier = later == i ? j : i;
                shared.emplace_back(std::max(linea, lineb),
                                    std::string(buttons ? "[gamepad] " : "[keys] ") + actions[later].name + ": " +
                                        (buttons ? "button " + std::to_string(item) : std::string(keyname(item))) +
                                        " also counts as " + actions[earlier].name);
            }
        }
    std::stable_sort(shared.begin(), shared.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, what] : shared) warnsetting(line, what);
}

bool pushed(const gamepad& pad, std::size_t axis, int sign)
{
    if (axis >= pad.axes.size() || axis >= pad.steering.size() || !pad.steering[axis]) return false;
    return sign * pad.axes[axis] * 100 > state.deadzone * 127;
}

bool paddown(const gamepad& pad, int action)
{
    for (int button : state.bindings[action].buttons)
        if ((pad.buttons >> button) & 1u) return true;
    // The left stick is the first two axes; a d-pad comes last, after the
    // sticks and triggers (with fewer than four axes, the stick is the d-pad).
    const std::size_t dpad = pad.axes.size() >= 4 ? pad.axes.size() - 2 : 0;
    switch (actions[action].stick) {
    case way::left: return pushed(pad, 0, -1) || pushed(pad, dpad, -1);
    case way::right: return pushed(pad, 0, 1) || pushed(pad, dpad, 1);
    case way::up: return pushed(pad, 1, -1) || pushed(pad, dpad + 1, -1);
    default: return false;
    }
}

}  // namespace

void padfound(gamepad& pad)
{
    pad.steering.clear();
    for (int position : pad.axes) pad.steering.push_back(std::abs(position) <= centred);
}

void resetcontrols() { state = defaults(); }

void loadcontrols()
{
    resetcontrols();
    readsection("keys", false);
    readsection("gamepad", true);
    warnshared(false);
    warnshared(true);
}

bool controldown(int key, bool (*keyboard)(int scancode), const std::vector<gamepad>& pads)
{
    int action = 0;
    while (action < actioncount && actions[action].key != key) ++action;
    if (action == actioncount) return keyboard(key);
    for (int scancode : state.bindings[action].keys)
        if (keyboard(scancode)) return true;
    for (const gamepad& pad : pads)
        if (paddown(pad, action)) return true;
    return false;
}

std::string describecontrols()
{
    const std::string path = settingspath();
    std::string text =
        "Controls in force (" + (path.empty() ? std::string("no settings file") : "settings file " + path) + ")\n\n";
    auto row = [&text](std::string action, std::string keys, const std::string& pad) {
        action.resize(12, ' ');
        keys.resize(std::max<std::size_t>(keys.size() + 2, 20), ' ');
        text += action + keys + pad;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += "\n";
    };
    row("action", "keys", "gamepad");
    const char* ways[] = {"", "stick or d-pad left", "stick or d-pad right", "stick or d-pad up"};
    for (int i = 0; i < actioncount; ++i) {
        const binding& b = state.bindings[i];
        std::string pad = ways[static_cast<int>(actions[i].stick)];
        if (!b.buttons.empty())
            pad += (pad.empty() ? "" : ", ") + std::string(b.buttons.size() > 1 ? "buttons " : "button ") +
                   listed(b.buttons, true);
        row(actions[i].name, listed(b.keys, false), pad);
    }
    text += "\nThe stick counts once it is pushed past " + std::to_string(state.deadzone) + "% of its range.\n";
    return text;
}

}  // namespace platform
