/*
 * Talks to the board: lists its stages, shows one stage's runs, fetches a stage and a ghost for
 * practice, shares a stage and sends recordings of runs. The screens do not stand still for an
 * answer: a call is begun, held by its ticket, and asked after once a pass while the keys go on
 * working. An errand moves from stage file to recording to check to practice, nextstep beginning a
 * step and tend ending it. Runs sent have an outbox of their own, which outlives the screens and
 * is emptied as boardnews is called.
 */
#include "shell/online.h"

#include "platform/platform.h"
#include "services/bests.h"
#include "services/boardanswers.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/online.h"
#include "services/parfiles.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/settings.h"
#include "services/stagefiles.h"
#include "shell/highscores.h"
#include "shell/keys.h"
#include "shell/practice.h"
#include "stages/routepars.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace evneb {

namespace {

// The last of the 26 rows stands at 96 + 25 * 12 = 396, clear of the status at 420.
constexpr int firstrow = 96, rowheight = 12, rowsshown = 26;
// How long the board's word on a run sent shows, in ms.
constexpr long long newsms = 4000;

int grey() { return makecol(150, 150, 150); }
int chosenrow() { return makecol(0, 0, 120); }

// Changes a to z alone; other bytes, those of accented letters in UTF-8 among them, pass as they
// are.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The "~" counts towards the length: 30 characters cut to 24 keep their first 23 and the mark. The
// length must be at least 1, as 1 is taken from an unsigned number.
std::string cut(const std::string& text, std::size_t longest)
{
    return text.size() <= longest ? text : text.substr(0, longest - 1) + "~";
}

// 78 characters of 8 pixels make 624, the widest that a centred line gets.
void centred(BITMAP* screen, const std::string& text, int y, int colour)
{
    textout_centre_ex(screen, font, cut(text, 78).c_str(), platform::gamewidth / 2, y, colour, -1);
}

// The first four characters of the fingerprint help to tell apart players who share a name, or
// whose names are hidden.
std::string playershown(const services::boardplayer& p)
{
    return (p.name.empty() ? std::string("(HIDDEN)") : p.name) + " " + p.fingerprint.substr(0, 4);
}

// ---------------------------------------------------------------- no board

void drawnoboard(const std::string& why)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    centred(screen, "ONLINE", 40, platform::white());
    centred(screen, why, 100, platform::white());
    // Without a path for the settings the screen still explains itself, with general words in the
    // path's place.
    const std::string file = services::settingspath().empty() ? "the settings file" : services::settingspath();
    textout_ex(screen, font, "To play online, name a board in the settings file", 80, 150, grey(), -1);
    textout_ex(screen, font, cut(file, 60).c_str(), 80, 166, platform::white(), -1);
    textout_ex(screen, font, "[online]", 100, 196, platform::white(), -1);
    textout_ex(screen, font, "board = https://board.example.org", 100, 208, platform::white(), -1);
    textout_ex(screen, font, "submit = ask        # or yes, or no: your runs", 100, 220, platform::white(), -1);
    textout_ex(screen, font, "and start the game again. F7 then lists the board's stages.", 80, 250, grey(), -1);
    textout_ex(screen, font, "Without a board the game plays as ever, and sends nothing.", 80, 266, grey(), -1);
    centred(screen, "ESC back", 440, platform::white());
}

void noboard(const std::string& why)
{
    // Esc is the one key watched, so whatever look() gives ends the screen and needs no test.
    presses watch({KEY_ESC});
    for (;;) {
        drawnoboard(why);
        platform::rest(10);
        for (int k : watch.look()) {
            platform::play(platform::effect::leave);
            waitforrelease(k);
            return;
        }
    }
}

// ---------------------------------------------------------------- the lists

const char* const ordernames[3] = {"NEW", "MOST PLAYED", "BY PAR"};

// The order is an index into both ordernames and services::stageorders, so the two must keep the
// same sequence. chosen and top are indices into stages and can be out of range once a new list
// comes; the loop in online() clamps them before it draws.
struct liststate {
    int order = 0;
    std::vector<services::boardstage> stages;
    int chosen = 0, top = 0;
    std::string status;
};

void drawlist(const liststate& l, const std::string& board)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    centred(screen, "ONLINE", 20, platform::white());
    centred(screen, board, 34, grey());
    // Centres the three names: 3 + 11 + 6 letters and two gaps of 4 make 28 characters, 224
    // pixels, so the first begins half of that left of 320, at 208.
    int x = 320 - 4 * (3 + 11 + 6 + 2 * 4);
    for (int i = 0; i < 3; ++i) {
        const std::string name = ordernames[i];
        if (i == l.order) rectfill(screen, x - 4, 54, x + 8 * static_cast<int>(name.size()) + 3, 65, chosenrow());
        textout_ex(screen, font, name.c_str(), x, 56, i == l.order ? platform::white() : grey(), -1);
        // The gap of 32 is the 4 characters counted above: after NEW at 208 the next name begins
        // at 208 + 24 + 32 = 264.
        x += 8 * static_cast<int>(name.size()) + 32;
    }
    textout_ex(screen, font, "TITLE", 20, 80, grey(), -1);
    textout_ex(screen, font, "AUTHOR", 220, 80, grey(), -1);
    textout_right_ex(screen, font, "PAR", 400, 80, grey(), -1);
    textout_right_ex(screen, font, "CLEARS", 460, 80, grey(), -1);
    textout_ex(screen, font, "BEST", 476, 80, grey(), -1);
    if (l.stages.empty()) centred(screen, "NO STAGES TO SHOW YET", firstrow, platform::white());
    for (int i = l.top; i < static_cast<int>(l.stages.size()) && i < l.top + rowsshown; ++i) {
        const services::boardstage& s = l.stages[static_cast<std::size_t>(i)];
        const int y = firstrow + (i - l.top) * rowheight;
        if (i == l.chosen) rectfill(screen, 14, y - 2, 626, y + 9, chosenrow());
        textout_ex(screen, font, cut(s.title, 24).c_str(), 20, y, platform::white(), -1);
        // A campaign stage is tested first, so it reads THE GAME whether or not it also carries an
        // author.
        const std::string author = s.campaign ? "THE GAME" : s.hasauthor ? playershown(s.author) : "-";
        textout_ex(screen, font, author.c_str(), 220, y, platform::white(), -1);
        textout_right_ex(screen, font, s.proven ? std::to_string(s.par).c_str() : "-", 400, y, platform::white(), -1);
        textout_right_ex(screen, font, std::to_string(s.clears).c_str(), 460, y, platform::white(), -1);
        const std::string best =
            s.hasbest ? std::to_string(s.best.frames) + " " + (s.best.player.name.empty() ? "?" : s.best.player.name)
                      : "-";
        textout_ex(screen, font, best.c_str(), 476, y, platform::white(), -1);
    }
    centred(screen, l.status, 420, platform::white());
    centred(screen, "UP, DOWN choose - LEFT, RIGHT order - ENTER download and practise", 440, platform::white());
    centred(screen, "G race the best run's ghost - B the stage's board - ESC back", 456, grey());
}

// Draws the runs in the order they came. The rank shown is the run's own and not its row, so rows
// and ranks need not agree.
void drawboard(const services::boardstage& s, const std::vector<services::boardrun>& runs, int chosen, int top,
               const std::string& status)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    centred(screen, "THE BOARD OF " + upper(s.title), 20, platform::white());
    centred(screen, s.proven ? "PAR " + std::to_string(s.par) + " FRAMES" : "NOT PROVEN", 34, grey());
    textout_right_ex(screen, font, "RANK", 80, 80, grey(), -1);
    textout_ex(screen, font, "PLAYER", 110, 80, grey(), -1);
    textout_right_ex(screen, font, "FRAMES", 420, 80, grey(), -1);
    textout_right_ex(screen, font, "DEATHS", 500, 80, grey(), -1);
    if (runs.empty()) centred(screen, "NO RUN HAS WON IT YET", firstrow, platform::white());
    for (int i = top; i < static_cast<int>(runs.size()) && i < top + rowsshown; ++i) {
        const services::boardrun& r = runs[static_cast<std::size_t>(i)];
        const int y = firstrow + (i - top) * rowheight;
        if (i == chosen) rectfill(screen, 14, y - 2, 626, y + 9, chosenrow());
        textout_right_ex(screen, font, std::to_string(r.rank).c_str(), 80, y, platform::white(), -1);
        textout_ex(screen, font, playershown(r.player).c_str(), 110, y, platform::white(), -1);
        textout_right_ex(screen, font, std::to_string(r.frames).c_str(), 420, y, platform::white(), -1);
        textout_right_ex(screen, font, std::to_string(r.deaths).c_str(), 500, y, platform::white(), -1);
        if (r.atpar) textout_ex(screen, font, "AT PAR", 520, y, makecol(0, 200, 0), -1);
    }
    centred(screen, status, 420, platform::white());
    centred(screen, "UP, DOWN choose - ENTER or G race the run's ghost - ESC back", 440, platform::white());
}

// ---------------------------------------------------------------- getting a stage and a ghost

// The practice of a stage of the board: a campaign stage is the game's own;
// another is the player's own file of those bytes.
bool practiceof(const services::boardstage& s, const std::string& path, practicestage& into)
{
    // A campaign number of 0 means a stage that is not the game's own. Campaign stage 3 is chosen
    // by the text "3", another by the path of its file. The reason for a refusal is dropped here;
    // the caller has its own words for it.
    std::string problem;
    return practicechoice(s.campaign ? std::to_string(s.campaign) : path, into, problem);
}

// What the screen is doing for the player, one thing at a time.
struct errand {
    // What is being waited for: stagefile and recording wait on call, verifying waits on verdict,
    // and none waits on nothing.
    enum class step { none, stagefile, recording, verifying } now = step::none;
    services::boardstage stage;
    bool race = false;
    services::boardrun run;
    std::string stagepath;  // the stage file, once there
    std::string recording;  // the ghost's recording, once there
    std::future<services::verdict> verdict;
    boardcall call;
};

std::string said(const std::string& what) { return upper(what); }

// The next step of an errand begun with Enter or G, or its end: `ready`
// says when practice may start (with a ghost to race when it has one).
void nextstep(errand& e, std::string& status, bool& ready)
{
    // Starts the first thing the errand still lacks, judging by the fields already filled. For a
    // stage not yet on disk and a ghost it runs three times: from begin for the file, then from
    // tend for the recording and for the check.
    ready = false;
    if (e.now == errand::step::none && !e.stage.campaign && e.stagepath.empty()) {
        // A file of the player's with the same hash saves the download.
        e.stagepath = services::ownstagewithhash(e.stage.sha256);
        if (e.stagepath.empty()) {
            e.now = errand::step::stagefile;
            e.call.start(services::stagefilerequest(e.stage.sha256));
            status = "DOWNLOADING " + upper(e.stage.title) + "...";
            return;
        }
    }
    // Without a ghost the stage alone is enough, so practice may start at once.
    if (!e.race) {
        e.now = errand::step::none;
        ready = true;
        return;
    }
    if (e.recording.empty()) {
        e.now = errand::step::recording;
        e.call.start(services::recordingrequest(e.run.recording));
        status = "DOWNLOADING THE GHOST OF " + (e.run.player.name.empty() ? "A PLAYER" : e.run.player.name) + "...";
        return;
    }
    e.now = errand::step::verifying;
    // On a thread let go at once: an errand dropped while its check runs
    // never makes the screen wait for the verifier to end.
    std::promise<services::verdict> promised;
    // A future got from a promise does not wait when it is destroyed or replaced, as one from
    // std::async would; that is what lets an errand be dropped in the middle of a check.
    e.verdict = promised.get_future();
    // The thread takes its own copies of both paths and owns the promise, so it touches nothing of
    // the errand, which may be gone or begun anew by then. A campaign stage is passed as an empty
    // path. The lambda is mutable because set_value changes the promise.
    std::thread([promised = std::move(promised), recording = e.recording,
                 stage = e.stage.campaign ? std::string() : e.stagepath]() mutable {
        promised.set_value(services::verifyrecording(recording, stage));
    }).detach();
    status = "CHECKING THE GHOST'S RUN...";
}

// A ghost's recording as it came: kept once it is a recording of this stage.
bool keepghost(errand& e, const std::string& bytes, std::string& problem)
{
    try {
        const services::recording r = services::readrecording(bytes, "the ghost's run");
        std::string hash;
        bool ofstage = false;
        // Gathers two facts from the lines: the hash of the stage file the run was made on, which
        // stays empty without a "stage" line, and whether some "enter" line names a place
        // beginning with "intro". The rfind from position 0 is a test of the beginning.
        for (const services::recordline& l : r.lines) {
            if (l.words[0] == "stage") hash = services::stagehash(l);
            if (l.words[0] == "enter" && l.words.size() > 1 && l.words[1].rfind("intro", 0) == 0) ofstage = true;
        }
        // A run of a campaign stage must name no stage file, while any other must name the very
        // bytes of this stage. A recording without a "stage" line is thus refused for a stage made
        // by a player.
        if (e.stage.campaign ? !hash.empty() : hash != e.stage.sha256) {
            problem = "THE GHOST'S RUN IS OF ANOTHER STAGE: NOT SHOWN";
            return false;
        }
        if (!ofstage) {
            problem = "THE GHOST'S RUN IS NOT A RUN OF ONE STAGE: NOT SHOWN";
            return false;
        }
    } catch (const services::badrecording& bad) {
        problem = "THE GHOST'S RUN CANNOT BE READ: NOT SHOWN";
        return false;
    }
    const std::string path = services::ghostpath(e.run.run);
    if (path.empty() || !services::writewhole(path, bytes, problem)) {
        problem = "THE GHOST'S RUN CANNOT BE KEPT: " + upper(problem);
        return false;
    }
    // Set last, once the file is written: tend takes a recording that is not empty as the sign
    // that this step went well.
    e.recording = path;
    return true;
}

// Looks after the errand at a pass; true when practice may start.
bool tend(errand& e, std::string& status)
{
    platform::answer a;
    bool ready = false;
    // The call is asked after in the two steps that wait on it. Its answer is handed over once, so
    // it must be dealt with in full on this pass.
    if ((e.now == errand::step::stagefile || e.now == errand::step::recording) && e.call.arrived(a)) {
        std::string problem;
        if (!a.reached) {
            status = "NOT DOWNLOADED: " + said(a.problem);
        } else if (a.status != 200) {
            status = "NOT DOWNLOADED: THE BOARD ANSWERED " + std::to_string(a.status);
        } else if (e.now == errand::step::stagefile) {
            // The hash goes along with the bytes that came; an empty path back means the file was
            // not kept, and problem says why.
            e.stagepath = services::keepdownloadedstage(e.stage.sha256, a.body, e.stage.title, problem);
            if (e.stagepath.empty()) status = "NOT KEPT: " + said(problem);
        } else if (!keepghost(e, a.body, problem)) {
            status = problem;
        }
        // Success is read from the field the step had to fill, so every failure above ends the
        // errand with its status left on the screen.
        const bool ok = e.now == errand::step::stagefile ? !e.stagepath.empty() : !e.recording.empty();
        // Must come before nextstep, which looks for a stage file only when no step is under way.
        e.now = errand::step::none;
        if (ok) nextstep(e, status, ready);
        return ready;
    }
    // A wait of zero seconds only asks whether the verdict is there, so the screen keeps drawing
    // during the check.
    if (e.now == errand::step::verifying && e.verdict.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // get() may be called once on a future; the step goes back to none straight after, so no
        // later pass comes here again for this verdict.
        const services::verdict v = e.verdict.get();
        e.now = errand::step::none;
        // Being verified is not enough: the run must also have won, or there would be no winning
        // ghost to race.
        if (v.verified && (v.outcome == "completion" || v.outcome == "won")) return true;
        status = "THE GHOST'S RUN DOES NOT VERIFY HERE: NOT SHOWN";
        platform::warn("the ghost's run " + e.recording +
                       " does not verify: " + (v.reason.empty() ? "it does not win its stage" : v.reason));
        // A recording left here would count as a ghost in hand, so the errand gives it up.
        e.recording.clear();
    }
    return false;
}

// Practises the errand's stage, racing its ghost when it has one.
void practiseerrand(errand& e, std::string& status)
{
    practicestage which;
    if (!practiceof(e.stage, e.stagepath, which)) {
        status = "THE STAGE CANNOT BE PRACTISED";
        return;
    }
    // Stays empty when no ghost was asked for or its file cannot be read back; practice then goes
    // on without one.
    std::optional<raceghost> race;
    if (e.race && !e.recording.empty()) {
        std::string text, problem;
        if (services::readbytes(e.recording, services::largestsharedrun, text, problem))
            race = raceghost{"GHOST: " + (e.run.player.name.empty() ? std::string("?") : e.run.player.name) + " " +
                                 std::to_string(e.run.frames) + " FRAMES",
                             text};
    }
    platform::play(platform::effect::choose);
    try {
        // The ghost is passed by pointer to the local above, which lives until practise returns.
        practise(which, race ? &*race : nullptr);
    } catch (const services::badstagefile& bad) {
        platform::warn("the stage file " + bad.file + " cannot be practised: " + bad.what);
    }
    platform::playmusic(platform::music::menu);
    // Takes away the last word on the download or the check, which practice has made stale.
    status.clear();
}

// Drops whatever the errand was doing: its call is stopped, and a check still running ends with
// nobody reading its verdict. With the stage at hand and no ghost wanted, practice runs inside
// this call, so the caller must make a new watch on its keys afterwards.
void begin(errand& e, const services::boardstage& s, bool race, const services::boardrun* run, std::string& status)
{
    e.call.stop();
    // The stage and the run are copied, so the errand goes on unharmed when an answer replaces the
    // list they were chosen from.
    e.stage = s;
    e.race = race;
    e.run = run ? *run : services::boardrun{};
    e.stagepath.clear();
    e.recording.clear();
    e.now = errand::step::none;
    bool ready = false;
    nextstep(e, status, ready);
    if (ready) practiseerrand(e, status);
}

// The board of one stage, until Esc.
void stageboard(const services::boardstage& s)
{
    std::vector<services::boardrun> runs;
    int chosen = 0, top = 0;
    std::string status = "ASKING THE BOARD...";
    boardcall list;
    // Asked once, on the way in: the runs shown are those of that moment until the screen is
    // opened again.
    list.start(services::stageboardrequest(s.sha256));
    // An errand of this screen's own, apart from the one that online() keeps for the list of
    // stages.
    errand e;
    const std::vector<int> keys = {KEY_UP, KEY_DOWN, KEY_ENTER, KEY_G, KEY_ESC};
    presses watch(keys);
    for (;;) {
        platform::answer a;
        if (list.arrived(a)) {
            std::string problem;
            if (!a.reached)
                status = "OFFLINE: " + said(a.problem);
            else if (a.status != 200 || !services::readstageboard(a.body, runs, problem))
                status = "THE BOARD'S ANSWER CANNOT BE READ";
            else
                status.clear();
        }
        // Tended before the drawing, so that a change of status shows on this same pass.
        if (tend(e, status)) {
            practiseerrand(e, status);
            // Practice has had the keys in the meantime, so they are watched afresh.
            watch = presses(keys);
        }
        const int count = static_cast<int>(runs.size());
        // The runs come some passes after the screen opens. Until then count is 0, both indices
        // stay at 0 and the keys that need a run do nothing.
        chosen = std::clamp(chosen, 0, std::max(count - 1, 0));
        top = std::clamp(top, std::max(chosen - rowsshown + 1, 0), chosen);
        drawboard(s, runs, chosen, top, status);
        platform::rest(10);
        for (int k : watch.look()) {
            if (k == KEY_ESC) {
                platform::play(platform::effect::leave);
                waitforrelease(k);
                return;
            }
            if (k == KEY_UP && count) chosen = (chosen + count - 1) % count;
            if (k == KEY_DOWN && count) chosen = (chosen + 1) % count;
            if ((k == KEY_ENTER || k == KEY_G) && count) {
                waitforrelease(k);
                // A ghost is raced from here with Enter as well as with G, unlike in the list of
                // stages, where Enter practises alone.
                begin(e, s, true, &runs[static_cast<std::size_t>(chosen)], status);
                watch = presses(keys);
            }
        }
    }
}

// Said once in a run of the program: the board cannot be reached.
bool saidoffline = false;

}  // namespace

// ---------------------------------------------------------------- a call

void boardcall::start(const platform::request& r)
{
    // One call at a time: the answer to an earlier one is given up, so what arrives later belongs
    // to the latest request.
    stop();
    ticket = platform::send(r);
}

void boardcall::stop()
{
    // A ticket of 0 means that no call is out, which makes stopping twice harmless.
    if (ticket) platform::abandon(ticket);
    ticket = 0;
}

bool boardcall::arrived(platform::answer& into)
{
    // True once for a call: the ticket is cleared as the answer is handed over, and later passes
    // find nothing.
    if (!ticket || !platform::arrived(ticket, into)) return false;
    ticket = 0;
    return true;
}

// ---------------------------------------------------------------- the screen

void online()
{
    std::string problem;
    if (!services::boardallowed(problem)) {
        // An address that is not set and one that cannot be used get different words, and the
        // warning is for the second alone.
        noboard(services::boardaddress().empty() ? "NO BOARD IS SET." : "THE BOARD'S ADDRESS CANNOT BE USED:");
        if (!services::boardaddress().empty()) platform::warn("[online] board: " + problem);
        return;
    }
    const std::string board = services::boardaddress();
    liststate l;
    boardcall list;
    errand e;
    // Turns to an order: the list kept from an earlier answer shows at once, or an empty one when
    // none is kept, while a fresh one is asked for.
    auto show = [&](int order) {
        l.order = order;
        l.stages.clear();
        std::string why;
        const std::string kept = services::keptstagelist(services::stageorders[order]);
        if (!kept.empty()) services::readstagelist(kept, l.stages, why);
        l.status = "ASKING THE BOARD...";
        // Starting drops the call for the order shown before, so an answer that arrives is one for
        // l.order. Keeping the list under that order relies on this.
        list.start(services::stagesrequest(services::stageorders[order]));
    };
    show(0);
    const std::vector<int> keys = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_G, KEY_B, KEY_ESC};
    presses watch(keys);
    for (;;) {
        platform::answer a;
        if (list.arrived(a)) {
            std::vector<services::boardstage> fresh;
            std::string why;
            if (!a.reached) {
                // The stages already shown stay in place when the board is not reached, and the
                // status says so if there are any.
                l.status = "OFFLINE: " + said(a.problem) + (l.stages.empty() ? "" : " - THE LIST KEPT FROM BEFORE");
                // Warned of once: saidoffline stays set when this screen is left and opened again,
                // until resetonline clears it.
                if (!saidoffline) platform::warn("the board " + board + " cannot be used (" + a.problem + "); offline");
                saidoffline = true;
            } else if (a.status != 200 || !services::readstagelist(a.body, fresh, why)) {
                l.status = "THE BOARD'S ANSWER CANNOT BE READ" + std::string(l.stages.empty() ? "" : ": THE LIST KEPT");
                platform::warn("the board's list of stages cannot be read (" +
                               (a.status != 200 ? "status " + std::to_string(a.status) : why) + ")");
            } else {
                // The choice is remembered by the stage's hash and not by its row, since a fresh
                // list can have other rows. A stage that is gone leaves the row number as it was,
                // for the clamp to put in range.
                const std::string sha = l.stages.empty() ? "" : l.stages[static_cast<std::size_t>(l.chosen)].sha256;
                l.stages = fresh;
                l.status.clear();
                // The answer is kept as it came, and not until it has been read without fault, so
                // a bad one never takes the place of a good list.
                services::keepstagelist(services::stageorders[l.order], a.body);
                // The stage chosen stays chosen where it moved to.
                for (std::size_t i = 0; i < l.stages.size(); ++i)
                    if (l.stages[i].sha256 == sha) l.chosen = static_cast<int>(i);
            }
        }
        if (tend(e, l.status)) {
            practiseerrand(e, l.status);
            watch = presses(keys);
        }
        const int count = static_cast<int>(l.stages.size());
        l.chosen = std::clamp(l.chosen, 0, std::max(count - 1, 0));
        l.top = std::clamp(l.top, std::max(l.chosen - rowsshown + 1, 0), l.chosen);
        drawlist(l, board);
        platform::rest(10);
        for (int k : watch.look()) {
            if (k == KEY_ESC) {
                platform::play(platform::effect::leave);
                waitforrelease(k);
                return;
            }
            if (k == KEY_UP && count) l.chosen = (l.chosen + count - 1) % count;
            if (k == KEY_DOWN && count) l.chosen = (l.chosen + 1) % count;
            if (k == KEY_LEFT || k == KEY_RIGHT) {
                // Going left adds 2 and not -1, which keeps the remainder positive: from order 0,
                // left gives 2 and right gives 1, so the three go round.
                show((l.order + (k == KEY_LEFT ? 2 : 1)) % 3);
                // The list has just changed under the choice. An answer is dealt with before the
                // next clamp and looks up the chosen row, so the old number could point past the
                // end of a shorter list.
                l.chosen = 0;
            }
            if ((k != KEY_ENTER && k != KEY_G && k != KEY_B) || !count) continue;
            waitforrelease(k);
            const services::boardstage s = l.stages[static_cast<std::size_t>(l.chosen)];
            if (k == KEY_B) {
                platform::play(platform::effect::choose);
                stageboard(s);
            } else if (k == KEY_G && !s.hasbest) {
                l.status = "NO RUN HAS WON " + upper(s.title) + " YET: NO GHOST TO RACE";
            } else {
                // Enter passes no run and practises alone; G passes the best run, which was found
                // to exist just above.
                begin(e, s, k == KEY_G, k == KEY_G ? &s.best : nullptr, l.status);
            }
            watch = presses(keys);
        }
    }
}

// ---------------------------------------------------------------- sharing

bool sharestage(const std::string& path, platform::request& into, std::string& problem)
{
    // Refuses in a fixed order: the board, the file, the proof, the player's key. Each refusal
    // puts its words in problem and leaves the request untouched, so the caller may send it after
    // true alone. Nothing is sent from here.
    std::string why;
    if (!services::boardallowed(why)) {
        problem = services::boardaddress().empty() ? "NO BOARD IS SET: F7 SAYS HOW TO SET ONE"
                                                   : "THE BOARD'S ADDRESS CANNOT BE USED";
        return false;
    }
    std::string stage;
    if (!services::readbytes(path, services::largeststagefile, stage, why)) {
        problem = "IT CANNOT BE READ: " + upper(why);
        return false;
    }
    // Proven, or won in practice, as the stage plays now: its par and its
    // best are kept by what decides play (and by its bytes in earlier builds).
    const std::optional<services::stagepar> par = knownpar(path);
    // A par that says the stage cannot be won is known, yet it proves nothing in favour of
    // sharing.
    const bool proven = par && par->winnable;
    practicestage which;
    std::string run;
    const services::bests kept = services::loadbests();
    // The best is looked for under the stage's present key and its former ones too, so a win kept
    // under an older key still counts.
    const services::stagebest* best =
        practicechoice(path, which, why) ? kept.find(which.key, which.formerkeys) : nullptr;
    if (best && !best->run.empty())
        services::readbytes(services::runsfolder() + "/" + best->run, services::largestsharedrun, run, why);
    // Either proof will do: a par of 47 frames without a best goes with an empty run, and a win in
    // practice without a par goes with its recording.
    if (!proven && run.empty()) {
        problem = "PROVE IT FIRST (E, THEN C IN THE EDITOR) OR WIN IT IN PRACTICE";
        return false;
    }
    services::playerkey key;
    if (!services::loadplayerkey(key, why)) {
        problem = "NO KEY FOR THE PLAYER: " + upper(why);
        return false;
    }
    into = services::sharerequest(key, playername(), stage, run);
    return true;
}

std::string boardsaid(const platform::answer& a)
{
    // An answer that never came is told apart from one that came. A status other than 200 is no
    // failure here, as it goes with the body to readboardreply, so that the board's own words on a
    // refusal can be shown.
    if (!a.reached) return "NOT SENT: " + said(a.problem);
    services::boardreply r;
    std::string problem;
    if (!services::readboardreply(a.status, a.body, r, problem))
        return "THE BOARD'S ANSWER CANNOT BE READ (STATUS " + std::to_string(a.status) + ")";
    return r.said;
}

// ---------------------------------------------------------------- runs sent

namespace {

// The tickets are those of runs whose answers are still to come, and there may be several, unlike
// in a boardcall. news is the latest line to show, and newsat the time in ms when it was set.
struct outbox {
    std::vector<int> tickets;
    std::string news;
    long long newsat = 0;
};
outbox sent;

void drawquestion(const std::string& board)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    centred(screen, "SEND YOUR RUNS TO THE BOARD?", 120, platform::white());
    centred(screen, board, 140, grey());
    centred(screen, "Your new practice bests and won campaigns would be sent as you", 180, platform::white());
    centred(screen, "make them, with your name (" + playername() + ") and your player's key,", 192, platform::white());
    centred(screen, "for the board to verify and rank. Nothing is sent otherwise.", 204, platform::white());
    centred(screen, "Y - YES, SEND THEM     N - NO, NEVER     ESC - NOT NOW", 250, platform::white());
    centred(screen, "([online] submit in the settings file keeps the answer)", 280, grey());
}

// Y (yes), N (no) or Esc (not now: asked again next time).
services::submitting ask(const std::string& board)
{
    presses answer({KEY_Y, KEY_N, KEY_ESC});
    for (;;) {
        drawquestion(board);
        platform::rest(10);
        for (int k : answer.look()) {
            // Let go before returning, so that the answer's key is not still down for the screen
            // that asked.
            waitforrelease(k);
            return k == KEY_Y   ? services::submitting::yes
                   : k == KEY_N ? services::submitting::no
                                : services::submitting::ask;
        }
    }
}

// Takes the place of the news before it and starts its time on the screen again.
void note(const std::string& news)
{
    sent.news = news;
    sent.newsat = platform::milliseconds();
}

}  // namespace

void offerrun(const std::string& recording)
{
    std::string problem;
    // Leaves without a word while a recording is being replayed, when there is no recording, or
    // when no board may be used; the question is not asked in those cases either.
    if (services::replaying() || recording.empty() || !services::boardallowed(problem)) return;
    services::submitting choice = services::submitchoice();
    if (choice == services::submitting::ask) {
        choice = ask(services::boardaddress());
        // Yes and no are written to the settings and not asked again. Esc writes nothing, so the
        // setting stays at ask and the next run brings the question back.
        if (choice != services::submitting::ask) services::setsubmitchoice(choice == services::submitting::yes);
    }
    if (choice != services::submitting::yes) return;
    services::playerkey key;
    if (!services::loadplayerkey(key, problem)) {
        note("NOT SENT: " + upper(problem));
        return;
    }
    // Does not wait for the board: the ticket is put by, and boardnews picks up the answer.
    sent.tickets.push_back(platform::send(services::submitrequest(key, playername(), recording)));
    note("SENDING THE RUN TO THE BOARD...");
}

void resetonline()
{
    // Forgets the runs under way and the news about them, and lets the offline warning come once
    // more.
    sent = outbox{};
    saidoffline = false;
}

std::string boardnews()
{
    // Answers are gathered here and nowhere else, so this has to be called again and again while
    // runs are out. erase() gives the next place in the list, which is why the step forward is in
    // the other branch alone. Of two answers found in one call, the later one in the list is
    // shown.
    for (auto it = sent.tickets.begin(); it != sent.tickets.end();) {
        platform::answer a;
        if (platform::arrived(*it, a)) {
            note(boardsaid(a));
            it = sent.tickets.erase(it);
        } else {
            ++it;
        }
    }
    // News shows for up to 4000 ms and then gives way to an empty text. The word that a run is
    // being sent runs out in the same way, even with its answer still to come; that answer then
    // shows for a time of its own.
    if (sent.news.empty() || platform::milliseconds() - sent.newsat > newsms) return "";
    return sent.news;
}

}  // namespace evneb
