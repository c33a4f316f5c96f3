#include "services/journal.h"

#include "platform/platform.h"
#include "services/settings.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace services {

namespace {

constexpr int formatversion = 1;
const char* const gameversion = "1.1";
// Far more than the longest game; anything bigger is not a recording.
constexpr std::uintmax_t largestrecording = 16 * 1024 * 1024;

enum class mode { live, record, replay, verify };

struct line {
    int number = 0;
    std::string text;                // as written, without its time
    std::vector<std::string> words;  // the first is the kind
    long long after = 0;             // ms after the line before (decisions only)
};

struct journalstate {
    mode now = mode::live;
    bool escmask = false;  // live Esc ended a replay: it is not seen until released

    // Recording: lines wait in memory and are written at every stage's end.
    std::string path, temporary;
    int out = -1;
    std::string unwritten;
    bool inframe = false;
    std::string framekeys;
    long long lastline = 0;
    bool prompty = false;

    // Replaying.
    std::string file;
    std::vector<line> lines;
    std::size_t next = 0;
    long long taken = 0;     // when the last line was taken
    bool promptnow = false;  // this poll of the prompt takes its line
    std::string where = "the menu";
};

journalstate journal;

// ---------------------------------------------------------------- names

const std::pair<int, const char*> menukeys[] = {
    {KEY_ESC, "ESC"}, {KEY_ENTER, "ENTER"}, {KEY_F1, "F1"}, {KEY_F2, "F2"}, {KEY_F3, "F3"}};
const std::pair<int, char> framekeys[] = {{KEY_LEFT, 'L'}, {KEY_RIGHT, 'R'}, {KEY_UP, 'U'}, {KEY_ESC, 'E'}};
const char* const screens[] = {"story1", "story2", "story3", "story4", "help",  "credits",
                               "score",  "intro1", "intro2", "intro3", "intro4"};

const char* menuname(int scancode)
{
    for (auto [code, name] : menukeys)
        if (code == scancode) return name;
    return "?";
}

char framename(int scancode)
{
    for (auto [code, name] : framekeys)
        if (code == scancode) return name;
    return '?';
}

// ---------------------------------------------------------------- recording

void writeout()
{
    const char* data = journal.unwritten.data();
    std::size_t left = journal.unwritten.size();
    while (left > 0 && journal.out >= 0) {
        ssize_t written = write(journal.out, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            platform::warn("the recording " + journal.path + " could not be written: " + std::strerror(errno));
            close(journal.out);
            journal.out = -1;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (journal.out >= 0) fsync(journal.out);
    journal.unwritten.clear();
}

void closeframe()
{
    if (!journal.inframe) return;
    journal.unwritten += "frame " + (journal.framekeys.empty() ? std::string("-") : journal.framekeys) + "\n";
    journal.inframe = false;
}

// A decision, with the time since the line before.
void adddecision(const std::string& text)
{
    closeframe();
    long long now = platform::milliseconds();
    journal.unwritten += text + " +" + std::to_string(now - journal.lastline) + "\n";
    journal.lastline = now;
}

// ---------------------------------------------------------------- replaying

// A read of the live keys; the player's own choices made with the seam's
// keys (full screen, mute), in a rest or in this very poll, are kept in the
// settings file.
bool livekey(int scancode)
{
    bool down = platform::keydown(scancode);
    keepchoices();
    return down;
}

[[noreturn]] void bad(int number, const std::string& what) { throw badrecording{journal.file, number, what}; }

const line* peek() { return journal.next < journal.lines.size() ? &journal.lines[journal.next] : nullptr; }

void take()
{
    journal.taken = platform::milliseconds();
    ++journal.next;
}

// The end and over lines say what happened; they are not timed, as the
// player's decisions and the frames are, so they leave the pace alone.
void takeevent() { ++journal.next; }

// In the window a recording keeps its own pace; verified, it goes at once.
bool timecome(const line& l)
{
    return journal.now == mode::verify || platform::milliseconds() - journal.taken >= l.after;
}

[[noreturn]] void misfit(const line& l, const std::string& state)
{
    bad(l.number, "'" + l.text + "' where " + state + "; the recording does not fit the game");
}

[[noreturn]] void ranout()
{
    if (journal.now == mode::verify) {
        // A recording that stops at the menu has said all it had to; elsewhere it was cut short.
        if (journal.where != "at the menu") std::printf("ended %s\n", journal.where.c_str());
        throw recordingranout{};
    }
    journal.now = mode::live;
    throw replayended{};
}

// Every read of a replay in the window polls the live Esc (one poll, as the
// read it stands for would make), which ends the replay at once.
void pollesc()
{
    if (journal.now != mode::replay) return;
    if (livekey(KEY_ESC)) {
        journal.now = mode::live;
        journal.escmask = true;
        throw replayended{};
    }
}

// The next line, which must be of `kind`; `state` says where the game is.
const line& expect(const char* kind, const std::string& state)
{
    const line* l = peek();
    if (!l) ranout();
    if (l->words[0] != kind) misfit(*l, state);
    return *l;
}

bool digits(const std::string& word, std::size_t most)
{
    if (word.empty() || word.size() > most) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

bool oneof(const std::string& word, std::initializer_list<const char*> choices)
{
    for (const char* c : choices)
        if (word == c) return true;
    return false;
}

// Checks a line's words; "" when they are good, else what is wrong.
std::string lineproblem(const line& l)
{
    const std::vector<std::string>& w = l.words;
    const std::string& kind = w[0];
    auto count = [&w](std::size_t n) { return w.size() == n; };
    if (kind == "menu") {
        if (count(2) && oneof(w[1], {"ESC", "ENTER", "F1", "F2", "F3"})) return "";
        return "a menu line names one of ESC, ENTER, F1, F2, F3";
    }
    if (kind == "speed") {
        if (count(2) && w[1].size() == 1 && w[1][0] >= '1' && w[1][0] <= '9') return "";
        return "a speed line names one digit from 1 to 9";
    }
    if (kind == "enter") {
        if (count(2))
            for (const char* screen : screens)
                if (w[1] == screen) return "";
        return "an enter line names the screen that waits: story1-4, help, credits, score or intro1-4";
    }
    if (kind == "frame") {
        if (count(2) && w[1] == "-") return "";
        if (count(2) && w[1].size() <= 4) {
            std::string seen;
            for (char c : w[1])
                if (std::string("LRUE").find(c) == std::string::npos || seen.find(c) != std::string::npos)
                    return "a frame line holds the keys L, R, U and E, each at most once, or -";
                else
                    seen += c;
            return "";
        }
        return "a frame line holds the keys L, R, U and E, each at most once, or -";
    }
    if (kind == "pause") {
        if (count(2) && oneof(w[1], {"Y", "N", "YN"})) return "";
        return "a pause line holds Y, N or YN";
    }
    if (kind == "end") {
        if (count(4) && w[1].size() == 1 && w[1][0] >= '1' && w[1][0] <= '4' &&
            oneof(w[2], {"death", "completion", "quit"}) && digits(w[3], 7))
            return "";
        return "an end line is 'end STAGE death|completion|quit FRAMES'";
    }
    if (kind == "over") {
        bool number = count(3) && w[1] == "score" && digits(w[2][0] == '-' ? w[2].substr(1) : w[2], 9);
        bool stage = count(5) && oneof(w[1], {"quit", "lost"}) && w[2] == "in" && w[3] == "stage" && w[4].size() == 1 &&
                     w[4][0] >= '1' && w[4][0] <= '4';
        if (number || stage) return "";
        return "an over line is 'over score N', 'over quit in stage S' or 'over lost in stage S'";
    }
    return "'" + l.text + "' is not a line of a recording";
}

bool timed(const std::string& kind) { return oneof(kind, {"menu", "speed", "enter", "pause"}); }

std::vector<line> parse(const std::string& text, int& speed)
{
    for (unsigned char c : text)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') bad(0, "it is not a recording (not text)");
    std::vector<line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool header = false;
    std::size_t consumed = 0;
    while (std::getline(in, raw)) {
        ++number;
        consumed += raw.size() + 1;
        if (consumed > text.size()) bad(number, "the line is cut short");
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream words(raw);
        line l;
        l.number = number;
        for (std::string w; words >> w;) l.words.push_back(w);
        if (l.words.empty() || l.words[0][0] == '#') continue;
        if (!header) {
            const std::vector<std::string>& w = l.words;
            if (w[0] != "evneb-recording") bad(number, "it is not an EV & NEB recording");
            if (w.size() != 6 || w[2] != "game" || w[4] != "speed" || !digits(w[1], 3))
                bad(number, "the first line is not 'evneb-recording VERSION game VERSION speed N'");
            if (w[1] != std::to_string(formatversion))
                bad(number, "it is in recording format " + w[1] + ", which this game cannot read (it reads format " +
                                std::to_string(formatversion) + ")");
            if (w[3] != gameversion) bad(number, "it was made by EV & NEB " + w[3] + ", and this is " + gameversion);
            if (w[5].size() != 1 || w[5][0] < '1' || w[5][0] > '9') bad(number, "the game speed is not 1 to 9");
            speed = w[5][0] - '0';
            header = true;
            continue;
        }
        if (timed(l.words[0])) {
            const std::string& last = l.words.back();
            if (l.words.size() < 3 || last[0] != '+' || !digits(last.substr(1), 9))
                bad(number, "the line does not end with its time (+MILLISECONDS)");
            l.after = std::stoll(last.substr(1));
            l.words.pop_back();
        }
        for (std::size_t i = 0; i < l.words.size(); ++i) l.text += (i ? " " : "") + l.words[i];
        std::string problem = lineproblem(l);
        if (!problem.empty()) bad(number, problem);
        lines.push_back(std::move(l));
    }
    if (!header) bad(0, "it is empty");
    return lines;
}

}  // namespace

// ---------------------------------------------------------------- the reads

bool menukey(int scancode)
{
    journal.where = "at the menu";
    if (journal.now == mode::live || journal.now == mode::record) {
        bool down = livekey(scancode);
        if (scancode == KEY_ESC && journal.escmask) {
            journal.escmask = down;  // the Esc that ended a replay is not seen until released
            return false;
        }
        if (down && journal.now == mode::record) adddecision(std::string("menu ") + menuname(scancode));
        return down;
    }
    pollesc();
    const line& l = expect("menu", "the main menu is up");
    if (l.words[1] != menuname(scancode) || !timecome(l)) return false;
    // In the window, a recording's own Esc at the menu is its end: the player plays on.
    if (scancode == KEY_ESC && journal.now == mode::replay) {
        take();
        if (peek()) bad(peek()->number, "more after the end of the game");
        journal.now = mode::live;
        throw replayended{};
    }
    take();
    return true;
}

bool speedkey(int digit)
{
    if (journal.now == mode::live || journal.now == mode::record) {
        bool down = livekey(KEY_1 + digit - 1);
        if (down && journal.now == mode::record) adddecision("speed " + std::to_string(digit));
        return down;
    }
    pollesc();
    const line& l = expect("speed", "the settings screen waits for a digit");
    if (l.words[1] != std::to_string(digit) || !timecome(l)) return false;
    take();
    return true;
}

void waitforenter(const char* screen)
{
    journal.where = std::string("at ") + screen;
    if (journal.now == mode::live || journal.now == mode::record) {
        while (!livekey(KEY_ENTER)) {}
        if (journal.now == mode::record) adddecision(std::string("enter ") + screen);
        return;
    }
    for (;;) {
        pollesc();
        const line& l = expect("enter", std::string("the game waits for Enter at ") + screen);
        if (l.words[1] != screen) misfit(l, std::string("the game waits for Enter at ") + screen);
        if (timecome(l)) {
            take();
            return;
        }
    }
}

void beginframe()
{
    journal.where = "in a stage";
    if (journal.now == mode::live) return;
    if (journal.now == mode::record) {
        closeframe();
        journal.inframe = true;
        journal.framekeys.clear();
        journal.lastline = platform::milliseconds();
        return;
    }
    const line& l = expect("frame", "a stage frame begins");
    journal.framekeys = l.words[1] == "-" ? "" : l.words[1];
    take();
}

bool framekey(int scancode)
{
    if (journal.now == mode::live || journal.now == mode::record) {
        bool down = livekey(scancode);
        if (down && journal.now == mode::record) journal.framekeys += framename(scancode);
        return down;
    }
    pollesc();
    return journal.framekeys.find(framename(scancode)) != std::string::npos;
}

bool promptkey(int scancode)
{
    if (journal.now == mode::live || journal.now == mode::record) {
        bool down = livekey(scancode);
        if (journal.now == mode::record) {
            if (scancode == KEY_Y)
                journal.prompty = down;
            else if (journal.prompty || down)
                adddecision(std::string("pause ") + (journal.prompty ? "Y" : "") + (down ? "N" : ""));
        }
        return down;
    }
    pollesc();
    const line& l = expect("pause", "the pause prompt is up");
    if (scancode == KEY_Y) {
        journal.promptnow = timecome(l);
        return journal.promptnow && l.words[1].find('Y') != std::string::npos;
    }
    bool down = journal.promptnow && l.words[1].find('N') != std::string::npos;
    if (journal.promptnow) take();
    return down;
}

// ---------------------------------------------------------------- what the game tells

void stageended(int stage, const char* how, int frames)
{
    std::string said = "end " + std::to_string(stage) + " " + how + " " + std::to_string(frames);
    if (journal.now == mode::live) return;
    if (journal.now == mode::record) {
        closeframe();
        journal.unwritten += said + "\n";
        writeout();  // a stage's end is where a recording is safe on disk
        return;
    }
    const std::string happened =
        "stage " + std::to_string(stage) + " ended in " + how + " after " + std::to_string(frames) + " frames";
    const line* l = peek();
    if (!l) ranout();
    if (l->words[0] != "end")
        bad(l->number, "'" + l->text + "' after " + happened + "; the recording does not fit the game");
    if (l->text != said) bad(l->number, "the recording says '" + l->text + "', but " + happened);
    takeevent();
    journal.where = "after stage " + std::to_string(stage);
    if (journal.now == mode::verify) std::printf("stage %d: %s after %d frames\n", stage, how, frames);
}

void campaignended(const std::string& result)
{
    if (journal.now == mode::live) return;
    if (journal.now == mode::record) {
        closeframe();
        journal.unwritten += "over " + result + "\n";
        return;
    }
    const line* l = peek();
    if (!l) ranout();
    if (l->text != "over " + result)
        bad(l->number, "the recording says '" + l->text + "', but the campaign ended: " + result);
    takeevent();
    if (journal.now == mode::verify) std::printf("%s\n", result.c_str());
}

// ---------------------------------------------------------------- set-up

bool startrecording(const std::string& path, bool overwrite, std::string& problem)
{
    std::error_code error;
    if (!overwrite && std::filesystem::exists(path, error)) {
        problem = path + " exists already; give --force to overwrite it";
        return false;
    }
    std::string temporary = path + ".part";
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        problem = "cannot write " + temporary + ": " + std::strerror(errno);
        if (out >= 0) close(out);
        return false;
    }
    resetjournal();
    journal.now = mode::record;
    journal.path = path;
    journal.temporary = temporary;
    platform::renameonabruptend(temporary, path);
    journal.out = out;
    journal.lastline = platform::milliseconds();
    // The game always starts at speed 4; the settings screen's choices are lines of their own.
    journal.unwritten = "evneb-recording " + std::to_string(formatversion) + " game " + gameversion + " speed 4\n";
    writeout();
    return true;
}

int startreplay(const std::string& path, bool verify)
{
    resetjournal();
    journal.file = path;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) bad(0, "there is no such file");
    if (std::filesystem::file_size(path, error) > largestrecording) bad(0, "it is too large to be a recording");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) bad(0, "it cannot be read (or it is empty)");
    int speed = 4;
    journal.lines = parse(text.str(), speed);
    journal.now = verify ? mode::verify : mode::replay;
    journal.taken = platform::milliseconds();
    return speed;
}

bool replaying() { return journal.now == mode::replay || journal.now == mode::verify; }

void finishjournal()
{
    if (journal.now == mode::record) {
        closeframe();
        writeout();
        if (journal.out >= 0) {
            close(journal.out);
            journal.out = -1;
            platform::renameonabruptend("", "");
            if (std::rename(journal.temporary.c_str(), journal.path.c_str()) != 0)
                platform::warn("the recording could not be put in place as " + journal.path + ": " +
                               std::strerror(errno));
        }
    } else if (journal.now == mode::verify && peek()) {
        // Live again whatever is found, as after every other end.
        const line left = *peek();
        journal.now = mode::live;
        bad(left.number, "'" + left.text + "' is more after the end of the game");
    }
    journal.now = mode::live;
}

void resetjournal()
{
    if (journal.out >= 0) close(journal.out);
    platform::renameonabruptend("", "");
    journal = journalstate{};
}

}  // namespace services
