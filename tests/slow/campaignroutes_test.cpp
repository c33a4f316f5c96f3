// The route finder's answers for the four campaign stages, read from their
// stage files: each a full search of every state that could win sooner, a few
// seconds each under the sanitizers, so this runs with the slow tier.
#include "services/stagefiles.h"
#include "stages/routefinder.h"
#include "stages/stages.h"
#include "tests/support.h"

#include <string>

namespace evneb {
namespace {

using CampaignRoutes = headlessgame;

struct fewest {
    int stage;
    int frames;
};

// Stage 4 is won by the countdown alone, in its 201st frame.
const fewest campaign[] = {{1, 47}, {2, 49}, {3, 76}, {4, 201}};

TEST_F(CampaignRoutes, EachStageIsWonInItsFewestFrames)
{
    for (const fewest& f : campaign) {
        const routeanswer a = findroute(services::loadstagefile(campaignstagefile(f.stage)));
        EXPECT_EQ(a.verdict, routeverdict::won) << "stage " << f.stage << ": " << a.proof;
        EXPECT_EQ(a.frames, f.frames) << "stage " << f.stage;
        EXPECT_EQ(a.script.size(), static_cast<std::size_t>(f.frames)) << "stage " << f.stage;
        // The routes kept in tests/routes are among the fewest.
        EXPECT_EQ(framekeys(routescript(f.stage)).size(), a.script.size()) << "stage " << f.stage;
    }
}

}  // namespace
}  // namespace evneb
