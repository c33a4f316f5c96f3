// The settings file: what is read from it, what is warned about, and that a
// change never loses what the player wrote.
#include "services/settings.h"
#include "program.h"
#include "services/recordingformat.h"
#include "tests/support.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace evneb {
namespace {

namespace fs = std::filesystem;

// Each test writes a settings file into a scratch folder, loads it through services, and checks
// the values returned, the warnings given and the bytes left on disk. The order matters: the path
// is set first, then the file is written, then loadsettings() runs, and only then are values read
// or saved. Tests that loop over a table start each row with resetheadless() and set the path
// again, so that one row's warnings cannot count against the next. Two tests go further and run
// the whole program, to see which of the command line and the file wins.
class Settings : public headlessgame {
protected:
    // Members are initialised in the order they are declared, so scratch must stay before folder,
    // which refers to its path, and folder before file, which is built from it.
    scratchfolder scratch;
    const fs::path& folder = scratch.path();
    const fs::path file = folder / "evneb" / "settings.cfg";

    // This override replaces the base SetUp, so it has to call it itself. The path is set
    // afterwards, so nothing the base does can undo it.
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setsettingspath(file.string());
    }
    // Replaces the whole file, making its folder first. Binary mode keeps "\r\n" and NUL bytes
    // exactly as a row gives them, and the temporary stream closes at the end of its statement, so
    // the text is on disk before loadsettings() runs.
    void write(const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Gives the exact bytes, with no line-end conversion. A file that is missing reads as "", the
    // same as an empty one.
    std::string read() const
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The one warning given, or "" when there was none; more than one fails.
    std::string warning() const
    {
        const auto& all = headless::warnings();
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. The first
        // warning is still returned for the caller to compare.
        EXPECT_LE(all.size(), 1u);
        return all.empty() ? "" : all.front();
    }
};

TEST_F(Settings, ValuesAreReadAndBadOnesKeepTheirDefaults)
{
    // The default scale of 0 lies outside the accepted range of 1 to 8, so a result of 0 can only
    // be the default and never a number taken from the file.
    struct row {
        const char* file;
        int scale;           // settingint("window", "scale", 0, 1, 8)
        bool fullscreen;     // settingbool("window", "fullscreen", false)
        const char* warned;  // the warning names this ("" for none)
    };
    const row rows[] = {
        {"", 0, false, ""},
        {"[window]\nscale = 3\nfullscreen = yes\n", 3, true, ""},
        {"# mine\n[window]\n  scale=2   # my comment\nfullscreen = TRUE\n", 2, true, ""},
        {"[window]\r\nscale = 4\r\nfullscreen = off\r\n", 4, false, ""},
        // Lines the game never reads: one warning each.
        {"[other]\nscale = 5\n", 0, false, "line 1: [other] is not a section of the settings file"},
        {"scale = 5\n[window]\n", 0, false, "line 1: 'scale' stands outside any [section]; the line is ignored"},
        {"[Window]\nScale = 2\nsize = 3\n", 2, false, "line 3: [window] size is not a setting of [window]"},
        {"[sound]\nmute = yes\n[game]\nspeed = 9\nquickretry = yes\n[scores]\nname = EV\n[keys]\n[gamepad]\n", 0, false,
         ""},
        {"[window]\nscale = 9\n", 0, false, "line 2: [window] scale = '9'"},
        {"[window]\nscale = two\n", 0, false, "[window] scale = 'two'"},
        {"[window]\nscale =\n", 0, false, "[window] scale = ''"},
        {"[window]\nscale = 99999999999999999999\n", 0, false, "[window] scale"},
        {"[window]\nfullscreen = maybe\n", 0, false, "line 2: [window] fullscreen = 'maybe'"},
    };
    for (const row& r : rows) {
        evneb::resetheadless();
        services::setsettingspath(file.string());
        write(r.file);
        services::loadsettings();
        EXPECT_EQ(services::settingint("window", "scale", 0, 1, 8), r.scale) << r.file;
        EXPECT_EQ(services::settingbool("window", "fullscreen", false), r.fullscreen) << r.file;
        // Collected after loading and after both reads, so a warning raised at any of these points
        // is counted.
        std::string said = warning();
        // An empty string in the table means that no warning may be given; otherwise the message
        // must name both the file and the fragment in the row.
        if (*r.warned) {
            EXPECT_NE(said.find(file.string()), std::string::npos) << said;
            EXPECT_NE(said.find(r.warned), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "") << r.file;
        }
    }
}

TEST_F(Settings, DamagedFileIsNeitherUsedNorWritten)
{
    struct row {
        std::string text;
        const char* why;
    };
    // The first text holds NUL bytes, so its length of 16 is given; without it the string would
    // end at the first NUL, after 8 bytes.
    const row rows[] = {
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a text file"},
        {"[window]\nscale = 2\nthis line is not a setting\n", "line 3"},
        {"[window\nscale = 2\n", "line 1"},
        {"= 2\n", "line 1"},
        {std::string(70000, '#'), "too large"},
    };
    for (const row& r : rows) {
        evneb::resetheadless();
        services::setsettingspath(file.string());
        write(r.text);
        services::loadsettings();
        // Taken before the save below, because a refused save gives a second warning and warning()
        // accepts only one.
        std::string said = warning();
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
        EXPECT_NE(said.find(r.why), std::string::npos) << said;
        // The second row has a good "scale = 2" before its bad line, and still the default comes
        // back: one bad line rejects the whole file, not just what follows it.
        EXPECT_EQ(services::settingint("window", "scale", 0, 1, 8), 0);
        services::savesetting("window", "fullscreen", "yes");
        EXPECT_EQ(read(), r.text) << "a file that could not be read was written";
    }
}

TEST_F(Settings, ChangeRewritesOnlyItsOwnLine)
{
    // A null before means there is no file at all, which is different from an empty one. In the
    // second row the comment at the end of the changed line goes with the old value, while every
    // other line stays as it was. The last row has no final newline, so the save must end that
    // line before it adds a blank line and the new section.
    struct row {
        const char* before;
        const char* after;
    };
    // clang-format off
    const row rows[] = {
        // No file yet: the folder is made too.
        {nullptr, "[window]\nfullscreen = yes\n"},
        {"# my settings\n[window]\nscale = 2\nfullscreen = no  # for now\n; old\n\n[keys]\njump = UP SPACE\n",
         "# my settings\n[window]\nscale = 2\nfullscreen = yes\n; old\n\n[keys]\njump = UP SPACE\n"},
        // The key goes at the end of its section, before the blank lines that close it.
        {"[window]\nscale = 3\n\n[sound]\nmute = no\n", "[window]\nscale = 3\nfullscreen = yes\n\n[sound]\nmute = no\n"},
        {"# only a comment", "# only a comment\n\n[window]\nfullscreen = yes\n"},
    };
    // clang-format on
    for (const row& r : rows) {
        evneb::resetheadless();
        // Removes the file of the row before, so that the null row really starts without one and
        // the count of entries below sees this row's files only.
        scratch.clear();
        services::setsettingspath(file.string());
        if (r.before) write(r.before);
        services::loadsettings();
        services::savesetting("window", "fullscreen", "yes");
        EXPECT_EQ(read(), r.after);
        EXPECT_EQ(warning(), "");
        // Nothing is left beside it.
        int entries = 0;
        // Each entry that exists adds 1, so a temporary file left behind by the save would make
        // the count 2.
        for (const auto& entry : fs::directory_iterator(file.parent_path())) entries += entry.exists();
        EXPECT_EQ(entries, 1);
    }
}

// Each line the game never reads is named once, in the order of the file.
TEST_F(Settings, EveryUnreadLineIsNamedOnce)
{
    write(
        "# mine\nname = EV\n[window]\nscale = 2\nzoom = 3\n[extras]\nfoo = 1\nbar = 2\n[game]\nspeed = 3\nfast = "
        "yes\n");
    services::loadsettings();
    const std::string path = "settings file " + file.string() + ", line ";
    EXPECT_EQ(headless::warnings(),
              (std::vector<std::string>{
                  path + "2: 'name' stands outside any [section]; the line is ignored",
                  path + "5: [window] zoom is not a setting of [window] (scale, fullscreen); the line is ignored",
                  path + "6: [extras] is not a section of the settings file (window, sound, game, scores, practice, "
                         "online, keys, gamepad); its lines are ignored",
                  path + "11: [game] fast is not a setting of [game] (speed, quickretry); the line is ignored",
              }));
    EXPECT_EQ(services::settingint("window", "scale", 0, 1, 8), 2);
    EXPECT_EQ(services::settingint("game", "speed", 4, 1, 9), 3);
}

// What the game writes itself (F11, M, F10) reads back at the next start
// without a word.
TEST_F(Settings, TheChoicesTheGameKeepsReadBackWithoutAWarning)
{
    headless::press(KEY_F10, 3100, 3200);  // the timer, in the menu after the title
    headless::press(KEY_M, 3300, 3400);
    headless::press(KEY_ESC, 3500, 3600);
    EXPECT_EQ(runprogram({}), 0);
    EXPECT_EQ(read(), "[practice]\ntimer = yes\n\n[sound]\nmute = yes\n");
    EXPECT_EQ(warning(), "");
    services::loadsettings();
    EXPECT_EQ(warning(), "");
    EXPECT_TRUE(services::settingbool("practice", "timer", false));
}

// The game starts at the speed of the command line, else of the settings
// file, else 4; a recording made then says so.
TEST_F(Settings, StartingSpeedComesFromTheCommandLineOrTheFile)
{
    struct row {
        const char* file;
        std::vector<std::string> args;
        int speed;
        const char* warned;  // "" for none
    };
    const row rows[] = {
        {"", {}, 4, ""},
        {"[game]\nspeed = 7\n", {}, 7, ""},
        {"[game]\nspeed = 7\n", {"--speed", "2"}, 2, ""},
        {"[game]\nspeed = 0\n", {}, 4, "line 2: [game] speed = '0' is not a whole number from 1 to 9"},
    };
    const std::string recording = (folder / "game.rec").string();
    for (const row& r : rows) {
        evneb::resetheadless();
        services::setsettingspath(file.string());
        write(r.file);
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"--record", recording, "--force"});
        headless::press(KEY_ESC, 3100, 3200);  // in the menu, after the title
        EXPECT_EQ(runprogram(args), 0) << r.file;
        EXPECT_EQ(delay, delayforspeed(r.speed)) << r.file;
        std::ifstream in(recording);
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header, services::headerline({r.speed, false})) << r.file;
        EXPECT_NE(warning().find(r.warned), std::string::npos) << r.file;
    }
}

// The file is written beside itself and renamed into place: a write that
// fails half-way (here the largest file the process may write is 16 bytes)
// leaves the file as it was, and nothing beside it.
TEST_F(Settings, AWriteThatFailsHalfWayLeavesTheFileAsItWas)
{
    const std::string before = "# my settings, with a comment longer than sixteen bytes\n[window]\nscale = 2\n";
    write(before);
    services::loadsettings();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    services::savesetting("window", "fullscreen", "yes");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, signal);
    EXPECT_EQ(read(), before);
    EXPECT_NE(warning().find("was not changed"), std::string::npos);
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) entries += entry.exists();
    EXPECT_EQ(entries, 1);
}

TEST_F(Settings, UnwritableFolderWarnsOnce)
{
    if (geteuid() == 0) {
        // root writes anywhere; a file in the way of the folder stops even root.
        fs::create_directories(folder);
        std::ofstream(folder / "evneb") << "a file, not a folder";
    } else {
        fs::create_directories(folder);
        // Without write permission on the folder, the evneb folder cannot be made inside it.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    services::loadsettings();
    services::savesetting("window", "fullscreen", "yes");
    services::savesetting("window", "fullscreen", "no");
    // Two saves fail but only one warning is given. This is an ASSERT because the next line reads
    // element 0.
    ASSERT_EQ(headless::warnings().size(), 1u);
    EXPECT_NE(headless::warnings()[0].find("was not changed"), std::string::npos) << headless::warnings()[0];
}

// The settings file decides the window unless the command line says otherwise.
TEST_F(Settings, CommandLineWinsForThatRunOnly)
{
    struct row {
        std::vector<std::string> args;
        int width, height;
        bool fullscreen;
    };
    // Windowed sizes are 640x480 times the scale: the file's 2 gives 1280x960, and the command
    // line's 1 gives 640x480. Fullscreen takes the desktop size set below.
    const row rows[] = {
        {{}, 1920, 1080, true},
        {{"--windowed"}, 1280, 960, false},
        {{"--windowed", "--scale", "1"}, 640, 480, false},
    };
    for (const row& r : rows) {
        evneb::resetheadless();
        services::setsettingspath(file.string());
        headless::setdesktop(1920, 1080);
        write("[window]\nscale = 2\nfullscreen = yes\n");
        EXPECT_EQ(playsession({"menu ESC +3000"}, {}, r.args), 0);
        ASSERT_TRUE(headless::window());
        EXPECT_EQ(headless::window()->w, r.width);
        EXPECT_EQ(headless::window()->h, r.height);
        EXPECT_EQ(headless::fullscreen(), r.fullscreen);
        // The options must not be written back: the file keeps its own scale and fullscreen after
        // every run.
        EXPECT_EQ(read(), "[window]\nscale = 2\nfullscreen = yes\n");
    }
}

}  // namespace
}  // namespace evneb
