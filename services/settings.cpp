#include "services/settings.h"

#include "platform/platform.h"
#include "services/datafiles.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace services {

namespace {

// Far more than any settings file needs; anything bigger is not one.
constexpr std::uintmax_t largestfile = 64 * 1024;

struct entry {
    std::string value;
    int line = 0;
};

struct settingsstate {
    bool overridden = false;
    std::string pathoverride;
    bool damaged = false;                                          // could not be read: never written
    bool warnedwrite = false;                                      // one warning about writing is enough
    std::map<std::pair<std::string, std::string>, entry> entries;  // (section, key)
    // The seam's full screen and mute as last noted or kept (-1: not noted yet).
    int fullscreen = -1, muted = -1, timer = -1;
};

settingsstate state;

std::string trim(const std::string& text)
{
    std::size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos) return "";
    std::size_t to = text.find_last_not_of(" \t\r");
    return text.substr(from, to - from + 1);
}

std::vector<std::string> splitlines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// What one line of the file is.
enum class linekind { blank, comment, section, setting, other };

// Allegro ends a name at a space, '=' or '#', compares names without regard
// to case (ASCII and beyond), and a section name longer than its buffer is
// cut: a name is read here only where the library reads the same one.
constexpr std::size_t longestsection = 200;
// The longest line that may hold more than plain ASCII (see textproblem).
constexpr std::size_t longestline = 250;

bool goodname(const std::string& name)
{
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7f || c == '=' || c == '#' || c == '[' || c == ']') return false;
    return true;
}

// Names as the library compares them.
std::string folded(std::string name)
{
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

linekind kindof(const std::string& raw, std::string& section, std::string& key)
{
    std::string line = trim(raw);
    if (line.empty()) return linekind::blank;
    if (line[0] == '#' || line[0] == ';') return linekind::comment;
    if (line.front() == '[') {
        if (line.back() != ']' || line.size() < 3) return linekind::other;
        std::string name = line.substr(1, line.size() - 2);
        if (!goodname(name) || name.size() > longestsection) return linekind::other;
        section = folded(name);
        return linekind::section;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return linekind::other;
    std::string name = trim(line.substr(0, equals));
    if (!goodname(name)) return linekind::other;
    key = folded(name);
    return linekind::setting;
}

// The length of the UTF-8 character starting at `at`, 0 when it is not one
// (the library decodes a broken one over the line's end).
std::size_t utf8length(const std::string& text, std::size_t at)
{
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t length = c < 0x80                ? 1
                         : c >= 0xc2 && c < 0xe0 ? 2
                         : c >= 0xe0 && c < 0xf0 ? 3
                         : c >= 0xf0 && c < 0xf5 ? 4
                                                 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
    return length;
}

// Why the text is not a settings file ("" when it is one).
std::string textproblem(const std::string& text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        // The library also ends a line at a carriage return of its own.
        bool lineend = c == '\n' || (c == '\r' && (at + 1 == text.size() || text[at + 1] == '\n'));
        if ((c < 0x20 && c != '\t' && !lineend) || c == 0x7f) return "it is not a text file";
    }
    for (std::size_t at = 0, length = 0; at < text.size(); at += length)
        if ((length = utf8length(text, at)) == 0) return "it is not UTF-8 text";
    std::vector<std::string> lines = splitlines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The library reads a line into 256 bytes, grown only as a whole
        // character has filled them: a character of two to four bytes there
        // is written past their end.
        bool plain = std::all_of(lines[i].begin(), lines[i].end(), [](char c) { return (c & 0x80) == 0; });
        if (!plain && lines[i].size() > longestline) return "line " + std::to_string(i + 1) + " is too long";
        std::string section, key;
        if (kindof(lines[i], section, key) == linekind::other)
            return "line " + std::to_string(i + 1) + " is not a setting, a [section] or a comment";
    }
    return "";
}

bool readwhole(const std::string& path, std::string& text, std::string& problem)
{
    std::string why;
    if (readbytes(path, largestfile, text, why)) return true;
    text.clear();
    if (why == "missing") return true;  // no file yet: every value is its default
    if (why == "not a file")
        problem = "it is not a file";
    else if (why == "too large")
        problem = "it is too large to be a settings file";
    else
        problem = "it cannot be read";
    return false;
}

// Every section of the file and its keys, as the game reads them. The keys
// of [keys] and [gamepad] are the actions, which services/controls.cpp checks.
struct knownsection {
    const char* name;
    std::vector<std::string> keys;  // empty: the actions
};
// clang-format off
const knownsection knownsections[] = {
//   section     keys
    {"window",   {"scale", "fullscreen"}},
    {"sound",    {"mute", "effects", "music"}},
    {"game",     {"speed", "quickretry"}},
    {"scores",   {"name"}},
    {"practice", {"timer"}},
    {"online",   {"board", "submit"}},
    {"keys",     {}},
    {"gamepad",  {}},
};
// clang-format on

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// One warning for each line the game never reads: a setting outside any
// section, an unknown section (its lines go with it), an unknown key.
void warnunread(const std::string& text)
{
    std::vector<std::string> sectionnames;
    for (const knownsection& k : knownsections) sectionnames.emplace_back(k.name);
    std::vector<std::string> all = splitlines(text);
    std::string section;
    const knownsection* known = nullptr;
    bool insection = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        std::string key;
        linekind kind = kindof(all[i], section, key);
        if (kind == linekind::section) {
            insection = true;
            known = nullptr;
            for (const knownsection& k : knownsections)
                if (section == k.name) known = &k;
            if (!known)
                warnsetting(line, "[" + section + "] is not a section of the settings file (" + listed(sectionnames) +
                                      "); its lines are ignored");
        } else if (kind == linekind::setting && !insection) {
            warnsetting(line, "'" + key + "' stands outside any [section]; the line is ignored");
        } else if (kind == linekind::setting && known && !known->keys.empty() &&
                   std::find(known->keys.begin(), known->keys.end(), key) == known->keys.end()) {
            warnsetting(line, "[" + section + "] " + key + " is not a setting of [" + section + "] (" +
                                  listed(known->keys) + "); the line is ignored");
        }
    }
}

// A trailing " # comment" is not part of a value.
std::string withoutcomment(const std::string& value)
{
    std::size_t hash = value.find(" #");
    std::size_t tab = value.find("\t#");
    std::size_t at = std::min(hash, tab);
    return trim(at == std::string::npos ? value : value.substr(0, at));
}

// The values, as Allegro's configuration routines read them, with the line
// each one stands on.
void readentries(const std::string& text)
{
    std::map<std::pair<std::string, std::string>, int> lines;
    std::vector<std::string> all = splitlines(text);
    std::string section;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string key;
        linekind kind = kindof(all[i], section, key);
        if (kind == linekind::setting) lines.emplace(std::make_pair(section, key), static_cast<int>(i + 1));
    }
    push_config_state();
    set_config_data(text.data(), static_cast<int>(text.size()));
    for (const auto& [where, line] : lines) {
        const char* value = get_config_string(where.first.c_str(), where.second.c_str(), nullptr);
        state.entries[where] = entry{withoutcomment(value ? value : ""), line};
    }
    pop_config_state();
}

void warnbadvalue(const char* section, const char* key, const entry& e, const std::string& expected)
{
    warnsetting(e.line, std::string("[") + section + "] " + key + " = '" + e.value + "' is not " + expected +
                            "; using the default");
}

// The file's lines with `key` in `section` set to `value`: its own line is
// replaced, or a line is added at the end of the section, or the section is
// added at the end.
std::string withsetting(const std::string& text, const char* section, const char* key, const std::string& value)
{
    std::vector<std::string> lines = splitlines(text);
    const std::string setting = std::string(key) + " = " + value;
    long sectionend = -1;  // the line after the last line of the wanted section
    const std::string wantedsection = folded(section), wantedkey = folded(key);
    bool insection = wantedsection.empty();
    if (insection) sectionend = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name, k;
        linekind kind = kindof(lines[i], name, k);
        if (kind == linekind::section) insection = name == wantedsection;
        if (!insection) continue;
        if (kind == linekind::setting && k == wantedkey) {
            lines[i] = setting;
            sectionend = -2;
            break;
        }
        if (kind != linekind::blank) sectionend = static_cast<long>(i) + 1;
    }
    if (sectionend >= 0) {
        lines.insert(lines.begin() + sectionend, setting);
    } else if (sectionend == -1) {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(setting);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

}  // namespace

std::string settingspath()
{
    if (state.overridden) return state.pathoverride;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/evneb/settings.cfg";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config/evneb/settings.cfg";
    return "";
}

void setsettingspath(const std::string& path)
{
    state.overridden = true;
    state.pathoverride = path;
}

void loadsettings()
{
    settingsstate fresh;
    fresh.overridden = state.overridden;
    fresh.pathoverride = state.pathoverride;
    state = fresh;
    if (settingspath().empty()) return;
    std::string text, problem;
    if (readwhole(settingspath(), text, problem)) problem = textproblem(text);
    if (!problem.empty()) {
        state.damaged = true;
        platform::warn("settings file " + settingspath() + " is not used (" + problem +
                       "); the defaults are used and the file is left as it is");
        return;
    }
    readentries(text);
    warnunread(text);
}

// The entry of a key, found as the library finds it.
std::map<std::pair<std::string, std::string>, entry>::iterator findentry(const char* section, const char* key)
{
    return state.entries.find({folded(section), folded(key)});
}

std::string settingtext(const char* section, const char* key, int* line)
{
    auto found = findentry(section, key);
    if (line) *line = found == state.entries.end() ? 0 : found->second.line;
    return found == state.entries.end() ? "" : found->second.value;
}

std::vector<std::string> settingnames(const char* section)
{
    std::vector<std::pair<int, std::string>> found;
    for (const auto& [where, e] : state.entries)
        if (where.first == section && e.line > 0) found.emplace_back(e.line, where.second);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.second);
    return names;
}

void warnsetting(int line, const std::string& what)
{
    platform::warn("settings file " + settingspath() + ", line " + std::to_string(line) + ": " + what);
}

int settingint(const char* section, const char* key, int fallback, int low, int high)
{
    auto found = findentry(section, key);
    if (found == state.entries.end()) return fallback;
    const std::string& text = found->second.value;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        warnbadvalue(section, key, found->second,
                     "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return fallback;
    }
    return static_cast<int>(value);
}

bool settingbool(const char* section, const char* key, bool fallback)
{
    auto found = findentry(section, key);
    if (found == state.entries.end()) return fallback;
    std::string text = found->second.value;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "yes" || text == "true" || text == "1" || text == "on") return true;
    if (text == "no" || text == "false" || text == "0" || text == "off") return false;
    warnbadvalue(section, key, found->second, "yes or no");
    return fallback;
}

void savesetting(const char* section, const char* key, const std::string& value)
{
    std::string path = settingspath();
    if (path.empty()) return;
    std::string text, problem;
    if (state.damaged) {
        problem = "it could not be read when the game started";
    } else if (readwhole(path, text, problem)) {
        // The player may have edited it since; a file gone bad is left alone.
        problem = textproblem(text);
        if (!problem.empty()) problem = "it cannot be read any more: " + problem;
    }
    if (problem.empty() && writewhole(path, withsetting(text, section, key, value), problem)) {
        state.entries[{folded(section), folded(key)}].value = value;
        return;
    }
    if (!state.warnedwrite)
        platform::warn("settings file " + path + " was not changed (" + problem + "); the game plays on");
    state.warnedwrite = true;
}

void notechoices()
{
    state.fullscreen = platform::fullscreen();
    state.muted = platform::muted();
    state.timer = platform::timershown();
}

void keepchoices()
{
    if (state.fullscreen >= 0 && state.fullscreen != platform::fullscreen()) {
        state.fullscreen = platform::fullscreen();
        savesetting("window", "fullscreen", state.fullscreen ? "yes" : "no");
    }
    if (state.muted >= 0 && state.muted != platform::muted()) {
        state.muted = platform::muted();
        savesetting("sound", "mute", state.muted ? "yes" : "no");
    }
    if (state.timer >= 0 && state.timer != platform::timershown()) {
        state.timer = platform::timershown();
        savesetting("practice", "timer", state.timer ? "yes" : "no");
    }
}

}  // namespace services
