// Fuzz target: a recording as the game reads it (--verify). The input is the
// file; startreplay parses it or throws badrecording. A recording it takes is
// then followed to its end with the game's reads, each asked what its line
// says (a menu line by a menu test of that key, an end line by that stage's
// end, and so on): the reads must take every line the parser kept, in order,
// and finishjournal must find nothing left. A damaged file is refused with a
// line that is in the file.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/journal.h"

#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path file;
int devnull = -1, output = -1;  // and where stdout went

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "recordings: %s\n", what.c_str());
    std::abort();
}

const std::pair<const char*, int> menukeys[] = {
    {"ESC", KEY_ESC}, {"ENTER", KEY_ENTER}, {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}};

bool timed(const std::string& kind) { return kind == "menu" || kind == "speed" || kind == "enter" || kind == "pause"; }

struct decision {
    int line;
    std::vector<std::string> words;
};

// The words of every line that is not blank or a comment, after the first,
// without their times: what a good recording asks the game to do.
std::vector<decision> decisions(const std::string& text)
{
    std::vector<decision> all;
    std::istringstream in(text);
    bool header = false;
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        std::istringstream line(raw);
        std::vector<std::string> words;
        for (std::string w; line >> w;) words.push_back(w);
        if (words.empty() || words[0][0] == '#') continue;
        if (!header) {
            header = true;
            continue;
        }
        if (timed(words[0])) words.pop_back();
        all.push_back({number, words});
    }
    return all;
}

// The game's reads for one line; false after a line that no game can match.
bool follow(const decision& d)
{
    const std::vector<std::string>& w = d.words;
    const std::string& kind = w[0];
    if (kind == "menu") {
        bool taken = false;
        for (auto [name, code] : menukeys)
            if (services::menukey(code) != (w[1] == name))
                fail("menu " + w[1] + " read as " + name);
            else if (w[1] == name) {
                taken = true;
                break;
            }
        if (!taken) fail("menu " + w[1] + " was not taken");
    } else if (kind == "speed") {
        int digit = 1;
        while (digit <= 9 && !services::speedkey(digit)) ++digit;
        if (std::to_string(digit) != w[1]) fail("speed " + w[1] + " read as " + std::to_string(digit));
    } else if (kind == "enter") {
        services::waitforenter(w[1].c_str());
    } else if (kind == "frame") {
        services::beginframe();
        std::string seen;
        for (auto [letter, code] : {std::pair{'L', KEY_LEFT}, {'R', KEY_RIGHT}, {'U', KEY_UP}, {'E', KEY_ESC}})
            if (services::framekey(code)) seen += letter;
        for (char c : w[1])
            if (c != '-' && seen.find(c) == std::string::npos) fail("frame " + w[1] + " read as " + seen);
    } else if (kind == "pause") {
        bool y = services::promptkey(KEY_Y);
        bool n = services::promptkey(KEY_N);
        if (y != (w[1].find('Y') != std::string::npos) || n != (w[1].find('N') != std::string::npos))
            fail("pause " + w[1] + " read wrong");
    } else if (kind == "end") {
        int frames = std::stoi(w[3]);
        if (std::to_string(frames) == w[3]) {
            services::stageended(w[1][0] - '0', w[2].c_str(), frames);
        } else {
            // The game writes no leading zeros, so no game ends as this line says.
            try {
                services::stageended(w[1][0] - '0', w[2].c_str(), frames);
            } catch (const services::badrecording& bad) {
                if (bad.line != d.line) fail("end " + w[3] + " refused at line " + std::to_string(bad.line));
                return false;
            }
            fail("end " + w[3] + " taken as " + std::to_string(frames));
        }
    } else if (kind == "over") {
        std::string result = w[1];
        for (std::size_t i = 2; i < w.size(); ++i) result += " " + w[i];
        services::campaignended(result);
    } else if (kind == "stage") {
        // The journal takes a stage line as it starts: the game reads nothing for it.
        std::string hash;
        if (d.line == 0 || services::recordedstage(hash).empty())
            fail("a stage line not taken as the recording's stage");
    } else {
        fail("the parser kept a line of kind " + kind);
    }
    return true;
}

std::size_t linecount(const std::string& text)
{
    std::size_t count = 0;
    for (char c : text) count += c == '\n';
    return count + (!text.empty() && text.back() != '\n');
}

void removefile()
{
    std::error_code error;
    fs::remove(file, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    file = fs::temp_directory_path() / ("evneb-fuzz-recording-" + std::to_string(::getpid()) + ".rec");
    std::atexit(removefile);
    devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    output = dup(1);
    headless::reset();
    std::string problem;
    if (!platform::startlibrary(problem)) fail(problem);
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
    int speed = 0;
    try {
        speed = services::startreplay(file.string(), services::playback::verify).speed;
    } catch (const services::badrecording& bad) {
        if (bad.file != file.string() || bad.what.empty()) fail("a refusal without a reason");
        if (bad.line < 0 || static_cast<std::size_t>(bad.line) > linecount(text))
            fail("a refusal at line " + std::to_string(bad.line) + " of " + std::to_string(linecount(text)));
        services::resetjournal();
        return 0;
    }
    if (speed < 1 || speed > 9 || !services::replaying()) fail("a recording at speed " + std::to_string(speed));
    // A verified recording prints what happened; here it goes nowhere.
    std::fflush(stdout);
    dup2(devnull, 1);
    try {
        bool fits = true;
        for (const decision& d : decisions(text))
            if (!(fits = follow(d))) break;
        if (fits) services::finishjournal();
    } catch (const services::badrecording& bad) {
        fail("line " + std::to_string(bad.line) + ": " + bad.what);
    } catch (const services::recordingranout&) {
        fail("the recording ran out before its last line");
    }
    std::fflush(stdout);
    dup2(output, 1);
    services::resetjournal();
    return 0;
}
