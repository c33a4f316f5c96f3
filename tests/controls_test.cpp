// Gamepads and the player's own keys: each pad control and each key of the
// settings file counts as the key the game reads, and nothing else does; bad
// names and numbers are named in one warning and change nothing; a route
// played on the pad plays as on the keys; the settings file keeps the
// player's lines.
#include "services/controls.h"
#include "program.h"
#include "services/journal.h"
#include "services/settings.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

// Every key the game and the seam read.
const int gamekeys[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_ENTER, KEY_ESC, KEY_Y, KEY_N, KEY_F1, KEY_F2,  KEY_F3, KEY_1,
                        KEY_2,    KEY_3,     KEY_4,  KEY_5,     KEY_6,   KEY_7, KEY_8, KEY_9,  KEY_F11, KEY_M};

// The game's keys that are down now, as the game would read them.
std::vector<int> keysdown()
{
    std::vector<int> down;
    // The list follows the order of gamekeys, not the order of pressing, so an expected list must
    // too: right and up together is {KEY_RIGHT, KEY_UP}, and the reverse would fail.
    for (int key : gamekeys)
        if (platform::keydown(key)) down.push_back(key);
    return down;
}

// Gives each test its own scratch folder and settings path. Nothing is written or loaded until a
// test asks, so a test that lets the program do its own loading writes the file and sets the path
// itself.
class Controls : public headlessgame {
protected:
    // Writes the settings file and reads it as the program does at start-up.
    void usesettings(const std::string& text)
    {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before loadsettings reads it. Binary mode keeps each "\n" as one byte, which the
        // later comparisons with readtext count on.
        std::ofstream(settings, std::ios::binary) << text;
        services::setsettingspath(settings.string());
        services::loadsettings();
        services::loadcontrols();
        services::notechoices();
    }
    scratchfolder folder;
    // Built from folder, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    const fs::path settings = folder / "settings.cfg";
};

// One row: what is done to the pad, and the full list of game keys that must then be down. An
// empty list says the control has no key.
struct padcase {
    const char* control;
    std::function<void()> use;
    std::vector<int> down;  // the game's keys it holds
};

TEST_F(Controls, PadControlsActAsTheirKeysOnly)
{
    using headless::padaxis;
    using headless::padbutton;
    // Both the d-pad (axes 6 and 7) and the stick (axes 0 and 1) are tried in four directions.
    // Down has no key, so its rows expect an empty list, as do the right stick, the left face
    // button and the shoulders.
    const padcase cases[] = {
        {"nothing", [] {}, {}},
        {"d-pad left", [] { padaxis(6, -127); }, {KEY_LEFT}},
        {"d-pad right", [] { padaxis(6, 127); }, {KEY_RIGHT}},
        {"d-pad up", [] { padaxis(7, -127); }, {KEY_UP}},
        {"d-pad down", [] { padaxis(7, 127); }, {}},
        {"stick left", [] { padaxis(0, -127); }, {KEY_LEFT}},
        {"stick right", [] { padaxis(0, 127); }, {KEY_RIGHT}},
        {"stick up", [] { padaxis(1, -127); }, {KEY_UP}},
        {"stick down", [] { padaxis(1, 127); }, {}},
        {"stick up and right", [] { padaxis(0, 90), padaxis(1, -90); }, {KEY_RIGHT, KEY_UP}},
        {"right stick", [] { padaxis(3, -127), padaxis(4, -127); }, {}},
        {"bottom face button", [] { padbutton(0, true); }, {KEY_UP}},
        {"right face button", [] { padbutton(1, true); }, {KEY_N}},
        {"left face button", [] { padbutton(2, true); }, {}},
        {"top face button", [] { padbutton(3, true); }, {KEY_Y}},
        {"shoulder buttons", [] { padbutton(4, true), padbutton(5, true); }, {}},
        {"Back", [] { padbutton(6, true); }, {KEY_ESC}},
        {"Start", [] { padbutton(7, true); }, {KEY_ENTER}},
        {"d-pad left and Start", [] { padaxis(6, -127), padbutton(7, true); }, {KEY_LEFT, KEY_ENTER}},
    };
    headless::plugpad();
    for (const padcase& c : cases) {
        // Without this a row would inherit the control of the row before: "d-pad down" would still
        // show KEY_UP if the two used different axes.
        headless::releaseall();
        c.use();
        EXPECT_EQ(keysdown(), c.down) << c.control;
    }
    // The last row left d-pad left and Start held, so this shows that letting go clears an axis
    // and a button alike.
    headless::releaseall();
    EXPECT_EQ(keysdown(), std::vector<int>{}) << "released";
    // A second pad counts as well as the first.
    headless::plugpad(2, 4);
    // The last argument is the pad's index from 0, so 1 is the pad just added; the first pad stays
    // plugged in and at rest.
    headless::padaxis(0, -127, 1);
    EXPECT_EQ(keysdown(), std::vector<int>{KEY_LEFT}) << "a second pad's stick";
}

TEST_F(Controls, StickCountsOnlyPastItsDeadZone)
{
    // The dead zone is a percentage of 127 and a position counts only beyond it. 50% is 63.5, so
    // 63 is nothing and 64 is right; 5% is 6.35, so 7 counts; 95% is 120.65, so 120 does not and
    // 121 does.
    struct stickcase {
        const char* settings;
        int position;
        // Expected for KEY_RIGHT at the position, and also for KEY_LEFT and KEY_UP at its
        // negative. In the row with -32 it is false for all three, since the negative, 32, points
        // right or down.
        bool right;
    };
    // A quarter of the range (127) by default: 31 is within it, 32 past it.
    // clang-format off
    const stickcase cases[] = {
        {"", 0, false},   {"", 31, false},  {"", 32, true},   {"", 127, true}, {"", -32, false},
        {"[gamepad]\ndeadzone = 50\n", 63, false}, {"[gamepad]\ndeadzone = 50\n", 64, true},
        {"[gamepad]\ndeadzone = 5\n", 7, true},    {"[gamepad]\ndeadzone = 95\n", 120, false},
        {"[gamepad]\ndeadzone = 95\n", 121, true},
    };
    // clang-format on
    for (const stickcase& c : cases) {
        evneb::resetheadless();
        usesettings(c.settings);
        headless::plugpad();
        for (int axis : {0, 6}) {  // the stick and the d-pad
            // The axis tried before was left at the negated position; still held, it would answer
            // for KEY_LEFT while the d-pad is being tried.
            headless::releaseall();
            headless::padaxis(axis, c.position);
            EXPECT_EQ(platform::keydown(KEY_RIGHT), c.right)
                << "axis " << axis << " at " << c.position << " with '" << c.settings << "'";
            headless::padaxis(axis, -c.position);
            EXPECT_EQ(platform::keydown(KEY_LEFT), c.right)
                << "axis " << axis << " at " << -c.position << " with '" << c.settings << "'";
        }
        // Up on the stick and on the d-pad has the same dead zone.
        headless::releaseall();
        // Up is the negative end of axis 1, hence the sign: 32 in the table becomes -32 here.
        headless::padaxis(1, -c.position);
        EXPECT_EQ(platform::keydown(KEY_UP), c.right) << "stick up at " << c.position;
    }
    EXPECT_EQ(headless::warnings(), std::vector<std::string>{});
}

TEST_F(Controls, AxisRestingOffCentreIsNoDirection)
{
    // A pad without a d-pad: left stick, left trigger, right stick, right
    // trigger. Its last two axes (right stick down, right trigger) stand where
    // a d-pad would be; the trigger rests at its end.
    headless::plugpad(6, 11, {0, 0, -127, 0, 0, -127});
    // The trigger's -127 on the last axis would read as up if that axis were taken for a d-pad's
    // vertical one, so the empty list shows that it is not.
    EXPECT_EQ(keysdown(), std::vector<int>{}) << "at rest";
    headless::padaxis(5, 127);
    EXPECT_EQ(keysdown(), std::vector<int>{}) << "the right trigger pulled";
    headless::padaxis(5, 0);
    EXPECT_EQ(keysdown(), std::vector<int>{}) << "the right trigger half pulled";
    headless::releaseall();
    headless::padaxis(0, -127);
    EXPECT_EQ(keysdown(), std::vector<int>{KEY_LEFT}) << "the left stick";

    // A simple pad: two axes (its d-pad) and four buttons.
    evneb::resetheadless();
    headless::plugpad(2, 4);
    headless::padaxis(1, -127);
    EXPECT_EQ(keysdown(), std::vector<int>{KEY_UP}) << "a two-axis pad's up";
    // Axis 1 is still held at -127 from the step before, so this makes a diagonal.
    headless::padaxis(0, 127);
    EXPECT_EQ(keysdown(), (std::vector<int>{KEY_RIGHT, KEY_UP})) << "a two-axis pad's up and right";
}

// Here the input is a physical key or button, while down lists the game keys it must count as;
// after remapping the two differ.
struct remapcase {
    const char* input;
    std::function<void()> use;
    std::vector<int> down;
};

TEST_F(Controls, SettingsFileReplacesTheDefaults)
{
    // A line replaces the action's whole list and adds nothing to it: Up still jumps only because
    // the line names it, while Left stops working once left is A. Actions without a line keep
    // their defaults. Moving jump to button 2 frees button 0 for yes, so no shared button is
    // warned of.
    usesettings(
        "# My keys\n"
        "[keys]\n"
        "jump = UP SPACE\n"
        "left = a          # lower case is fine\n"
        "Right = KEY_D\n"
        "enter = ENTER_PAD ENTER\n"
        "fullscreen = F12\n"
        "speed5 = 5_PAD\n"
        "\n"
        "[gamepad]\n"
        "jump = 2\n"
        "yes = 0 3\n"
        "deadzone = 50\n");
    EXPECT_EQ(headless::warnings(), std::vector<std::string>{});
    // The inner lambda copies the scancode, because it is called long after this call and its
    // parameter are gone. The same holds for the button below.
    auto key = [](int scancode) { return [scancode] { headless::hold(scancode, true); }; };
    auto button = [](int number) { return [number] { headless::padbutton(number, true); }; };
    const remapcase cases[] = {
        {"Up", key(KEY_UP), {KEY_UP}},
        {"Space", key(KEY_SPACE), {KEY_UP}},
        {"A", key(KEY_A), {KEY_LEFT}},
        {"Left, no longer mapped", key(KEY_LEFT), {}},
        {"D", key(KEY_D), {KEY_RIGHT}},
        {"Right, no longer mapped", key(KEY_RIGHT), {}},
        {"Enter on the keypad", key(KEY_ENTER_PAD), {KEY_ENTER}},
        {"Enter", key(KEY_ENTER), {KEY_ENTER}},
        {"5 on the keypad", key(KEY_5_PAD), {KEY_5}},
        {"5, no longer mapped", key(KEY_5), {}},
        {"6, as before", key(KEY_6), {KEY_6}},
        {"Esc, as before", key(KEY_ESC), {KEY_ESC}},
        {"button 2", button(2), {KEY_UP}},
        {"button 0, now yes", button(0), {KEY_Y}},
        {"button 3, yes as before", button(3), {KEY_Y}},
        {"button 7, Start as before", button(7), {KEY_ENTER}},
        {"the d-pad's up", [] { headless::padaxis(7, -127); }, {KEY_UP}},
        {"the stick within the wider dead zone", [] { headless::padaxis(0, 60); }, {}},
        {"the stick past it", [] { headless::padaxis(0, 70); }, {KEY_RIGHT}},
    };
    headless::plugpad();
    for (const remapcase& c : cases) {
        headless::releaseall();
        c.use();
        std::vector<int> down;
        // F11 is left out because it is the seam's key for full screen, not an action of the game;
        // it is tried on its own after the loop.
        for (int k : gamekeys)
            if (k != KEY_F11 && platform::keydown(k)) down.push_back(k);
        EXPECT_EQ(down, c.down) << c.input;
    }
    // The seam's own key: F12 now switches full screen, F11 does not.
    headless::releaseall();
    headless::hold(KEY_F11, true);
    // The answer is not wanted. Reading a key is what lets the seam look at its own full-screen
    // key, so without a read the state could not have changed and the check would prove nothing.
    platform::keydown(KEY_ESC);
    EXPECT_FALSE(headless::fullscreen()) << "F11";
    headless::releaseall();
    headless::hold(KEY_F12, true);
    platform::keydown(KEY_ESC);
    EXPECT_TRUE(headless::fullscreen()) << "F12";
}

struct badcase {
    const char* text;
    std::vector<std::string> warning;  // the parts of the one warning
    std::function<void()> check;       // the action kept its default
};

// Holds one physical key and asks for one game key. It releases before and after, so calls can
// follow each other in any order; EXPECT does not return early, so the last release is reached
// even on a failure.
void expectdown(int input, int key, bool down)
{
    headless::releaseall();
    headless::hold(input, true);
    EXPECT_EQ(platform::keydown(key), down) << "input " << input << " for key " << key;
    headless::releaseall();
}

// The same for a pad button. A pad must already be plugged in, which the loop over the cases does
// before it calls check.
void expectbutton(int button, int key, bool down)
{
    headless::releaseall();
    headless::padbutton(button, true);
    EXPECT_EQ(platform::keydown(key), down) << "button " << button << " for key " << key;
    headless::releaseall();
}

TEST_F(Controls, BadNameWarnsOnceAndKeepsTheDefault)
{
    // clang-format off
    const badcase cases[] = {
        {"[keys]\njump = UP SPASE\n",
         {"line 2", "[keys] jump", "'SPASE'", "keeps its default, UP"},
         [] {
             expectdown(KEY_UP, KEY_UP, true);
             expectdown(KEY_SPACE, KEY_UP, false);
         }},
        {"[keys]\n# comment\nleft = A LEFTT\nright = D\n",
         {"line 3", "[keys] left", "'LEFTT'"},
         [] {
             expectdown(KEY_LEFT, KEY_LEFT, true);
             expectdown(KEY_A, KEY_LEFT, false);
             expectdown(KEY_D, KEY_RIGHT, true);  // the good line still counts
         }},
        {"[keys]\njump =\n", {"line 2", "[keys] jump", "no key"}, [] { expectdown(KEY_UP, KEY_UP, true); }},
        {"[keys]\njmup = SPACE\n", {"line 2", "jmup", "not an action"}, [] { expectdown(KEY_SPACE, KEY_UP, false); }},
        {"[gamepad]\njump = 32\n",
         {"line 2", "[gamepad] jump", "'32'", "button 0"},
         [] {
             expectbutton(0, KEY_UP, true);
         }},
        {"[gamepad]\n\nno = -1\n", {"line 3", "[gamepad] no", "'-1'"}, [] { expectbutton(1, KEY_N, true); }},
        {"[gamepad]\nenter = 7 start\n", {"line 2", "'start'"}, [] { expectbutton(7, KEY_ENTER, true); }},
        {"[gamepad]\ndeadzone = 3\n",
         {"line 2", "deadzone", "'3'"},
         [] {
             // 32 and 31 lie on either side of the default 25% (31.75). Had the refused 3% been
             // taken, the limit would be 3.81 and 31 would count as right too.
             headless::padaxis(0, 32);
             EXPECT_TRUE(platform::keydown(KEY_RIGHT));
             headless::padaxis(0, 31);
             EXPECT_FALSE(platform::keydown(KEY_RIGHT));
         }},
    };
    // clang-format on
    for (const badcase& c : cases) {
        // Warnings pile up in the headless seam, so it is emptied for each case; otherwise the
        // count of one below would hold for the first case alone.
        evneb::resetheadless();
        usesettings(c.text);
        headless::plugpad();
        // ASSERT, not EXPECT, because the next line takes the first warning and there must be one.
        ASSERT_EQ(headless::warnings().size(), 1u) << c.text;
        const std::string& warning = headless::warnings()[0];
        EXPECT_NE(warning.find("settings file " + settings.string()), std::string::npos) << warning;
        // The parts are looked for one by one, so the wording between them may change without
        // breaking the test.
        for (const std::string& part : c.warning) EXPECT_NE(warning.find(part), std::string::npos) << warning;
        c.check();
    }
}

TEST_F(Controls, TwoActionsOnOneKeyBothCountWithAWarning)
{
    // Two kinds of clash: SPACE is named by two lines of the file, while Y and button 1 are named
    // by one line and are also the default of an action the file leaves alone.
    usesettings("[keys]\njump = SPACE\nenter = SPACE ENTER\nleft = Y\n[gamepad]\nyes = 1\n");
    const std::vector<std::string> want = {
        "settings file " + settings.string() + ", line 3: [keys] enter: SPACE also counts as jump",
        "settings file " + settings.string() + ", line 4: [keys] left: Y also counts as yes",
        "settings file " + settings.string() + ", line 6: [gamepad] yes: button 1 also counts as no",
    };
    EXPECT_EQ(headless::warnings(), want);
    headless::hold(KEY_SPACE, true);
    // Neither action wins: the one key is reported as both, jump as KEY_UP and enter as KEY_ENTER.
    EXPECT_EQ(keysdown(), (std::vector<int>{KEY_UP, KEY_ENTER}));
    headless::releaseall();
    headless::hold(KEY_Y, true);
    EXPECT_EQ(keysdown(), (std::vector<int>{KEY_LEFT, KEY_Y}));
    headless::releaseall();
    headless::plugpad();
    headless::padbutton(1, true);
    EXPECT_EQ(keysdown(), (std::vector<int>{KEY_Y, KEY_N}));
}

TEST_F(Controls, WithABadFileTheGamePlaysAsUsual)
{
    // Only the file and its path are set up here. The session loads them itself, so both warnings
    // checked below come from the program's own start-up.
    std::ofstream(settings) << "[keys]\njump = SPASE\n[gamepad]\nesc = 99\n";
    services::setsettingspath(settings.string());
    // The title, the menu, Esc.
    int status = playsession({"menu ESC +0"}, {});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(headless::windowopened());
    EXPECT_EQ(headless::rests(), std::vector<int>{3000}) << "the title, then Esc in the menu";
    ASSERT_EQ(headless::warnings().size(), 2u);
    // The warnings come in the order of the lines: the bad key name first, then the bad button
    // number.
    EXPECT_NE(headless::warnings()[0].find("'SPASE'"), std::string::npos);
    EXPECT_NE(headless::warnings()[1].find("'99'"), std::string::npos);
}

// Plays each script twice, once per device, from the same fresh start, and compares everything
// recorded. A pad control that is read a frame late, or that draws or costs time differently,
// shows up as a difference.
TEST_F(Controls, PadPlaysTheRoutesAsTheKeysDo)
{
    struct run {
        std::string name;
        int stage;
        std::vector<std::string> lines;
    };
    std::vector<run> runs;
    for (int stage = 1; stage <= 4; ++stage) {
        runs.push_back({"route " + std::to_string(stage), stage, routescript(stage)});
        // The golden runs also pause, resume, die and quit.
        std::ifstream keys(fs::path(__FILE__).parent_path() / "golden" / ("stage" + std::to_string(stage) + ".rec"));
        // A golden file that fails to open would otherwise be read as a script with no lines.
        ASSERT_TRUE(keys) << stage;
        runs.push_back({"golden run " + std::to_string(stage), stage, readscript(keys)});
    }
    for (const run& r : runs) {
        // Index 0 holds the keyboard's run and index 1 the pad's, as i is set below.
        std::vector<std::string> traces[2];
        std::vector<long long> clocks[2];
        for (inputdevice device : {inputdevice::keyboard, inputdevice::gamepad}) {
            // Clears what the run before left behind, its pad included, so that the keyboard's run
            // has no pad and both runs start alike.
            evneb::resetheadless();
            if (device == inputdevice::gamepad) headless::plugpad();
            startcampaign(r.stage);
            delay = 60;
            int i = device == inputdevice::gamepad;
            playattempts(
                r.stage, r.lines,
                [&](const snapshot& s) {
                    // The snapshot covers the game's state and the hash covers the picture on the
                    // screen, so a difference in drawing alone is caught as well.
                    traces[i].push_back(tojson(s) + " " + hexhash(picturehash(platform::screenbitmap())));
                    clocks[i].push_back(headless::now());
                },
                device);
        }
        // Guards against an empty comparison: two runs that recorded nothing would be equal. A
        // script of 100 lines must give more than 50 snapshots.
        ASSERT_GT(traces[0].size(), r.lines.size() / 2) << r.name;
        EXPECT_EQ(traces[1], traces[0]) << r.name;
        EXPECT_EQ(clocks[1], clocks[0]) << r.name << ": the same reads at the same virtual times";
    }
}

TEST_F(Controls, KeysOptionPrintsTheMappingWithoutAWindow)
{
    // Mixes good lines with a bad one: jump, left and no must print as set, while esc must print
    // its default, ESC, since ESCC is refused.
    std::ofstream(settings) << "[keys]\njump = UP SPACE\nleft = LEFT A\nesc = ESCC\n[gamepad]\nno = 2\n";
    services::setsettingspath(settings.string());
    testing::internal::CaptureStdout();
    int status = runprogram({"--keys"});
    // Capturing ends before the first check, so that the messages of failing checks reach the real
    // output.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(headless::windowopened());
    EXPECT_NE(out.find("settings file " + settings.string()), std::string::npos) << out;
    // Each row is matched with its spacing and, for all but the last, its line end. Rows without a
    // pad control, such as speed9, must therefore end right after the key, with no trailing
    // blanks.
    for (const char* line : {"left        LEFT A              stick or d-pad left\n",
                             "right       RIGHT               stick or d-pad right\n",
                             "jump        UP SPACE            stick or d-pad up, button 0\n",
                             "esc         ESC                 button 6\n", "no          N                   button 2\n",
                             "speed9      9\n", "fullscreen  F11\n", "mute        M\n", "past 25% of its range"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_NE(headless::warnings()[0].find("'ESCC'"), std::string::npos);
}

TEST_F(Controls, FullScreenSaveChangesOnlyItsLine)
{
    // Holds what a careless rewrite would lose: comments of both kinds, blank lines, and a line
    // whose key name was refused.
    const std::string text =
        "# EV & NEB, my way\n"
        "[keys]\n"
        "jump = UP SPACE   # both\n"
        "left = LEFTT\n"
        "fullscreen = F12\n"
        "\n"
        "[window]\n"
        "; a comment in the section\n"
        "scale = 2\n"
        "\n"
        "[gamepad]\n"
        "deadzone = 30\n";
    usesettings(text);
    ASSERT_EQ(headless::warnings().size(), 1u) << "the bad key name";
    headless::hold(KEY_F12, true);
    // Reading a key through the menu is what notices the held F12, switches to full screen and
    // saves the choice.
    services::menukey(KEY_ESC);
    ASSERT_TRUE(headless::fullscreen());
    std::string after = text;
    // 10 is the length of "scale = 2\n", so the new line is expected right after it, at the end of
    // [window] and before the blank line.
    after.insert(after.find("scale = 2\n") + 10, "fullscreen = yes\n");
    EXPECT_EQ(readtext(settings), after);
    headless::releaseall();
    // A read with F12 up, so that the hold that follows is a new press and not the first one going
    // on.
    services::menukey(KEY_ESC);
    headless::hold(KEY_F12, true);
    services::menukey(KEY_ESC);
    // 16 is the length of "fullscreen = yes". The search includes "yes" so that it passes over
    // "fullscreen = F12" in [keys]. The saved line must change in place, with no second one added.
    after.replace(after.find("fullscreen = yes"), 16, "fullscreen = no");
    EXPECT_EQ(readtext(settings), after);
    EXPECT_EQ(headless::warnings().size(), 1u);
}

TEST_F(Controls, UnreadableFileIsNeverWritten)
{
    // The third line has no form of a setting at all. That is graver than a bad name, which costs
    // only its own line: here the good jump line before it is dropped too.
    const std::string text = "[keys]\njump = SPACE\nthis line is no setting\n";
    usesettings(text);
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_NE(headless::warnings()[0].find("line 3 is not a setting"), std::string::npos) << headless::warnings()[0];
    // Nothing of it is used, and a switch to full screen does not touch it.
    expectdown(KEY_SPACE, KEY_UP, false);
    // F11 is the default full-screen key, in force because the file gave no mapping.
    headless::hold(KEY_F11, true);
    services::menukey(KEY_ESC);
    EXPECT_TRUE(headless::fullscreen());
    EXPECT_EQ(readtext(settings), text);
    // The second warning comes from the attempt to save the switch: the player is told that the
    // choice was not kept.
    ASSERT_EQ(headless::warnings().size(), 2u);
    EXPECT_NE(headless::warnings()[1].find("was not changed"), std::string::npos) << headless::warnings()[1];
}

}  // namespace
}  // namespace evneb
