// Fuzz target: the player's settings file. The input is the file; it is read
// (loadsettings), every key in it and every key the game reads is asked for
// as text, a number and yes or no, and then one key is saved (savesetting,
// which rewrites its line through a temporary file). The reader's promises
// are checked: values in range or the default, at most one warning per
// value, a damaged file never written, and after a save the file reads back
// with the new value and every other value as it was.
#include "services/settings.h"
#include "platform/headless.h"
#include "platform/platform.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using place = std::pair<std::string, std::string>;  // (section, key)

fs::path folder;
fs::path file;

// The keys the game itself reads, whatever the file holds.
const place gamekeys[] = {
    {"window", "scale"}, {"window", "fullscreen"}, {"sound", "mute"}, {"sound", "effects"}, {"sound", "music"}};
// Values the game saves.
const char* const savedvalues[] = {"yes", "no", "0", "7", "10"};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "settings: %s\n", what.c_str());
    std::abort();
}

std::string trim(const std::string& text)
{
    std::size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos) return "";
    return text.substr(from, text.find_last_not_of(" \t\r") - from + 1);
}

// Names as the library compares them, without regard to case.
std::string folded(std::string name)
{
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        all.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return all;
}

// Roughly the places the text names: [section] lines and the words before an '='.
std::vector<place> placesin(const std::string& text)
{
    std::set<place> found(std::begin(gamekeys), std::end(gamekeys));
    std::string section;
    for (const std::string& raw : lines(text)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
        } else if (std::size_t equals = line.find('='); equals != std::string::npos && equals > 0) {
            std::string key = trim(line.substr(0, equals));
            if (!key.empty() && found.size() < 40) found.insert({section, key});
        }
    }
    return {found.begin(), found.end()};
}

std::string readfile()
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t warningcount() { return headless::warnings().size(); }

struct reading {
    std::string text;
    int line;
};

// Every value asked for in every way; the text of each and its line.
std::map<place, reading> readall(const std::vector<place>& places, std::size_t linecount)
{
    std::map<place, reading> values;
    for (const place& p : places) {
        const char* section = p.first.c_str();
        const char* key = p.second.c_str();
        int line = -1;
        std::string text = services::settingtext(section, key, &line);
        if (line < 0 || static_cast<std::size_t>(line) > linecount || (line == 0 && !text.empty()))
            fail("[" + p.first + "] " + p.second + " stands on line " + std::to_string(line));
        values[p] = {text, line};
        std::size_t before = warningcount();
        int number = services::settingint(section, key, -99, 0, 10);
        if (number != -99 && (number < 0 || number > 10)) fail("a number out of range: " + std::to_string(number));
        if (warningcount() > before + 1) fail("more than one warning for a number");
        before = warningcount();
        services::settingbool(section, key, false);
        if (warningcount() > before + 1) fail("more than one warning for yes or no");
    }
    return values;
}

void removefolder()
{
    std::error_code error;
    fs::remove_all(folder, error);
}

fs::path scratchfolder() { return fs::temp_directory_path() / ("evneb-fuzz-settings-" + std::to_string(::getpid())); }

std::uint32_t hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = scratchfolder();
    file = folder / "evneb" / "settings.cfg";
    fs::create_directories(file.parent_path());
    std::atexit(removefolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    headless::reset();
    services::setsettingspath(file.string());
    services::loadsettings();
    const std::size_t loadwarnings = warningcount();
    const std::vector<place> places = placesin(text);
    const std::map<place, reading> before = readall(places, lines(text).size());

    // One save: of a key the file holds, or one the game saves. The folder
    // is writable, so only a damaged file is not written, with a warning.
    std::vector<place> saveable(std::begin(gamekeys), std::end(gamekeys));
    for (const auto& [p, v] : before)
        if (v.line != 0) saveable.push_back(p);
    std::uint32_t h = hash(data, size);
    const place chosen = saveable[h % saveable.size()];
    const std::string value = savedvalues[(h >> 8) % std::size(savedvalues)];
    std::size_t warned = warningcount();
    services::savesetting(chosen.first.c_str(), chosen.second.c_str(), value);
    const bool damaged = warningcount() > warned;
    if (warningcount() > warned + 1) fail("more than one warning for a save");
    const std::string after = readfile();
    if (damaged) {
        if (after != text) fail("a damaged file was written");
        if (loadwarnings != 1) fail("a damaged file gave " + std::to_string(loadwarnings) + " warnings");
        for (const auto& [p, v] : before)
            if (v.line != 0) fail("a damaged file gave a value");
        if (!services::settingtext(chosen.first.c_str(), chosen.second.c_str()).empty())
            fail("a damaged file gave the saved value");
        return 0;
    }
    if (services::settingtext(chosen.first.c_str(), chosen.second.c_str()) != value)
        fail("the saved value is not what is read");

    // Read again, as the next start of the game would.
    headless::reset();
    services::setsettingspath(file.string());
    services::loadsettings();
    const std::map<place, reading> again = readall(places, lines(after).size());
    for (const auto& [p, old] : before) {
        const std::string& now = again.at(p).text;
        const bool same =
            p == chosen || (folded(p.first) == folded(chosen.first) && folded(p.second) == folded(chosen.second));
        const std::string& wanted = same ? value : old.text;
        if (now != wanted)
            fail("after saving [" + chosen.first + "] " + chosen.second + " = " + value + ", [" + p.first + "] " +
                 p.second + " reads '" + now + "', not '" + wanted + "'");
    }
    return 0;
}
