// The Options screen (F8 in the menu): each comfort option changed there is
// in force at once and kept in the settings file, but for a session being
// recorded, whose recording keeps how it started.
#include "shell/optionscreen.h"
#include "program.h"
#include "services/journal.h"
#include "services/settings.h"
#include "tests/support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

class OptionsScreen : public headlessgame {
protected:
    scratchfolder scratch;
    const fs::path settings = scratch / "evneb" / "settings.cfg";

    void SetUp() override
    {
        headlessgame::SetUp();
        services::setsettingspath(settings.string());
    }
    void TearDown() override
    {
        services::resetjournal();
        headlessgame::TearDown();
    }

    // Key presses of 50 ms, one every 150 ms from `from`; the virtual time after the last.
    long long presses(long long from, const std::vector<int>& keys)
    {
        for (int k : keys) {
            headless::press(k, from, from + 50);
            from += 150;
        }
        return from;
    }
};

// The menu's F8; on every line a change (Right, or Left for the volumes), then Esc twice.
const std::vector<int> everyline = {KEY_F8,    KEY_RIGHT, KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_RIGHT, KEY_DOWN,
                                    KEY_RIGHT, KEY_DOWN,  KEY_LEFT, KEY_DOWN,  KEY_LEFT,  KEY_LEFT, KEY_ESC,   KEY_ESC};

TEST_F(OptionsScreen, EachChangeIsInForceAtOnceAndKept)
{
    shot shown;
    presses(3200, everyline);
    shootat(3200 + 150 * 14 - 20, shown);  // before the first Esc
    EXPECT_EQ(runprogram({}), 0);
    EXPECT_TRUE(quickretry);
    EXPECT_EQ(delay, delayforspeed(6));
    EXPECT_TRUE(platform::timershown());
    EXPECT_TRUE(platform::muted());
    EXPECT_EQ(platform::effectsvolume(), 9);
    EXPECT_EQ(platform::musicvolume(), 8);
    EXPECT_EQ(readtext(settings),
              "[game]\nquickretry = yes\nspeed = 6\n\n[practice]\ntimer = yes\n\n[sound]\nmute = yes\neffects = "
              "9\nmusic = 8\n");
    EXPECT_TRUE(headless::warnings().empty());
    // The next start reads them back, without a word.
    services::loadsettings();
    EXPECT_TRUE(headless::warnings().empty());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(showstext(shown, platform::gamewidth / 2 - 4 * 7, 40, "OPTIONS"));
    const struct {
        const char* label;
        const char* value;
    } rows[] = {{"QUICK RETRY", "< ON >"}, {"GAME SPEED", "< 6 >"},     {"TIMER", "< SHOWN >"},
                {"SOUND", "< OFF >"},      {"EFFECTS VOLUME", "< 9 >"}, {"MUSIC VOLUME", "< 8 >"}};
    int y = 110;
    for (const auto& r : rows) {
        EXPECT_TRUE(showstext(shown, 120, y, r.label)) << r.label;
        EXPECT_TRUE(showstext(shown, 520 - 8 * static_cast<int>(std::string(r.value).size()), y, r.value)) << r.label;
        y += 16;
    }
    const std::string about = "How loud the music is, 0 to 10";
    EXPECT_TRUE(showstext(shown, platform::gamewidth / 2 - 4 * static_cast<int>(about.size()), 226, about));
}

// Quick retry and the speed wait for the next start while the session is
// recorded: the recording starts as its first line says.
TEST_F(OptionsScreen, ARecordedSessionKeepsHowItStarted)
{
    const std::string recording = (scratch / "session.rec").string();
    presses(3200, {KEY_F8, KEY_RIGHT, KEY_DOWN, KEY_RIGHT, KEY_ESC, KEY_ESC});
    EXPECT_EQ(runprogram({"--record", recording}), 0);
    EXPECT_FALSE(quickretry);
    EXPECT_EQ(delay, delayforspeed(4));
    EXPECT_EQ(readtext(settings), "[game]\nquickretry = yes\nspeed = 5\n");
    EXPECT_EQ(readtext(recording).rfind("evneb-recording 2 rules 1 game 1.1 speed 4\n", 0), 0u) << readtext(recording);
}

}  // namespace
}  // namespace evneb
