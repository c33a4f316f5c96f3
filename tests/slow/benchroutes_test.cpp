// The route finder on the stages of tests/routebench, the benchmark set of
// stages at the format's limits (tools/routebench.cpp times them): those it
// decides, with their answers and the reasons for them, each win's route
// played through the stage runner; those beyond it, with why. Seconds each
// under the sanitizers, so this runs with the slow tier.
#include "services/stagefiles.h"
#include "stages/routefinder.h"
#include "tests/support.h"

#include <filesystem>
#include <string>

namespace evneb {
namespace {

using BenchRoutes = headlessgame;

std::string benchstage(const std::string& name)
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "routebench" / (name + ".stage")).string();
}

struct decided {
    const char* name;
    routeverdict verdict;
    int frames;         // won: the fewest frames
    const char* proof;  // part of the proof it must give
};

const decided answers[] = {
    {"crowd", routeverdict::won, 10000, "a line lives through the countdown"},
    {"floors63", routeverdict::won, 10000, "a line comes back to a state it was in 1 frame before"},
    {"longfall", routeverdict::won, 21, "and the fewest is 21"},
    {"plunge", routeverdict::won, 10000, "a line falls below every floor"},
    {"spiked", routeverdict::cannot, 0, "without touching a fixed spike"},
};

TEST_F(BenchRoutes, TheStagesItDecidesAreAnsweredWithTheirReasons)
{
    for (const decided& d : answers) {
        SCOPED_TRACE(d.name);
        const services::stagefile file = services::loadstagefile(benchstage(d.name));
        const routeanswer a = findroute(file);
        EXPECT_EQ(a.verdict, d.verdict) << a.proof;
        EXPECT_NE(a.proof.find(d.proof), std::string::npos) << a.proof;
        if (d.verdict != routeverdict::won) continue;
        EXPECT_EQ(a.frames, d.frames);
        const routetrace trace = traceroute(file, a.script);
        EXPECT_EQ(trace.end, ending::completion);
        EXPECT_EQ(static_cast<int>(trace.places.size()) - 1, d.frames);
    }
}

// Beyond it within its limits: it says where it ran out, and what it knows.
TEST_F(BenchRoutes, TheStagesBeyondItSayWhy)
{
    routelimits limits;
    limits.seconds = 5;
    const routeanswer chasers = findroute(services::loadstagefile(benchstage("chasers62")), limits);
    EXPECT_EQ(chasers.verdict, routeverdict::undecided);
    EXPECT_NE(chasers.proof.find("(during a line through the countdown, at frame "), std::string::npos)
        << chasers.proof;
    EXPECT_NE(chasers.proof.find("the longest line found lives through "), std::string::npos) << chasers.proof;
    const routeanswer gap = findroute(services::loadstagefile(benchstage("gap")), limits);
    EXPECT_EQ(gap.verdict, routeverdict::undecided);
    EXPECT_NE(gap.proof.find("; a win in 90 frames was found, fewer not ruled out"), std::string::npos) << gap.proof;
    EXPECT_EQ(gap.frames, 90);
}

}  // namespace
}  // namespace evneb
