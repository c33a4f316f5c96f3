/*
 * Builds the player's key and button mapping from the settings and gives it to the platform layer,
 * which answers the game's key reads through it. Loading starts from the default mapping, lets
 * each good line replace one action's list, then compares the finished lists for clashes, and only
 * at the end puts the result in force. An action's index in the platform's action list ties
 * everything together: it also picks the action's binding and the line that set it. The
 * description for the player is made from the mapping in force, not from the settings.
 */
#include "services/controls.h"

#include "platform/platform.h"
#include "services/keynames.h"
#include "services/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace services {

namespace {

// Buttons the library reports: 0 to 31.
constexpr int buttoncount = 32;
// How far from the centre, in percent of the range, a stick must be pushed.
constexpr int defaultdeadzone = 25;

// The mapping as it is read, with the lines that set each binding (0: the
// default), so that a clash is reported on the line that made it.
struct reading {
    // Starting from the defaults means an action whose line is absent or refused needs no handling
    // of its own.
    platform::controlmap map = platform::defaultcontrols();
    std::vector<int> keysline, buttonsline;
};

const std::vector<platform::action>& actions() { return platform::actions(); }

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The index of the action, or -1. Only the given name is lowered, so "LEFT" matches an action
// listed as "left", but an action listed with a capital would never match.
int actionnamed(const std::string& name)
{
    for (std::size_t i = 0; i < actions().size(); ++i)
        if (lower(name) == actions()[i].name) return static_cast<int>(i);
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
    // Two digits at most keep atoi within range whatever is typed, and the digit test refuses
    // signs: "07" gives 7, while "-1", "007" and "32" all give -1.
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
bool readline(const reading& r, const char* section, const std::string& key, int action, bool buttons,
              std::vector<int>& into, int& line)
{
    std::string text = settingtext(section, key.c_str(), &line);
    const std::string where = std::string("[") + section + "] " + key + ": ";
    const platform::binding& now = r.map.bindings[action];
    const std::string keeps = std::string("; ") + actions()[action].name + " keeps its default, " +
                              (buttons ? (now.buttons.empty() ? "no button" : "button " + listed(now.buttons, true))
                                       : listed(now.keys, false));
    // After a false return this may still hold the words accepted before the bad one, so the
    // caller must not use it.
    into.clear();
    for (const std::string& word : words(text)) {
        // The two lookups fail differently: button 0 is a real button, so a bad one is -1, while
        // an unknown key is 0.
        int item = buttons ? buttonnumbered(word) : keynamed(word);
        if (buttons ? item < 0 : item == 0) {
            warnsetting(line, where +
                                  (buttons ? "'" + word + "' is not a button number from 0 to 31"
                                           : "no key is called '" + word + "'") +
                                  keeps);
            return false;
        }
        // A repeated word is dropped without a warning and the first mention keeps its place: "3 5
        // 3" gives 3, 5.
        if (std::find(into.begin(), into.end(), item) == into.end()) into.push_back(item);
    }
    if (into.empty()) {
        warnsetting(line, where + (buttons ? "no button is named" : "no key is named") + keeps);
        return false;
    }
    return true;
}

void readsection(reading& r, const char* section, bool buttons)
{
    for (const std::string& key : settingnames(section)) {
        // The dead zone shares [gamepad] with the actions, so it is picked out before the action
        // lookup, which would report it as unknown. In [keys] the same name gets no special
        // treatment.
        if (buttons && lower(key) == "deadzone") {
            r.map.deadzone = settingint(section, key.c_str(), defaultdeadzone, 5, 95);
            continue;
        }
        int action = actionnamed(key);
        int line = 0;
        if (action < 0) {
            // Called just to learn the line number for the warning; the text itself is dropped.
            settingtext(section, key.c_str(), &line);
            warnsetting(line, std::string("[") + section + "] " + key + " is not an action; the line is ignored");
            continue;
        }
        std::vector<int> items;
        // Skipping here leaves both the action's binding and its recorded line as they were.
        if (!readline(r, section, key, action, buttons, items, line)) continue;
        // The new list replaces the old one whole, so a default key stays only if the line names
        // it again. The same action's list for the other device is untouched.
        platform::binding& b = r.map.bindings[action];
        (buttons ? b.buttons : b.keys) = items;
        (buttons ? r.buttonsline : r.keysline)[action] = line;
    }
}

// One warning for every key or button that counts for two actions, on the
// line that made it so, in the order of the lines.
void warnshared(const reading& r, bool buttons)
{
    // Gathered before any warning is given, because the pairs below are visited in the order of
    // the actions, not of the lines.
    std::vector<std::pair<int, std::string>> shared;
    const std::vector<int>& lines = buttons ? r.buttonsline : r.keysline;
    // Each pair of actions is met once, so one key on three actions makes three pairs and three
    // warnings.
    for (std::size_t i = 0; i < actions().size(); ++i)
        for (std::size_t j = i + 1; j < actions().size(); ++j) {
            const platform::binding &a = r.map.bindings[i], &b = r.map.bindings[j];
            const std::vector<int>& other = buttons ? b.buttons : b.keys;
            for (int item : buttons ? a.buttons : a.keys) {
                if (std::find(other.begin(), other.end(), item) == other.end()) continue;
                std::size_t later = lines[i] > lines[j] ? i : j, earlier = later == i ? j : i;
                shared.emplace_back(std::max(lines[i], lines[j]),
                                    std::string(buttons ? "[gamepad] " : "[keys] ") + actions()[later].name + ": " +
                                        (buttons ? "button " + std::to_string(item) : std::string(keyname(item))) +
                                        " also counts as " + actions()[earlier].name);
            }
        }
    // A stable sort keeps clashes on the same line in the order of the actions.
    std::stable_sort(shared.begin(), shared.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, what] : shared) warnsetting(line, what);
}

}  // namespace

void resetcontrols() { platform::setcontrols(platform::defaultcontrols()); }

void loadcontrols()
{
    reading r;
    // Both line lists need a place for every action before the sections are read, since
    // readsection() writes to them by index.
    r.keysline.assign(actions().size(), 0);
    r.buttonsline.assign(actions().size(), 0);
    readsection(r, "keys", false);
    readsection(r, "gamepad", true);
    // Clashes are sought in the finished lists, so moving one action off a default key and another
    // onto it gives no warning.
    warnshared(r, false);
    warnshared(r, true);
    platform::setcontrols(r.map);
}

std::string describecontrols()
{
    const std::string path = settingspath();
    const platform::controlmap& map = platform::controls();
    std::string text =
        "Controls in force (" + (path.empty() ? std::string("no settings file") : "settings file " + path) + ")\n\n";
    auto row = [&text](std::string action, std::string keys, const std::string& pad) {
        action.resize(12, ' ');
        // At least 20 wide, and always two spaces after the keys: a list of 25 characters is
        // padded to 27, so it never runs into the gamepad column.
        keys.resize(std::max<std::size_t>(keys.size() + 2, 20), ' ');
        text += action + keys + pad;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += "\n";
    };
    row("action", "keys", "gamepad");
    // Indexed by the numeric value of an action's stick direction, so the order here must follow
    // that enumeration; 0 means the stick plays no part.
    const char* ways[] = {"", "stick or d-pad left", "stick or d-pad right", "stick or d-pad up",
                          "stick or d-pad down"};
    for (std::size_t i = 0; i < actions().size(); ++i) {
        const platform::binding& b = map.bindings[i];
        std::string pad = ways[static_cast<int>(actions()[i].stick)];
        if (!b.buttons.empty())
            pad += (pad.empty() ? "" : ", ") + std::string(b.buttons.size() > 1 ? "buttons " : "button ") +
                   listed(b.buttons, true);
        row(actions()[i].name, listed(b.keys, false), pad);
    }
    text += "\nThe stick counts once it is pushed past " + std::to_string(map.deadzone) + "% of its range.\n";
    return text;
}

}  // namespace services
