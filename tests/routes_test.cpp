// The fewest-frame winning route of each stage, found by tools/routefinder
// and kept in tests/routes/, played through the stage runner.
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "tests/support.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace evneb {
namespace {

using Routes = headlessgame;

struct winningroute {
    int stage;
    int frames;  // the iteration that completes the stage
};

// Stage 4 always takes 201 iterations: the countdown shown as 200 .. 0.
const winningroute routes[] = {{1, 47}, {2, 49}, {3, 76}, {4, 201}};

// Every frame's state and picture on these routes is kept in tests/golden
// and checked by tests/golden.sh; here, what the routes are for.
TEST_F(Routes, EachCompletesItsStageOnItsLastFrame)
{
    for (const winningroute& r : routes) {
        script lines = routescript(r.stage);
        ASSERT_EQ(framekeys(lines).size(), static_cast<std::size_t>(r.frames)) << "stage " << r.stage;
        startcampaign(r.stage);
        hero::life = 3;  // completion gives all five back
        // The run stops at the stage's end, so the last frame is the first that ends it.
        const snapshot last = playscript(r.stage, lines).back();
        EXPECT_EQ(last.frame, r.frames) << "stage " << r.stage;
        EXPECT_EQ(last.end, ending::completion) << "stage " << r.stage;
        EXPECT_EQ(last.level, r.stage + 1) << "stage " << r.stage;
        EXPECT_EQ(last.life, 5) << "stage " << r.stage;
        // Every frame but the completing one ends with Frame end.
        EXPECT_EQ(last.timebonus, 2000 - (r.frames - 1)) << "stage " << r.stage;
    }
}

TEST_F(Routes, InARowLeaveTheBestScore)
{
    startcampaign();
    for (const winningroute& r : routes) {
        hero::level = r.stage;
        ASSERT_EQ(playscript(r.stage, routescript(r.stage)).back().end, ending::completion) << "stage " << r.stage;
    }
    // 2000 less (47 - 1) + (49 - 1) + (76 - 1) + (201 - 1).
    EXPECT_EQ(hero::timebonus, 1631);
    EXPECT_EQ(hero::level, 5);
}

}  // namespace
}  // namespace evneb
