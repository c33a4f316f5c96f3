// The command line: what each option asks for, and every way to get one wrong.
#include "options.h"
#include "program.h"
#include "services/version.h"
#include "tests/support.h"

#include <string>
#include <vector>

namespace evneb {
namespace {

// Checks the command line at two levels. The first tests hand argument lists straight to
// parseoptions and compare either the filled options or the problem text, and a further one looks
// up fragments in the usage text. The last test sends whole command lines through runprogram and
// checks exit status, output and that no window was opened. The cases sit in tables that a loop
// walks, so a new case is normally one more row.
TEST(Options, GoodCommandLinesSayWhatTheyAskFor)
{
    // Rows state what is expected when an option is absent too: scale 0 and speed 0 mean not
    // given, and fullscreen is -1 when neither --fullscreen nor --windowed appears, otherwise 1 or
    // 0.
    struct good {
        std::vector<std::string> args;
        int scale, fullscreen;
        bool help, version;
        // These two have defaults so that rows which don't concern them can stop after version.
        int speed = 0;
        bool quickretry = false;
    };
    const good cases[] = {
        {{}, 0, -1, false, false},
        {{"--scale", "3"}, 3, -1, false, false},
        {{"--scale=8"}, 8, -1, false, false},
        {{"--scale", "1", "--fullscreen"}, 1, 1, false, false},
        {{"--fullscreen", "--windowed"}, 0, 0, false, false},  // the last one wins
        {{"--help"}, 0, -1, true, false},
        {{"-h"}, 0, -1, true, false},
        {{"--version", "--scale", "2"}, 2, -1, false, true},
        {{"-V"}, 0, -1, false, true},
        {{"--speed", "9"}, 0, -1, false, false, 9},
        {{"--speed=1", "--quick-retry"}, 0, -1, false, false, 1, true},
        {{"--quick-retry", "--record", "a.rec"}, 0, -1, false, false, 0, true},
    };
    for (const good& c : cases) {
        // Fresh for each row, so no value carries over from the row before.
        options o;
        std::string problem;
        // Stops the test at a refused command line, as the comparisons below need a successful
        // parse.
        ASSERT_TRUE(parseoptions(c.args, o, problem)) << problem;
        EXPECT_EQ(o.scale, c.scale);
        EXPECT_EQ(o.fullscreen, c.fullscreen);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.speed, c.speed);
        EXPECT_EQ(o.quickretry, c.quickretry);
    }
}

TEST(Options, BadCommandLinesSayWhatWasWrong)
{
    struct bad {
        std::vector<std::string> args;
        const char* named;  // the problem names this
    };
    // Numbers are refused by their text as well as their range: '0002' would be 2, within 1 to 8,
    // yet it must fail. The quotes in the expected text keep '0' from matching inside '10'.
    const bad cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"-hV"}, "-hV"},
        {{"-h=1"}, "-h=1"},
        {{"play"}, "play"},
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "0"}, "'0'"},
        {{"--scale", "9"}, "'9'"},
        {{"--scale", "-1"}, "'-1'"},
        {{"--scale", "2x"}, "'2x'"},
        {{"--scale", ""}, "''"},
        {{"--scale", "0002"}, "'0002'"},
        {{"--scale=99999999999"}, "'99999999999'"},
        {{"--fullscreen=yes"}, "takes no value"},
        {{"--speed", "0"}, "--speed needs a whole number from 1 to 9, not '0'"},
        {{"--speed", "10"}, "'10'"},
        {{"--speed"}, "--speed needs a value"},
        {{"--quick-retry=yes"}, "takes no value"},
        // A recording starts as it was made.
        {{"--quick-retry", "--verify", "a.rec"}, "do not go with a recording"},
        {{"--speed", "3", "--replay", "a.rec"}, "do not go with a recording"},
        {{"--demo", "--speed", "3"}, "do not go with a recording"},
        // What --verify alone tells, and what a stage file with a recording means.
        {{"--json"}, "--json and --trace go with --verify"},
        {{"--trace", "t.jsonl", "--replay", "a.rec"}, "--json and --trace go with --verify"},
        {{"--trace", "--verify", "a.rec"}, "a file name is needed"},
        {{"--verify", "a.rec", "--stage", "s.stage", "--par"}, "--par goes with --stage, and with no recording"},
        {{"--demo", "--stage", "s.stage"}, "the demo plays the campaign"},
        // The editor opens alone.
        {{"--edit"}, "--edit needs a value"},
        {{"--edit", "a.stage", "--record", "b.rec"}, "--edit opens the stage editor alone"},
        {{"--edit", "a.stage", "--practice", "2"}, "--edit opens the stage editor alone"},
        {{"--stage", "b.stage", "--edit", "a.stage"}, "--edit opens the stage editor alone"},
    };
    for (const bad& c : cases) {
        options o;
        std::string problem;
        EXPECT_FALSE(parseoptions(c.args, o, problem)) << c.named;
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        // The program prints the problem between "evneb: " and a line break before the usage, so
        // it must bring no line break of its own.
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line: " << problem;
    }
}

TEST(Options, UsageNamesEveryOption)
{
    // The list is kept by hand: an option's usage text is checked only once it is added here.
    for (const char* name : {"-h, --help", "-V, --version", "--scale N", "--fullscreen", "--windowed", "--speed N",
                             "--quick-retry", "--edit FILE", "--json", "--trace FILE"})
        EXPECT_NE(usage().find(name), std::string::npos) << name;
    EXPECT_EQ(versionline(), std::string("EV & NEB ") + services::gameversion);
}

using Program = headlessgame;

// Help, version and a bad command line end before any window opens.
TEST_F(Program, HelpVersionAndBadOptionsEndWithoutAWindow)
{
    // The failure messages print args[0], so every row needs at least one argument.
    struct run {
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of what it prints on stdout
        std::string err;  // ... and on stderr
    };
    const run runs[] = {
        {{"--help"}, 0, "Usage: evneb", ""},
        {{"--version"}, 0, std::string("EV & NEB ") + services::gameversion + "\n", ""},
        {{"-h"}, 0, "Usage: evneb", ""},
        {{"-V"}, 0, std::string("EV & NEB ") + services::gameversion + "\n", ""},
        {{"--scale", "12"}, 2, "", "evneb: --scale needs a whole number from 1 to 8, not '12'\nUsage: evneb"},
        {{"--what"}, 2, "", "evneb: unknown option '--what'\nUsage: evneb"},
    };
    for (const run& r : runs) {
        evneb::resetheadless();
        // Both captures must be closed before the checks, because GoogleTest reports failures on
        // stdout and an open capture would swallow them.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = runprogram(r.args);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, r.status) << r.args[0];
        // With a start position of 0, rfind can match only at the very beginning, so 0 means
        // "starts with". An empty expected text matches any output.
        EXPECT_EQ(out.rfind(r.out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(r.err, 0), 0u) << err;
        EXPECT_FALSE(headless::windowopened()) << r.args[0];
    }
}

}  // namespace
}  // namespace evneb
