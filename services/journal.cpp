#include "services/journal.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/settings.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace services {

namespace {

// What the last recording played back showed.
playedrecording lastplayed;

// A recording names a stage file by its own name: where the player keeps
// it is nobody else's business, and the file is looked for where it is played.
std::string filenameof(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A read of the live keys; the player's own choices made with the seam's
// keys (full screen, mute), in a rest or in this very poll, are kept in the
// settings file.
bool livekey(int scancode)
{
    bool down = platform::keydown(scancode);
    keepchoices();
    return down;
}

// Where the reads come from: one kind of source for each way of playing.
class source {
public:
    virtual ~source() = default;
    virtual bool menukey(int scancode) = 0;
    virtual bool speedkey(int digit) = 0;
    virtual void waitforenter(const std::string& screen) = 0;
    virtual void beginframe() {}
    virtual bool framekey(int scancode) = 0;
    virtual bool promptkey(int scancode) = 0;
    virtual bool screenkey(int /*scancode*/) { return false; }
    virtual std::vector<bool> screenkeys(const std::vector<int>& scancodes)
    {
        std::vector<bool> held;
        for (int scancode : scancodes) held.push_back(screenkey(scancode));
        return held;
    }
    virtual void stageended(int /*stage*/, const char* /*how*/, int /*frames*/) {}
    virtual void campaignended(const std::string& /*result*/) {}
    virtual void finish() {}
    virtual void recordstage(const std::string& /*path*/, const std::string& /*hash*/) {}
    virtual std::string recordedstage(std::string& /*hash*/) const { return ""; }
    virtual int onestage() const { return 0; }
    virtual bool beginrun(const std::string& /*path*/, const gamestart& /*start*/, std::string& /*problem*/)
    {
        return false;
    }
    virtual void maskesc() {}
    virtual bool playing() const { return false; }
    virtual bool left() { return false; }
    virtual std::string takenote() { return ""; }
};

// A recording written as play goes on: lines wait in memory and are written
// at every stage's end to `written`, which finish() renames to `path`
// (when the two differ).
class linefile {
public:
    linefile(const std::string& path, const std::string& written, int out) : path(path), written(written), out(out) {}
    ~linefile()
    {
        if (out >= 0) close(out);
    }
    linefile(const linefile&) = delete;
    linefile& operator=(const linefile&) = delete;

    void add(const std::string& line) { unwritten += line + "\n"; }
    // False when the lines could not be written (said in one warning); nothing more is written then.
    bool writeout()
    {
        if (out >= 0 && !unwritten.empty() && !writeall(out, unwritten, written)) {
            platform::warn("the recording " + path + " could not be written: " + std::strerror(errno));
            close(out);
            out = -1;
        }
        if (out >= 0) fsync(out);
        unwritten.clear();
        return out >= 0;
    }
    void finish()
    {
        writeout();
        if (out < 0) return;
        close(out);
        out = -1;
        if (written != path && std::rename(written.c_str(), path.c_str()) != 0)
            platform::warn("the recording could not be put in place as " + path + ": " + std::strerror(errno));
    }

private:
    std::string path, written;
    int out;
    std::string unwritten;
};

// The player at the keyboard and the pads, written down as play goes on
// into the session's recording (--record), if there is one, and into the
// run of the campaign being played, if there is one.
class live : public source {
public:
    // With `escmasked`, the Esc that ended a replay is not seen until released.
    explicit live(bool escmasked = false, std::unique_ptr<linefile> recording = nullptr, const std::string& path = "",
                  const std::string& temporary = "", const gamestart& start = {})
        : escmask(escmasked), session(std::move(recording))
    {
        lastline = platform::milliseconds();
        if (!session) return;
        platform::renameonabruptend(temporary, path);
        // The settings screen's choices of speed later on are lines of their own.
        session->add(headerline(start));
        session->writeout();
    }
    ~live() override
    {
        if (session) platform::renameonabruptend("", "");
    }

    bool menukey(int scancode) override
    {
        bool down = livekey(scancode);
        if (scancode == KEY_ESC && escmask) {
            escmask = down;
            return false;
        }
        if (down) decision(menuline(scancode));
        return down;
    }
    bool speedkey(int digit) override
    {
        bool down = livekey(KEY_1 + digit - 1);
        if (down) decision(speedline(digit));
        return down;
    }
    void waitforenter(const std::string& screen) override
    {
        while (!livekey(KEY_ENTER)) {}
        decision(enterline(screen));
    }
    void beginframe() override
    {
        closeframe();
        inframe = true;
        framekeys.clear();
        lastline = platform::milliseconds();
    }
    bool framekey(int scancode) override
    {
        bool down = livekey(scancode);
        if (down) framekeys.push_back(scancode);
        return down;
    }
    bool promptkey(int scancode) override
    {
        bool down = livekey(scancode);
        if (scancode == KEY_Y)
            prompty = down;
        else if (prompty || down)
            decision(pauseline(prompty, down));
        return down;
    }
    bool screenkey(int scancode) override { return livekey(scancode); }
    std::vector<bool> screenkeys(const std::vector<int>& scancodes) override
    {
        std::vector<bool> held = platform::keysdown(scancodes);
        keepchoices();
        return held;
    }
    void stageended(int stage, const char* how, int frames) override
    {
        closeframe();
        add(endline(stage, how, frames));
        // A stage's end is where a recording is safe on disk.
        if (session) session->writeout();
        if (run) run->writeout();
    }
    void campaignended(const std::string& result) override
    {
        closeframe();
        add(overline(result));
        if (run) run->finish();
        run.reset();
    }
    void recordstage(const std::string& path, const std::string& hash) override
    {
        if (session) session->add(stageline(filenameof(path), hash));
    }
    bool beginrun(const std::string& path, const gamestart& start, std::string& problem) override
    {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0) {
            problem = "the run " + path + " could not be written: " + std::strerror(errno);
            return false;
        }
        run = std::make_unique<linefile>(path, path, out);
        // The campaign began with the Enter just read in the menu.
        run->add(headerline(start));
        run->add(timed(menuline(KEY_ENTER), 0));
        if (run->writeout()) return true;
        // A run that holds nothing is not kept (a full disk at its first line).
        run.reset();
        std::string ignored;
        removefile(path, ignored);
        problem = "the run " + path + " could not be written";
        return false;
    }
    void maskesc() override { escmask = true; }
    bool recording() const { return session != nullptr; }
    void finish() override
    {
        closeframe();
        if (run) run->finish();  // a campaign cut short: its run as far as it went
        run.reset();
        if (!session) return;
        platform::renameonabruptend("", "");
        session->finish();
        session.reset();
    }

private:
    bool escmask;
    std::unique_ptr<linefile> session, run;
    bool inframe = false;
    std::vector<int> framekeys;
    long long lastline = 0;
    bool prompty = false;

    void add(const std::string& line)
    {
        if (session) session->add(line);
        if (run) run->add(line);
    }
    void closeframe()
    {
        if (!inframe) return;
        add(frameline(framekeys));
        inframe = false;
    }
    // A decision, with the time since the line before.
    void decision(const std::string& line)
    {
        closeframe();
        long long now = platform::milliseconds();
        add(timed(line, now - lastline));
        lastline = now;
    }
};

// A recording played back. Each read takes the line the game should meet
// there; a line of another kind, or an end that did not happen, is a
// recording that does not fit the game.
class player : public source {
public:
    player(const recording& r, const std::string& name, playback how) : lines(r.lines), name(name), how(how)
    {
        taken = platform::milliseconds();
        lastplayed = playedrecording{r.rules, r.game, r.start, 0, {}, {}};
        if (const recordline* l = peek(); l && l->words[0] == "stage") {
            stagefile = stagename(*l);
            stagehash = services::stagehash(*l);
            take(false);
        }
        // A recording of one stage starts at its intro, not at the menu.
        if (const recordline* l = peek(); l && l->words[0] == "enter" && l->words[1].rfind("intro", 0) == 0)
            first = l->words[1].back() - '0';
        lastplayed.onestage = first;
    }

    bool menukey(int scancode) override
    {
        where = "at the menu";
        pollesc();
        const recordline& l = expect("menu", "the main menu is up");
        if (l.text != menuline(scancode) || !due(l)) return false;
        // In the window, a recording's own Esc at the menu is its end: the player plays on.
        if (scancode == KEY_ESC && how == playback::window) {
            take();
            if (peek()) bad(peek()->number, "more after the end of the game");
            golive(false);
            throw replayended{};
        }
        take();
        return true;
    }
    bool speedkey(int digit) override
    {
        pollesc();
        const recordline& l = expect("speed", "the settings screen waits for a digit");
        if (l.text != speedline(digit) || !due(l)) return false;
        take();
        return true;
    }
    void waitforenter(const std::string& screen) override
    {
        where = "at " + screen;
        for (;;) {
            pollesc();
            const std::string state = "the game waits for Enter at " + screen;
            const recordline& l = expect("enter", state);
            if (l.text != enterline(screen)) misfit(l, state);
            if (due(l)) {
                take();
                return;
            }
        }
    }
    void beginframe() override
    {
        where = "in the middle of a stage";
        frame = &expect("frame", "a stage frame begins");
        take();
    }
    bool framekey(int scancode) override
    {
        pollesc();
        return frame && holds(*frame, scancode);
    }
    bool promptkey(int scancode) override
    {
        pollesc();
        const recordline& l = expect("pause", "the pause prompt is up");
        if (scancode == KEY_Y) {
            promptnow = due(l);
            return promptnow && holds(l, KEY_Y);
        }
        bool down = promptnow && holds(l, KEY_N);
        if (promptnow) take();
        return down;
    }
    void stageended(int stage, const char* how, int frames) override
    {
        const std::string said = endline(stage, how, frames);
        const std::string happened =
            "stage " + std::to_string(stage) + " ended in " + how + " after " + std::to_string(frames) + " frames";
        const recordline* l = peek();
        if (!l && this->how == playback::script) return;
        if (!l) ranout();
        if (l->words[0] != "end") {
            if (this->how == playback::script) return;
            bad(l->number, "'" + shown(l->text) + "' after " + happened + "; the recording does not fit the game");
        }
        if (l->text != said) bad(l->number, "the recording says '" + shown(l->text) + "', but " + happened);
        take(false);
        where = "after stage " + std::to_string(stage);
        lastplayed.attempts.push_back({stage, how, frames});
    }
    void campaignended(const std::string& result) override
    {
        const recordline* l = peek();
        if (how == playback::script && (!l || l->words[0] != "over")) return;
        if (!l) ranout();
        if (l->text != overline(result))
            bad(l->number, "the recording says '" + shown(l->text) + "', but the campaign ended: " + result);
        take(false);
        lastplayed.results.emplace_back(result, lastplayed.attempts.size());
    }
    void finish() override
    {
        if (how == playback::window) return;
        // Live again whatever is found, as after every other end.
        if (const recordline* left = peek()) {
            const recordline copy = *left;
            golive(false);
            bad(copy.number, "'" + shown(copy.text) + "' is more after the end of the game");
        }
    }
    std::string recordedstage(std::string& hash) const override
    {
        hash = stagehash;
        return stagefile;
    }
    int onestage() const override { return first; }
    bool playing() const override { return true; }
    std::string takenote() override
    {
        if (next >= lines.size() || !lines[next].note()) return "";
        return lines[next++].text;
    }
    bool left() override { return peek() != nullptr; }

private:
    std::vector<recordline> lines;
    std::string name;
    playback how;
    std::size_t next = 0;
    long long taken = 0;                // when the last timed line was taken
    const recordline* frame = nullptr;  // the frame line of the frame being played
    bool promptnow = false;             // this poll of the prompt takes its line
    std::string where = "the menu";
    std::string stagefile, stagehash;  // the stage file the recording names, if any
    int first = 0;                     // the stage a recording of one stage plays, 0 for a campaign
    const recordline* last = nullptr;  // the line taken last, notes aside

    [[noreturn]] void bad(int number, const std::string& what) { throw badrecording{name, number, what}; }

    // The next line that is not a note.
    const recordline* peek()
    {
        for (std::size_t i = next; i < lines.size(); ++i)
            if (!lines[i].note()) return &lines[i];
        return nullptr;
    }
    // Takes the line peek() gives, and the notes before it. The end and over
    // lines say what happened; they are not timed, as the player's decisions
    // and the frames are, so they leave the pace alone.
    void take(bool timedline = true)
    {
        while (lines[next].note()) ++next;
        last = &lines[next++];
        if (timedline) taken = platform::milliseconds();
    }
    // In the window a recording keeps its own pace; played through, it goes at once.
    bool due(const recordline& l) { return how != playback::window || platform::milliseconds() - taken >= l.after; }

    [[noreturn]] void misfit(const recordline& l, const std::string& state)
    {
        bad(l.number, "'" + shown(l.text) + "' where " + state + "; the recording does not fit the game");
    }
    [[noreturn]] void ranout()
    {
        if (how == playback::window) {
            golive(false);
            throw replayended{};
        }
        if (how == playback::verify && !complete()) {
            const int number = last ? last->number : 1;
            if (!last) bad(number, "it holds nothing after its first line");
            if (where == "at the menu") bad(number, "it ends at the menu before any game there has ended");
            bad(number, "it ends " + where + ", before the game's end: it is cut short");
        }
        throw recordingranout{};
    }
    // Whether a recording played through has said all it had to: it stops at
    // the menu after a campaign's end, or a recording of one stage stops
    // right after the end of an attempt.
    bool complete() const
    {
        if (where == "at the menu" && !lastplayed.results.empty()) return true;
        return first != 0 && last && last->words[0] == "end";
    }
    // The next line, which must be of `kind`; `state` says where the game is.
    const recordline& expect(const char* kind, const std::string& state)
    {
        const recordline* l = peek();
        if (!l) ranout();
        if (l->words[0] != kind) misfit(*l, state);
        return *l;
    }
    // Every read of a replay in the window polls the live Esc (one poll, as
    // the read it stands for would make), which ends the replay at once.
    void pollesc()
    {
        if (how != playback::window || !platform::keydown(KEY_ESC)) return;
        golive(true);
        throw replayended{};
    }
    void golive(bool escmasked);
};

// Practice: every read goes to the source it stands for (the player's own
// keys with nothing recorded, or a script), and each attempt is written down
// on its own as a recording of one stage.
class practice : public source {
public:
    practice(std::unique_ptr<source> reads, const std::string& stage, const std::string& hash)
        : reads(std::move(reads)), stage(stage), hash(hash)
    {}
    bool menukey(int scancode) override { return reads->menukey(scancode); }
    bool speedkey(int digit) override { return reads->speedkey(digit); }
    void waitforenter(const std::string& screen) override
    {
        reads->waitforenter(screen);
        lines.push_back(timed(enterline(screen), platform::milliseconds() - attemptstart));
    }
    void beginframe() override
    {
        closeframe();
        reads->beginframe();
        inframe = true;
        framekeys.clear();
    }
    bool framekey(int scancode) override
    {
        bool down = reads->framekey(scancode);
        if (down) framekeys.push_back(scancode);
        return down;
    }
    bool promptkey(int scancode) override
    {
        bool down = reads->promptkey(scancode);
        if (scancode == KEY_Y)
            prompty = down;
        else if (prompty || down) {
            closeframe();
            lines.push_back(timed(pauseline(prompty, down), 0));
        }
        return down;
    }
    bool screenkey(int scancode) override { return reads->screenkey(scancode); }
    std::vector<bool> screenkeys(const std::vector<int>& scancodes) override { return reads->screenkeys(scancodes); }
    void stageended(int number, const char* how, int frames) override
    {
        closeframe();
        lines.push_back(endline(number, how, frames));
        reads->stageended(number, how, frames);
    }
    bool playing() const override { return reads->playing(); }
    bool left() override { return reads->left(); }
    std::string takenote() override { return reads->takenote(); }

    void newattempt(bool quick, const char* screen)
    {
        lines.clear();
        inframe = false;
        attemptstart = platform::milliseconds();
        if (quick) lines.push_back(timed(enterline(screen), 0));
    }
    std::string text(int speed)
    {
        closeframe();
        std::string out = headerline(gamestart{speed}) + "\n";
        if (!stage.empty()) out += stageline(filenameof(stage), hash) + "\n";
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
    // The source the reads came from before practice.
    std::unique_ptr<source> reads;

private:
    std::string stage, hash;
    std::vector<std::string> lines;
    std::vector<int> framekeys;
    bool inframe = false, prompty = false;
    long long attemptstart = 0;

    void closeframe()
    {
        if (!inframe) return;
        lines.push_back(frameline(framekeys));
        inframe = false;
    }
};

struct journalstate {
    std::unique_ptr<source> current = std::make_unique<live>();
    // A source that handed over while one of its reads ran; kept until the next change.
    std::unique_ptr<source> retired;
    // The player's own source, put aside while a run is watched.
    std::unique_ptr<source> stashed;
};

journalstate journal;

void use(std::unique_ptr<source> next)
{
    journal.retired = std::move(journal.current);
    journal.current = std::move(next);
}

void player::golive(bool escmasked)
{
    std::unique_ptr<source> next = journal.stashed ? std::move(journal.stashed) : std::make_unique<live>();
    if (escmasked) next->maskesc();
    use(std::move(next));
}

// The text of a recording file; throws badrecording when it cannot be read.
std::string recordingfile(const std::string& path)
{
    auto bad = [&path](const std::string& what) { throw badrecording{path, 0, what}; };
    std::string text, problem;
    if (!readbytes(path, largestrecording, text, problem)) {
        if (problem == "missing") bad("there is no such file");
        if (problem == "not a file") bad("it is not a file (a FIFO, a device or a folder)");
        if (problem == "too large") bad("it is too large to be a recording");
        bad("it cannot be read (or it is empty)");
    }
    if (text.empty()) bad("it cannot be read (or it is empty)");
    return text;
}

}  // namespace

// ---------------------------------------------------------------- the reads

bool menukey(int scancode) { return journal.current->menukey(scancode); }
bool speedkey(int digit) { return journal.current->speedkey(digit); }
void waitforenter(const char* screen) { journal.current->waitforenter(screen); }
void beginframe() { journal.current->beginframe(); }
bool framekey(int scancode) { return journal.current->framekey(scancode); }
bool promptkey(int scancode) { return journal.current->promptkey(scancode); }
bool screenkey(int scancode) { return journal.current->screenkey(scancode); }
std::vector<bool> screenkeys(const std::vector<int>& scancodes) { return journal.current->screenkeys(scancodes); }
void stageended(int stage, const char* how, int frames) { journal.current->stageended(stage, how, frames); }
void campaignended(const std::string& result) { journal.current->campaignended(result); }

// ---------------------------------------------------------------- set-up

bool startrecording(const std::string& path, bool overwrite, std::string& problem, const gamestart& start)
{
    std::error_code error;
    if (!overwrite && std::filesystem::exists(path, error)) {
        problem = path + " exists already; give --force to overwrite it";
        return false;
    }
    std::string temporary = path + ".part";
    // Made new: a file or a link left at that name goes first, and is never written through.
    std::string ignored;
    removefile(temporary, ignored);
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        problem = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    resetjournal();
    use(std::make_unique<live>(false, std::make_unique<linefile>(path, temporary, out), path, temporary, start));
    return true;
}

gamestart startplaying(const std::string& text, const std::string& name, playback how)
{
    resetjournal();
    lastplayed = {};
    recording r = readrecording(text, name);
    use(std::make_unique<player>(r, name, how));
    return r.start;
}

gamestart startreplay(const std::string& path, playback how)
{
    resetjournal();
    return startplaying(recordingfile(path), path, how);
}

gamestart watchrun(const std::string& path)
{
    recording r = readrecording(recordingfile(path), path);
    journal.stashed = std::move(journal.current);
    journal.current = std::make_unique<player>(r, path, playback::window);
    return r.start;
}

void stopwatching()
{
    if (!journal.current->playing()) return;
    use(journal.stashed ? std::move(journal.stashed) : std::make_unique<live>());
}

bool beginrun(const std::string& path, const gamestart& start, std::string& problem)
{
    problem.clear();
    return journal.current->beginrun(path, start, problem);
}

void recordstage(const std::string& path, const std::string& hash) { journal.current->recordstage(path, hash); }

std::string recordedstage(std::string& hash) { return journal.current->recordedstage(hash); }

int recordedonestage() { return journal.current->onestage(); }

const playedrecording& playedback() { return lastplayed; }

void beginpractice(const std::string& stage, const std::string& hash)
{
    // The player's own source goes aside whole (its recording and run
    // untouched); a script goes on feeding the reads.
    std::unique_ptr<source> reads;
    if (journal.current->playing())
        reads = std::move(journal.current);
    else {
        journal.stashed = std::move(journal.current);
        reads = std::make_unique<live>();
    }
    journal.current = std::make_unique<practice>(std::move(reads), stage, hash);
}

void newattempt(bool quick, const char* screen)
{
    if (auto* p = dynamic_cast<practice*>(journal.current.get())) p->newattempt(quick, screen);
}

std::string attempttext(int speed)
{
    auto* p = dynamic_cast<practice*>(journal.current.get());
    return p ? p->text(speed) : "";
}

void endpractice()
{
    auto* p = dynamic_cast<practice*>(journal.current.get());
    if (!p) return;
    std::unique_ptr<source> back = journal.stashed ? std::move(journal.stashed) : std::move(p->reads);
    use(std::move(back));
}

bool practicekey(int scancode) { return livekey(scancode); }

bool replaying() { return journal.current->playing(); }

bool recordingsession()
{
    const auto* player = dynamic_cast<const live*>(journal.current.get());
    return player && player->recording();
}

bool recordingleft() { return journal.current->left(); }

std::string takenote() { return journal.current->takenote(); }

void finishjournal()
{
    std::unique_ptr<source> ending = std::move(journal.current);
    std::unique_ptr<source> stashed = std::move(journal.stashed);
    journal.current = std::make_unique<live>();
    // The player's own recording, put aside while a run was watched, is put in place too.
    if (stashed) stashed->finish();
    ending->finish();
}

void resetjournal()
{
    journal.retired.reset();
    journal.stashed.reset();
    journal.current = std::make_unique<live>();
}

}  // namespace services
