// A recording played back by the core alone (stages/recordedgame.h), as the
// browser plays it: every state it goes through is the state the game's own
// verifier goes through (evneb --verify --trace), it ends as the verifier
// says, a moment can be sought again in any order, and a recording that does
// not fit the game is refused.
#include "stages/recordedgame.h"
#include "program.h"
#include "services/datafiles.h"
#include "services/recordingformat.h"
#include "stages/snapshot.h"
#include "tests/support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

const fs::path here = fs::path(__FILE__).parent_path();

std::string campaignfile(int n)
{
    return readtext(fs::path(services::datafolder()) / "stages" / ("stage" + std::to_string(n) + ".stage"));
}

// Every moment of every attempt, as one JSON line each.
std::vector<std::string> traceof(recordedgame& game)
{
    std::vector<std::string> lines;
    for (std::size_t a = 0; a < game.attempts().size(); ++a) {
        const int frames = static_cast<int>(game.attempts()[a].keys.size());
        for (int f = 0; f <= frames; ++f) {
            game.seek(a, f);
            lines.push_back(tojson(snapshotof(game.now().s, game.now().watch)));
        }
    }
    return lines;
}

class RecordedGame : public headlessgame {
protected:
    scratchfolder folder;

    // The verifier's trace of the recording in `file`, and its verdict's JSON.
    std::vector<std::string> verifiedtrace(const fs::path& file, const std::vector<std::string>& more = {})
    {
        const fs::path trace = folder / "trace.jsonl";
        std::vector<std::string> args = {"--verify", file.string(), "--trace", trace.string(), "--force"};
        args.insert(args.end(), more.begin(), more.end());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = runprogram(args);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << file << ": " << err;
        std::vector<std::string> lines;
        std::istringstream in(readtext(trace));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        resetheadless();
        return lines;
    }
};

struct played {
    const char* file;  // under tests/ ("" for the demo)
    const char* outcome;
};

// The verdicts are those the board gives for each, from the verifier's JSON.
TEST_F(RecordedGame, GoesThroughTheVerifiersStatesAndEndsAsItSays)
{
    const played recordings[] = {
        {"", "score 1631"},
        {"golden/screens.rec", "score 1621"},
        {"golden/stage1.rec", "quit 32"},
        {"golden/stage2.rec", "quit 22"},
        {"golden/stage3.rec", "quit 22"},
        {"golden/stage4.rec", "quit 21"},
        {"routes/stage1.rec", "completion 47"},
        {"routes/stage2.rec", "completion 49"},
        {"routes/stage3.rec", "completion 76"},
        {"routes/stage4.rec", "completion 201"},
    };
    for (const played& p : recordings) {
        const fs::path file = *p.file ? here / p.file : fs::path(services::datafolder()) / "demo.rec";
        SCOPED_TRACE(file.string());
        const std::vector<std::string> verified = verifiedtrace(file);
        recordedgame game(readtext(file), file.string(), campaignfile);
        EXPECT_EQ(traceof(game), verified);
        EXPECT_EQ(game.outcome(), p.outcome);
    }
}

// A stage file of one's own, named by its hash on the recording's stage line.
TEST_F(RecordedGame, PlaysTheStageFileItsRecordingNames)
{
    const std::string stage = readtext(here / "stagefiles" / "custom.stage");
    writetext(folder / "custom.stage", stage);
    std::string text = services::headerline({}) + "\n" +
                       services::stageline("custom.stage", services::contenthash(stage)) + "\n" +
                       readtext(here / "stagefiles" / "custom.rec");
    writetext(folder / "custom.rec", text);
    const std::vector<std::string> verified = verifiedtrace(folder / "custom.rec");
    recordedgame game(text, "custom.rec", [&](int n) { return n == 0 ? stage : campaignfile(n); });
    EXPECT_EQ(traceof(game), verified);
    EXPECT_EQ(game.outcome(), "completion 32");
    ASSERT_EQ(game.attempts().size(), 2u);
    EXPECT_EQ(game.attempts()[1].life, 4);
}

// Back, forward and across attempts: each moment is the same whatever came before.
TEST_F(RecordedGame, SeeksAnyMomentInAnyOrder)
{
    const fs::path file = here / "golden" / "stage1.rec";
    recordedgame game(readtext(file), file.string(), campaignfile);
    const std::vector<std::string> all = traceof(game);
    const std::pair<std::size_t, int> order[] = {{1, 3}, {0, 20}, {0, 5}, {1, 0}, {0, 28}, {0, 27}};
    for (auto [a, f] : order) {
        game.seek(a, f);
        const std::size_t line = (a == 0 ? 0 : game.attempts()[0].keys.size() + 1) + static_cast<std::size_t>(f);
        EXPECT_EQ(tojson(snapshotof(game.now().s, game.now().watch)), all.at(line)) << a << ", " << f;
    }
}

struct misfit {
    const char* name;
    const char* change;  // what replaces the line of stage 1's route that says how it ended
    int line;            // the line the refusal names
};

TEST_F(RecordedGame, RefusesARecordingThatDoesNotFitTheGame)
{
    const std::string route = readtext(here / "routes" / "stage1.rec");
    const std::size_t end = route.find("end 1 completion 47");
    ASSERT_NE(end, std::string::npos);
    const int endline = static_cast<int>(std::count(route.begin(), route.begin() + end, '\n')) + 1;
    const misfit cases[] = {
        {"an end that did not happen", "end 1 death 47", endline},
        {"a frame too many", "frame R\nend 1 completion 48", endline},
        {"cut short before its end", "", endline - 1},
        {"more after its end", "end 1 completion 47\nframe -", endline + 1},
    };
    for (const misfit& m : cases) {
        SCOPED_TRACE(m.name);
        std::string text = route;
        text.replace(end, std::string("end 1 completion 47").size(), m.change);
        try {
            recordedgame game(text, "route.rec", campaignfile);
            ADD_FAILURE() << "it was played";
        } catch (const services::badrecording& bad) {
            EXPECT_EQ(bad.line, m.line) << bad.what;
        }
    }
}

}  // namespace
}  // namespace evneb
