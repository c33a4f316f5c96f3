/*
 * Shows six option lines from a table and changes the chosen one, putting the new value in force
 * and in the settings file in the same step. The loop at the end draws, rests and then turns key
 * presses into a new chosen line or a call of change(); the next pass draws the result through
 * value(). Quick retry and the speed are held in the screen object, because in a recorded session
 * they can differ from the globals the game runs by. The timer, the mute and the volumes have no
 * copy here and are read from the platform when they are drawn.
 */
#include "shell/optionscreen.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/settings.h"
#include "shell/keys.h"
#include "world/gamestate.h"

#include <algorithm>
#include <iterator>

namespace evneb {

namespace {

// One line of the screen. (cppcheck, reading the whole program, takes these
// members for unused; the screen reads each of them.)
struct optionline {
    option which;       // cppcheck-suppress unusedStructMember
    const char* label;  // cppcheck-suppress unusedStructMember
    const char* about;  // cppcheck-suppress unusedStructMember
};
// clang-format off
const optionline optionlines[] = {
//   option              label              what it does
    {option::quickretry, "QUICK RETRY",     "After a death: no story seen already, the death card for half a second"},
    {option::speed,      "GAME SPEED",      "The speed every run starts at, 1 slow to 9 fast (F2: one run's only)"},
    {option::timer,      "TIMER",           "Frames, par and your best in the corner of a stage (F10 anywhere)"},
    {option::sound,      "SOUND",           "Every sound and the music (M anywhere)"},
    {option::effects,    "EFFECTS VOLUME",  "How loud the sounds of play are, 0 to 10"},
    {option::music,      "MUSIC VOLUME",    "How loud the music is, 0 to 10"},
};
// clang-format on
constexpr int count = static_cast<int>(std::size(optionlines));
// The last row is at 110 + 5 * 16 = 190; what the chosen line does is written at 226 and the
// recording note at 242, and both move down when a line is added.
constexpr int firstrow = 110, rowheight = 16;

int grey() { return makecol(150, 150, 150); }
const char* yesno(bool on) { return on ? "yes" : "no"; }

}  // namespace

// The game keeps a delay, not a speed, so the speed in force is worked back from it.
optionscreen::optionscreen() : quick(quickretry), speed(speedofdelay(delay)), later(services::recordingsession())
{
    // A recorded session plays on as it started: the screen shows what the next start will have.
    if (later) {
        // The globals still hold what the session started with, so a change made on an earlier
        // visit to this screen can be read back from the settings file alone.
        quick = services::settingbool("game", "quickretry", false);
        speed = services::settingint("game", "speed", 4, 1, 9);
    }
}

// `by` counts for the speed and the volumes; an on/off option flips whichever way it is changed.
void optionscreen::change(option o, int by)
{
    switch (o) {
    case option::quickretry:
        quick = !quick;
        if (!later) quickretry = quick;
        services::savesetting("game", "quickretry", yesno(quick));
        break;
    case option::speed:
        speed = std::clamp(speed + by, 1, 9);
        if (!later) delay = delayforspeed(speed);
        services::savesetting("game", "speed", std::to_string(speed));
        break;
    // The timer and the sound are the seam's own choices, which the settings file keeps as F10 and M do.
    case option::timer:
        platform::settimershown(!platform::timershown());
        services::keepchoices();
        break;
    case option::sound:
        platform::setmuted(!platform::muted());
        services::keepchoices();
        break;
    case option::effects:
    case option::music: {
        // setvolumes() takes both volumes at once, so both are read, the reference moves one and
        // the other goes back as it was. With effects at 10 and music at 4, a step down on the
        // music sets 10 and 3 and saves the 3 alone.
        int effects = platform::effectsvolume(), music = platform::musicvolume();
        int& changed = o == option::effects ? effects : music;
        changed = std::clamp(changed + by, 0, 10);
        platform::setvolumes(effects, music);
        services::savesetting("sound", o == option::effects ? "effects" : "music", std::to_string(changed));
        break;
    }
    }
}

std::string optionscreen::value(option o) const
{
    switch (o) {
    case option::quickretry: return quick ? "ON" : "OFF";
    case option::speed: return std::to_string(speed);
    case option::timer: return platform::timershown() ? "SHOWN" : "HIDDEN";
    case option::sound: return platform::muted() ? "OFF" : "ON";
    case option::effects: return std::to_string(platform::effectsvolume());
    default: return std::to_string(platform::musicvolume());
    }
}

// `chosen` indexes the table unchecked and must lie from 0 to count - 1; optionsmenu() keeps it
// there by wrapping.
void optionscreen::draw(int chosen) const
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    textout_centre_ex(screen, font, "OPTIONS", platform::gamewidth / 2, 40, platform::white(), -1);
    textout_centre_ex(screen, font, "Each is kept in the settings file as soon as it is changed.",
                      platform::gamewidth / 2, 70, grey(), -1);
    for (int i = 0; i < count; ++i) {
        const int y = firstrow + i * rowheight;
        // The bar is drawn before the texts, which have a clear background (-1) and would be
        // hidden by it otherwise; from y - 4 to y + 11 it is 16 high, exactly one row.
        if (i == chosen) rectfill(screen, 110, y - 4, 530, y + 11, makecol(0, 0, 120));
        textout_ex(screen, font, optionlines[i].label, 120, y, platform::white(), -1);
        const std::string shown = "< " + value(optionlines[i].which) + " >";
        textout_right_ex(screen, font, shown.c_str(), 520, y, platform::white(), -1);
    }
    textout_centre_ex(screen, font, optionlines[chosen].about, platform::gamewidth / 2,
                      firstrow + count * rowheight + 20, platform::white(), -1);
    if (later && (optionlines[chosen].which == option::quickretry || optionlines[chosen].which == option::speed))
        textout_centre_ex(screen, font, "This session is being recorded: the change waits for the next start.",
                          platform::gamewidth / 2, firstrow + count * rowheight + 36, grey(), -1);
    textout_centre_ex(screen, font, "UP, DOWN choose - LEFT, RIGHT change - ESC back", platform::gamewidth / 2, 440,
                      platform::white(), -1);
}

void optionsmenu()
{
    optionscreen screen;
    int chosen = 0;
    presses watch({KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_ESC});
    for (;;) {
        screen.draw(chosen);
        platform::rest(10);
        for (int k : watch.look()) {
            if (k == KEY_ESC) {
                platform::play(platform::effect::leave);
                // Esc must be let go before the caller goes on, or the same press could also count
                // on the screen beneath.
                waitforrelease(KEY_ESC);
                return;
            }
            if (k == KEY_UP) chosen = (chosen + count - 1) % count;
            if (k == KEY_DOWN) chosen = (chosen + 1) % count;
            if (k == KEY_LEFT || k == KEY_RIGHT || k == KEY_ENTER) {
                screen.change(optionlines[chosen].which, k == KEY_LEFT ? -1 : 1);
                platform::play(platform::effect::choose);
            }
        }
    }
}

}  // namespace evneb
