/*
 * Draws the high-score table and the name entry, and ties both to recorded runs. recordrun starts
 * a campaign's recording and gives its path; offertable later takes that path with the score, gets
 * a name through askname and stores the entry. highscores reads the entries back, and Enter starts
 * the replay of one. The editing rules live in nameentry, which askname feeds with presses and
 * drawnameentry only reads. delay and quickretry are shared with the game: recordrun records them,
 * and highscores overwrites them for a watched run.
 */
#include "shell/highscores.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/scores.h"
#include "services/settings.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "world/gamestate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace evneb {

namespace {

using platform::black;
using platform::white;

// The letters the pad goes through, in order, round and round.
const std::string padletters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
// The name offered to a player who has entered none yet.
const char* const firstname = "AGENT";

// Functions, not constants, because makecol packs a colour for the pixel format in force when it
// is called.
int green() { return makecol(40, 200, 60); }
int chosenrow() { return makecol(0, 0, 120); }
int grey() { return makecol(150, 150, 150); }

// The seam leaves the keys that type alone while a name is typed, on every way out.
struct typingguard {
    typingguard() { platform::typing(true); }
    ~typingguard() { platform::typing(false); }
    // A copy would switch typing off when it died, while the first guard was still in use.
    typingguard(const typingguard&) = delete;
    typingguard& operator=(const typingguard&) = delete;
};

// A small tick: the mark of an entry whose run verifies to its score.
void drawmark(BITMAP* screen, int x, int y)
{
    for (int thick = 0; thick < 2; ++thick) {
        line(screen, x, y + 4 + thick, x + 3, y + 7 + thick, green());
        line(screen, x + 3, y + 7 + thick, x + 9, y + thick, green());
    }
}

// ---------------------------------------------------------------- the table

struct tablerow {
    services::scoreentry entry;
    // Two separate answers: proven puts the tick in the row, watchable lets Enter start the run.
    bool proven;
    bool watchable;
};

constexpr int tablex = 40, tabletop = 76, rowheight = 22;

void drawtable(const std::vector<tablerow>& rows, int chosen, const std::string& message)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, black());
    textout_ex(screen, font, "HIGH SCORES", tablex, 20, white(), -1);
    if (rows.empty()) {
        textout_ex(screen, font, "No scores yet: win a campaign to enter the table.", tablex, tabletop, white(), -1);
        textout_ex(screen, font, "ESC: back to the menu", tablex, 440, grey(), -1);
        return;
    }
    textout_ex(screen, font, "RANK  NAME           SCORE  SPEED  DATE        RUN", tablex, 50, grey(), -1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const services::scoreentry& e = rows[i].entry;
        const int y = tabletop + static_cast<int>(i) * rowheight;
        // Drawn before the text, whose background of -1 is transparent. The bar is one rowheight
        // tall, so neighbouring bars never overlap: index 2 has y = 76 + 44 = 120 and a bar from
        // 113 to 134.
        if (static_cast<int>(i) == chosen) rectfill(screen, tablex - 8, y - 7, 600, y + 14, chosenrow());
        char text[96];
        // With 8-pixel letters the date fills columns 35 to 44, clear of the mark in column 48.
        // %-12s pads a short name but does not cut a long one, which would push the later columns
        // right.
        std::snprintf(text, sizeof text, "%3zu.  %-12s  %6d  %5d  %.10s", i + 1, e.name.c_str(), e.score, e.speed,
                      e.date.c_str());
        textout_ex(screen, font, text, tablex, y, white(), -1);
        if (rows[i].proven) drawmark(screen, tablex + 8 * 48 + 4, y - 1);
    }
    const int below = tabletop + services::tablesize * rowheight + 10;
    drawmark(screen, tablex, below - 1);
    textout_ex(screen, font, "the run behind the entry plays through to its score", tablex + 16, below, grey(), -1);
    if (!message.empty()) textout_ex(screen, font, message.c_str(), tablex, 410, white(), -1);
    textout_ex(screen, font, "UP, DOWN: choose   ENTER: watch the run   ESC: back to the menu", tablex, 440, grey(),
               -1);
}

// ---------------------------------------------------------------- the name

void drawnameentry(const nameentry& editor, int score, int rank)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, black());
    textprintf_ex(screen, font, 40, 40, white(), -1, "A NEW HIGH SCORE: %d, RANK %d", score, rank);
    textout_ex(screen, font, "YOUR NAME:", 40, 80, white(), -1);
    const std::string& name = editor.shown();
    const int x = 136, y = 80;
    if (editor.offered()) rectfill(screen, x - 2, y - 2, x + 8 * static_cast<int>(name.size()) + 1, y + 9, chosenrow());
    textout_ex(screen, font, name.c_str(), x, y, white(), -1);
    // The place the next letter goes, or the letter the pad is choosing.
    const int cursor = x + 8 * static_cast<int>(name.size()) - (editor.choosing() ? 8 : 0);
    // A full name with no letter being chosen gets no underline, since a further letter would be
    // dropped. For three letters the line starts at 136 + 24 = 160, or at 152 while the third is
    // being chosen.
    if (editor.choosing() || static_cast<int>(name.size()) < services::longestname)
        hline(screen, cursor, y + 10, cursor + 7, green());
    textout_ex(screen, font, "Keyboard: letters, digits and space; BACKSPACE takes one back.", 40, 140, grey(), -1);
    textout_ex(screen, font, "Gamepad: UP and DOWN change the letter, RIGHT moves on.", 40, 156, grey(), -1);
    textout_ex(screen, font, "ENTER or START keeps the name.", 40, 172, grey(), -1);
}

std::string offeredname()
{
    std::string last = services::settingtext("scores", "name");
    return services::goodname(last) ? last : firstname;
}

std::string askname(int score, int rank)
{
    nameentry editor(offeredname());
    drawnameentry(editor, score, rank);
    // As every screen that waits for Enter, a rest first.
    platform::rest(500);
    typingguard typing;
    std::vector<int> keys;
    for (int k = KEY_A; k <= KEY_Z; ++k) keys.push_back(k);
    for (int k = KEY_0; k <= KEY_9; ++k) keys.push_back(k);
    // 26 letters, 10 digits, space and Backspace make 38, so positions 0 to 37 type. The typing
    // keys must stay first: look() returns presses in list order, and the test below needs to meet
    // them before a direction.
    const std::size_t typed = keys.size() + 2;  // the keys that type, with space and Backspace
    keys.insert(keys.end(), {KEY_SPACE, KEY_BACKSPACE, KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_ENTER});
    presses watch(keys);
    for (;;) {
        bool typedkey = false;
        for (int k : watch.look()) {
            const auto at = std::find(keys.begin(), keys.end(), k) - keys.begin();
            // A key that types and also stands for a direction (jump = SPACE) only types.
            if (static_cast<std::size_t>(at) >= typed && typedkey && k != KEY_ENTER) continue;
            if (k >= KEY_A && k <= KEY_Z) editor.type(static_cast<char>('A' + k - KEY_A));
            if (k >= KEY_0 && k <= KEY_9) editor.type(static_cast<char>('0' + k - KEY_0));
            if (k == KEY_SPACE) editor.type(' ');
            if (k == KEY_BACKSPACE || k == KEY_LEFT) editor.backspace();
            if (k == KEY_UP) editor.up();
            if (k == KEY_DOWN) editor.down();
            if (k == KEY_RIGHT) editor.right();
            // Enter stands last in the list, so a letter that went down in the same look is
            // already in the name. A name of spaces only counts as empty, and the screen stays.
            if (k == KEY_ENTER && !editor.name().empty()) {
                waitforrelease(KEY_ENTER);
                platform::play(platform::effect::leave);
                return editor.name();
            }
            typedkey = typedkey || static_cast<std::size_t>(at) < typed;
        }
        drawnameentry(editor, score, rank);
    }
}

}  // namespace

std::string playername() { return offeredname(); }

// ---------------------------------------------------------------- name entry

void nameentry::change()
{
    // The offered name goes as a whole at the first edit: with AGENT on offer, typing B leaves B,
    // and Backspace leaves nothing.
    if (untouched) text.clear();
    untouched = false;
}

void nameentry::type(char c)
{
    change();
    if (static_cast<int>(text.size()) < services::longestname) text += c;
    open = false;
}

void nameentry::backspace()
{
    change();
    if (!text.empty()) text.pop_back();
    open = false;
}

// While open is true, text is not empty, which text.back() relies on: only this method sets open,
// with a letter just added, and backspace clears it. A full name opens no new letter, but one
// already open still changes.
void nameentry::step(int by)
{
    change();
    if (!open) {
        if (static_cast<int>(text.size()) >= services::longestname) return;
        // A new letter starts at A going up, at Z going down.
        text += by > 0 ? 'A' : 'Z';
        open = true;
        return;
    }
    const int count = static_cast<int>(padletters.size());
    const std::size_t now = padletters.find(text.back());
    const int at = now == std::string::npos ? 0 : static_cast<int>(now);
    // Adding count keeps the index from going negative: with 37 letters, A stepped down gives (0 -
    // 1 + 37) % 37 = 36, the space.
    text.back() = padletters[static_cast<std::size_t>((at + by + count) % count)];
}

void nameentry::up() { step(1); }
void nameentry::down() { step(-1); }

void nameentry::right()
{
    // Accepts the offered name without clearing it, so Right and then Up on AGENT gives AGENTA.
    untouched = false;
    open = false;
}

std::string nameentry::name() const
{
    std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return "";
    // Spaces inside the name stay: with one space at each end of "A B", from is 1, the last letter
    // is at 3, and three characters are kept.
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// ---------------------------------------------------------------- the campaign's run

std::string recordrun()
{
    if (services::replaying()) return "";
    std::string path = services::newrunpath();
    if (path.empty()) return "";
    std::string problem;
    // A failure that leaves problem empty gives no warning. Either way the empty path lets the
    // campaign go on, and offertable then stores an entry without a run.
    if (services::beginrun(path, {speedofdelay(delay), quickretry}, problem)) return path;
    if (!problem.empty()) services::warnunwritable(problem + "; the game goes on without it");
    return "";
}

void offertable(const std::string& run, int score, int speed)
{
    if (services::replaying() || !services::makestable(score)) return;
    const int rank = services::placefor(services::loadscores(), score) + 1;
    const std::string name = askname(score, rank);
    services::savesetting("scores", "name", name);
    services::scoreentry entry;
    entry.name = name;
    entry.score = score;
    entry.speed = speed;
    entry.date = platform::calendar().substr(0, 16);
    // Only the file name is kept; highscores puts runsfolder() in front of it when the run is
    // watched.
    entry.run = run.empty() ? "" : std::filesystem::path(run).filename().string();
    // Verified now, while the game-over picture waits, so the table shows at once.
    if (services::addscore(entry) > 0) services::verification(entry.run);
}

// ---------------------------------------------------------------- the table

int highscores()
{
    std::vector<tablerow> rows;
    for (const services::scoreentry& e : services::loadscores())
        rows.push_back({e, services::proven(e), services::watchable(e)});
    int chosen = 0;
    std::string message;
    presses watch({KEY_UP, KEY_DOWN, KEY_ENTER, KEY_ESC});
    drawtable(rows, chosen, message);
    for (;;) {
        for (int k : watch.look()) {
            if (k == KEY_ESC) {
                platform::play(platform::effect::leave);
                waitforrelease(KEY_ESC);
                return 0;
            }
            // Leaves only Esc working on an empty table, and keeps count from being zero in the
            // remainders below.
            if (rows.empty()) continue;
            const int count = static_cast<int>(rows.size());
            if (k == KEY_UP) chosen = (chosen + count - 1) % count;
            if (k == KEY_DOWN) chosen = (chosen + 1) % count;
            message.clear();
            if (k != KEY_ENTER) continue;
            if (!rows[chosen].watchable) {
                message = "This entry has no run that plays through to a score.";
                continue;
            }
            // Let go before the run's own reads begin.
            waitforrelease(KEY_ENTER);
            // Taken before the run's speed replaces it. delay and quickretry change only after
            // watchrun has returned, so a run that cannot be read leaves the player's own in
            // force.
            const int playerdelay = delay;
            try {
                const services::gamestart start =
                    services::watchrun(services::runsfolder() + "/" + rows[chosen].entry.run);
                delay = delayforspeed(start.speed);
                quickretry = start.quickretry;
                platform::settitle(replaytitle(rows[chosen].entry.run));
            } catch (const services::badrecording& bad) {
                message = "Its run cannot be read: " + bad.what;
                continue;
            }
            platform::play(platform::effect::choose);
            // Anything but 0 tells the menu that a run is being watched, and which delay to put
            // back when the replay ends.
            return playerdelay;
        }
        drawtable(rows, chosen, message);
    }
}

}  // namespace evneb
