#include "testkit/scripted.h"

#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/controls.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/scores.h"
#include "services/settings.h"
#include "shell/online.h"
#include "stages/stages.h"

#include <cstdio>
#include <filesystem>
#include <istream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace evneb {

namespace {

// Thrown from the hooks to unwind out of runstage when the script has no more lines; playattempt
// catches it and reports an unfinished attempt.
struct scriptended {};

// Holds the keys on the pad's default controls (see inputdevice).
void holdonpad(int scancode)
{
    // Left and right are held on different axes, 6 and 0, and the other keys on buttons. A key
    // outside these seven throws, so a script cannot silently lose a press on the pad.
    switch (scancode) {
    case KEY_LEFT: headless::padaxis(6, -127); break;
    case KEY_RIGHT: headless::padaxis(0, 127); break;
    case KEY_UP: headless::padbutton(0, true); break;
    case KEY_ESC: headless::padbutton(6, true); break;
    case KEY_Y: headless::padbutton(3, true); break;
    case KEY_N: headless::padbutton(1, true); break;
    case KEY_ENTER: headless::padbutton(7, true); break;
    default: throw std::invalid_argument("no pad control for key " + std::to_string(scancode));
    }
}

void holdkeys(const std::vector<int>& keys, inputdevice device)
{
    // Each call gives the full set of held keys. If one frame holds left and up and the next holds
    // only left, up is released here.
    headless::releaseall();
    for (int scancode : keys) {
        if (device == inputdevice::gamepad)
            holdonpad(scancode);
        else
            headless::hold(scancode, true);
    }
}

// The lines of a script a player at the keys acts on, in order: the intro's
// Enter, the frames and the pause prompt's answers; the rest (notes, the
// lines that say how a stage or a campaign ended) only says what happened.
class keyscript {
public:
    explicit keyscript(const script& lines) : lines(services::readrecording(recordingtext(lines), "script").lines) {}
    // The next line the player acts on, which must be of `kind`; null when the script is over.
    const services::recordline* take(const char* kind)
    {
        while (next < lines.size() && !acted(lines[next])) ++next;
        if (next >= lines.size()) return nullptr;
        // The returned pointer leads into lines, which does not change after construction, so it
        // stays valid for the life of the keyscript.
        const services::recordline& l = lines[next++];
        if (l.words[0] != kind)
            throw std::invalid_argument("script line " + std::to_string(l.number) + " is '" + l.text + "' where a " +
                                        kind + " line is due");
        return &l;
    }
    // Skips past lines the player does not act on but stops at the first one he does, so asking
    // repeatedly loses nothing.
    bool left()
    {
        while (next < lines.size() && !acted(lines[next])) ++next;
        return next < lines.size();
    }

private:
    std::vector<services::recordline> lines;
    std::size_t next = 0;
    static bool acted(const services::recordline& l)
    {
        return !l.note() && l.words[0] != "end" && l.words[0] != "over";
    }
};

// Plays one attempt, adding its snapshots to `shots`; `keys` holds the
// script for the live devices (null: the journal plays it). False when the
// script ran out before the stage ended.
bool playattempt(stage& s, keyscript* keys, const std::function<void(const snapshot&)>& each,
                 std::vector<snapshot>& shots, inputdevice device)
{
    stagehooks hooks;
    hooks.watch = [&](const stage& s, const stagewatch& w) {
        shots.push_back(snapshotof(s, w));
        if (each) each(shots.back());
    };
    // The script runs out at the top of an iteration, before its rest, as a
    // player who stops pressing would leave the game there.
    hooks.beforeframe = [](int) {
        if (!services::recordingleft()) throw scriptended{};
    };
    if (keys) {
        auto hold = [keys, device](const char* kind) {
            const services::recordline* l = keys->take(kind);
            if (!l) throw scriptended{};
            holdkeys(services::keysof(*l), device);
        };
        hooks.beforeframe = [hold](int) { hold("frame"); };
        hooks.pausepoll = [hold] { hold("pause"); };
        if (!keys->take("enter")) return false;
        holdkeys({KEY_ENTER}, device);
    }
    bool ended = true;
    try {
        runstage(s, hooks);
    } catch (const scriptended&) {
        ended = false;
    } catch (const services::recordingranout&) {
        ended = false;
    }
    headless::releaseall();
    return ended;
}

// The script with the intro's Enter at its start, where it is left out.
script withintro(int number, script lines)
{
    // Only the first line that is not blank, a comment or the header decides. If it starts with
    // "frame", the Enter line goes in just before it; if it is already "enter", the script is
    // returned unchanged. The loop must not go on after the insertion, which invalidates the
    // iterator.
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        std::string word;
        std::istringstream(*line) >> word;
        if (word.empty() || word[0] == '#' || word == "evneb-recording") continue;
        if (word != "enter")
            lines.insert(line, services::timed(services::enterline("intro" + std::to_string(number)), 0));
        return lines;
    }
    // Reached when the script has nothing but blank lines, comments or a header; the Enter line
    // then goes at the end, after any header.
    lines.push_back(services::timed(services::enterline("intro" + std::to_string(number)), 0));
    return lines;
}

// Runs `body` with the game's reads played back by the journal from the
// script; the journal is live again however `body` fails.
void playedback(const script& lines, const char* name, services::playback how, const std::function<void()>& body)
{
    // After a normal return the journal is left as it is, for the caller to deal with: play resets
    // it, and playpart calls finishjournal.
    services::startplaying(recordingtext(lines), name, how);
    try {
        body();
    } catch (...) {
        services::resetjournal();
        throw;
    }
}

// Plays attempts at stage `number`, each on a stage `make` gives (or at
// `given`, once), on the script.
std::vector<snapshot> play(int number, const std::function<stage()>& make, stage* given, const script& written,
                           const std::function<void(const snapshot&)>& each, inputdevice device)
{
    const script lines = withintro(number, written);
    std::vector<snapshot> shots;
    std::unique_ptr<keyscript> keys;
    // A null keys marks playback by the journal; the live devices read the script through one
    // keyscript, shared by all attempts so that each goes on where the last one stopped.
    if (device != inputdevice::recording) keys = std::make_unique<keyscript>(lines);
    auto attempts = [&] {
        for (;;) {
            stage fresh = given ? stage{} : make();
            if (!playattempt(given ? *given : fresh, keys.get(), each, shots, device)) break;
            bool more = keys ? keys->left() : services::recordingleft();
            // Another attempt starts only if the stage was not given by the caller, the last
            // snapshot shows a death, lives remain and the script has lines left. A completed
            // stage therefore ends the loop even with script left over.
            if (given || shots.back().end != ending::death || hero::life <= 0 || !more) break;
        }
    };
    if (keys) {
        attempts();
        return shots;
    }
    playedback(lines, "script", services::playback::script, attempts);
    services::resetjournal();
    return shots;
}

// Removes the rest watcher however the session ends.
struct restwatch {
    explicit restwatch(std::function<void(int)> watcher) { headless::onrest(std::move(watcher)); }
    ~restwatch() { headless::onrest({}); }
    // A copy would remove the watcher when it was destroyed, while the original was still in use.
    restwatch(const restwatch&) = delete;
    restwatch& operator=(const restwatch&) = delete;
};

// The whole program on the script, played back by the journal in the way
// given (see playsession).
int session(const script& lines, const std::function<void(int rest, int ms, const std::string& note)>& each,
            const std::vector<std::string>& args, services::playback how)
{
    int count = 0;
    restwatch watch([&](int ms) {
        // Rests are numbered from 1. The note is taken at each rest even when there is no
        // callback.
        ++count;
        std::string note = services::takenote();
        if (each) each(count, ms, note);
    });
    int status = 0;
    // The whole script is read before the program starts, so a bad line stops nothing half-way.
    playedback(lines, "session", how, [&] { status = runprogram(args); });
    return status;
}

// Watches, at every step of the virtual clock, for a replay in the window to
// end; from then on the player holds Esc.
void escafterreplay()
{
    // Schedules itself again one poll step later while the replay runs. Once the replay is over it
    // holds Esc and stops rescheduling.
    if (services::replaying())
        headless::at(headless::now() + headless::pollstep, escafterreplay);
    else
        headless::hold(KEY_ESC, true);
}

}  // namespace

void resetheadless()
{
    headless::reset();
    services::setdatafolder("");
    services::setsettingspath("");
    services::loadsettings();  // no settings of an earlier test's
    services::setplayerfolder("");
    services::setverifier("");
    services::resetcontrols();
    resetonline();
}

// Blank lines and comments are kept, so the entries match the lines of the input one for one.
script readscript(std::istream& in)
{
    script lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Looks only at the first line that is neither blank nor a comment. If that is not a header, one
// is put before the whole text; a script without any such line gets none.
std::string recordingtext(const script& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        std::string word;
        std::istringstream(line) >> word;
        if (word.empty() || word[0] == '#') continue;
        if (word != "evneb-recording") text = services::headerline({}) + "\n";
        break;
    }
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Gives one entry for each frame line, in order, and leaves out the intro and pause lines.
std::vector<std::vector<int>> framekeys(const script& lines)
{
    std::vector<std::vector<int>> keys;
    for (const services::recordline& l : services::readrecording(recordingtext(lines), "script").lines)
        if (l.words[0] == "frame") keys.push_back(services::keysof(l));
    return keys;
}

// Plays one attempt only, since a given stage is not built again. The snapshots hold values, so
// they outlast the local stage.
std::vector<snapshot> playscript(int number, const script& lines, const std::function<void(const snapshot&)>& each,
                                 inputdevice device)
{
    stage s = makestage(number);
    return play(number, {}, &s, lines, each, device);
}

// Plays the caller's stage in place, so the caller can inspect its state afterwards.
std::vector<snapshot> playscript(stage& s, const script& lines, const std::function<void(const snapshot&)>& each,
                                 inputdevice device)
{
    return play(s.number, {}, &s, lines, each, device);
}

std::vector<snapshot> playattempts(int number, const script& lines, const std::function<void(const snapshot&)>& each,
                                   inputdevice device)
{
    // With no given stage, play calls this before each attempt, so a death is followed by newly
    // made objects.
    auto fresh = [number] { return makestage(number); };
    return play(number, fresh, nullptr, lines, each, device);
}

std::vector<snapshot> playattempts(const std::string& stagefile, const script& lines,
                                   const std::function<void(const snapshot&)>& each)
{
    const services::stagefile file = services::loadstagefile(stagefile);
    const std::string folder = std::filesystem::path(stagefile).parent_path().string();
    // The file is read once and built anew for each attempt. Capturing by reference works because
    // play has finished with the closure before this function returns.
    auto fresh = [&] { return buildstage(file, folder); };
    return play(file.number, fresh, nullptr, lines, each, inputdevice::recording);
}

int playsession(const script& lines, const std::function<void(int rest, int ms, const std::string& note)>& each,
                const std::vector<std::string>& args)
{
    return session(lines, each, args, services::playback::script);
}

int playpaced(const script& lines, const std::vector<std::string>& args)
{
    // Scheduled before the program starts, because session returns only when the program is over.
    // The first check comes one poll step later on the virtual clock.
    headless::at(headless::now() + headless::pollstep, escafterreplay);
    return session(lines, {}, args, services::playback::window);
}

void playpart(const script& lines, const std::function<void()>& part)
{
    try {
        playedback(lines, "part", services::playback::script, part);
        // Called inside the try so that what it throws is translated in the same way as errors
        // from the part itself.
        services::finishjournal();
    } catch (const services::recordingranout&) {
        throw std::runtime_error("the part read past the end of its script");
    } catch (const services::badrecording& bad) {
        throw std::runtime_error("script" + (bad.line ? " line " + std::to_string(bad.line) : "") + ": " + bad.what);
    }
}

// This is 64-bit FNV-1a over the pixels, which must be 16 bits wide in memory. Each pixel gives
// its low byte and then its high byte, so 0xF81F goes in as 0x1F, 0xF8 whatever the machine's byte
// order. Only w pixels of each row are read, so padding does not count. The size is not hashed,
// and the product wraps as unsigned arithmetic does.
std::uint64_t picturehash(BITMAP* bitmap)
{
    const std::uint64_t prime = 1099511628211ull;
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < bitmap->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(bitmap->line[y]);
        for (int x = 0; x < bitmap->w; ++x) {
            hash = (hash ^ (row[x] & 0xffu)) * prime;
            hash = (hash ^ (row[x] >> 8)) * prime;
        }
    }
    return hash;
}

std::string hexhash(std::uint64_t hash)
{
    // Sixteen digits and the closing null. Leading zeros are kept, so 255 becomes
    // 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool showstext(BITMAP* bitmap, int x, int y, const std::string& text, bool opaque, int colour)
{
    const int white = colour < 0 ? makecol(255, 255, 255) : colour;
    const int black = makecol(0, 0, 0);
    BITMAP* glyphs = create_bitmap_ex(16, 8 * static_cast<int>(text.size()), 8);
    clear_to_color(glyphs, makecol(255, 0, 255));
    textout_ex(glyphs, font, text.c_str(), 0, 0, white, -1);
    bool same = true;
    for (int gy = 0; gy < glyphs->h && same; ++gy)
        for (int gx = 0; gx < glyphs->w && same; ++gx) {
            int seen = getpixel(bitmap, x + gx, y + gy);
            if (getpixel(glyphs, gx, gy) == white)
                same = seen == white;
            else if (opaque)
                same = seen == black;
        }
    destroy_bitmap(glyphs);
    return same;
}

}  // namespace evneb
