/*
 * Shows the full-screen pages around play: text pages, the speed setting, the story scenes, the
 * score and the game-over picture. The texts and scenes are tables, and shared helpers turn a
 * table into a screen. A page is cleared, drawn once and then held, most often by promptandwait,
 * so nothing is redrawn while it waits. The speed page instead polls the digit keys and writes the
 * global delay, and the game-over page leaves by itself.
 */
#include "shell/screens.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/soundfiles.h"
#include "stages/cards.h"
#include "world/gamestate.h"

#include <cstdlib>
#include <initializer_list>

namespace evneb {

namespace {

struct textline {
    int y;
    const char* text;
};

const textline helplines[] = {
    {20, "GAME: "},
    {32, "1. Use left and right arrow to run, and up arrow to jump."},
    {44, "2. Don't let enemies and lasers touch hero. "},
    {56, "3. Get a key and head to an exit as fast as you can. "},
    {80, "GAME SPEED "},
    {92, "1. You can change game speed. Choose SETTINGS in main menu. "},
};

const textline creditlines[] = {
    {20, "GAME PROGRAMMING AND GRAPHICS:  Dovan Kestrov "},
    {32, "CHARCTERS AND PLOT DESIGN:      Dovan Kestrov   Ilmar Kestrov"},
    {44, "GAME TESTING:                   Ilmar Kestrov"},
};

// The array behind an initializer_list built in this table lives as long as the table. A list
// assigned to a story later would not have that, and would point at dead memory.
struct story {
    const char* name;
    const char* picture;
    std::initializer_list<textline> lines;
};

// clang-format off
const story stories[] = {
    {"story1", "data/beginning.bmp",
     {{300, "PRESIDENT: All right, agents, I've got special task for you. Someone has"},
      {312, "           stolen a lot of gold from the city bank. I want you to  bring"},
      {324, "           it back to us and catch the thief. The trace leads to an  old"},
      {336, "           warehouse near Piwin Forest. Go there. Good luck!"},
      {354, "EV:        Don't worry, mr president. We'll get the gold!"}}},
    {"story2", "data/atwarehouse.bmp",
     {{310, "NEB: Ev, let's split up! I'll go through that forest and you'll"},
      {322, "     go through the warehouse! Ok?"},
      {340, "EV:  Fine."}}},
    {"story3", "data/incave.bmp",
     {{310, "EV:  Neb, good to see you again. We're close. I feel it!"},
      {328, "NEB: Apparently. I'll go in. You have to call the backup!"},
      {346, "EV:  Good. Be careful!"}}},
    {"story4", "data/ending.bmp",
     {{310, "SOLDIER:  Good work, agents! We've regained the gold."},
      {328, "NEB:      But we haven't caught the thief!"},
      {348, "SOLDIER:  Don't worry about that now. Just take a few days off and relax!"},
      {366, "EV:       Cool!"}}},
};
// clang-format on

using platform::black;
using platform::white;
using services::drawmasked;

// Works on a plain array and on an initializer_list alike, since all it needs is a range of
// textline. The -1 leaves the background unpainted, so text can lie over a picture.
template <typename Lines>
void drawlines(const Lines& lines, int x)
{
    for (const textline& line : lines) textout_ex(platform::screenbitmap(), font, line.text, x, line.y, white(), -1);
}

// A story screen returns while Enter is still down; the next screen's own
// 500 ms rest keeps one press from running through several of them.
void storyscreen(const story& s)
{
    // Both pictures are loaded before the music changes and the screen is cleared.
    services::ownedpicture picture(s.picture);
    services::ownedpicture press("data/press.bmp");
    platform::playmusic(platform::music::story);
    BITMAP* display = platform::screenbitmap();
    clear_to_color(display, black());
    blit(picture.get(), display, 0, 0, 10, 10, picture.get()->w, picture.get()->h);
    drawlines(s.lines, 30);
    promptandwait(press.get(), 240, 400, s.name);
    platform::play(platform::effect::leave);
    picture.free();
    press.free();
}

}  // namespace

// `draw` is a plain function pointer, so a lambda passed here cannot capture anything; what it
// shows must be global or constant, as the score is.
void promptscreen(const char* name, void (*draw)(BITMAP* screen))
{
    services::ownedpicture press("data/press.bmp");
    clear_to_color(platform::screenbitmap(), black());
    draw(platform::screenbitmap());
    promptandwait(press.get(), 240, 400, name);
    platform::play(platform::effect::leave);
    platform::rest(300);
}

void help()
{
    platform::playmusic(platform::music::menu);
    promptscreen("help", [](BITMAP*) { drawlines(helplines, 20); });
}

void credits()
{
    platform::playmusic(platform::music::menu);
    promptscreen("credits", [](BITMAP*) { drawlines(creditlines, 20); });
}

void setspeed()
{
    platform::playmusic(platform::music::menu);
    BITMAP* display = platform::screenbitmap();
    clear_to_color(display, black());
    textout_ex(display, font, "SETTINGS", 20, 20, white(), -1);
    // Turns the delay back into its digit: a delay of 40 gives 4 - 10 = -6, shown as 6.
    textprintf_ex(display, font, 20, 40, white(), black(), "Current game speed: %d", std::abs(delay / 10 - 10));
    textout_ex(display, font, "Select speed: Press 1-9", 20, 52, white(), -1);
    // Digit d sets 100 - 10d ms; the lowest digit down wins.
    for (;;) {
        // Ends at 10 when no digit is down, and the outer loop then looks again. A digit is the
        // way out of this screen; Esc is not looked at.
        int digit = 1;
        while (digit <= 9 && !services::speedkey(digit)) ++digit;
        if (digit <= 9) {
            // Runs from 90 for digit 1 down to 10 for digit 9, so the delay set here does not
            // reach 0.
            delay = 100 - 10 * digit;
            platform::play(platform::effect::speed);
            break;
        }
    }
    platform::rest(300);
}

// The score closes the ending story: its loop goes on under the fanfare.
void score()
{
    platform::playmusic(platform::music::story);
    platform::play(platform::effect::fanfare);
    // The prompt card and the score never overlap, so drawing the score first changes nothing.
    promptscreen("score", [](BITMAP* screen) {
        textprintf_ex(screen, font, 40, 40, white(), black(), "YOUR SCORE: %d", hero::timebonus);
    });
}

// The game-over tune is heard alone; the menu's loop starts afresh after it.
void gameover()
{
    BITMAP* display = platform::screenbitmap();
    services::ownedpicture go("data/go.bmp");
    // Stopped before the tune is played, so that the two do not sound together.
    platform::playmusic(platform::music::none);
    platform::play(platform::effect::gameover);
    clear_to_color(display, black());
    drawmasked(display, go.get(), 200, 210);
    go.free();
    // No key is read here: the picture stands for two seconds and the function returns.
    platform::rest(2000);
}

// The four functions pick their scene by position, so the order of the stories table matters.
void story1() { storyscreen(stories[0]); }
void story2() { storyscreen(stories[1]); }
void story3() { storyscreen(stories[2]); }
void story4() { storyscreen(stories[3]); }

}  // namespace evneb
