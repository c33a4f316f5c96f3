// Patrollers and chasers.
#include "world/objects.h"

#include <gtest/gtest.h>

namespace evneb {

// Tables of starting points and expected end points pin down how the two kinds of enemy move. A
// test places an enemy with setloc, calls move one or more times and compares the coordinates. The
// patroller is told a direction and an extra to add to its 10 pixel step, while the chaser is
// given the hero and works out its own step: 3 pixels, or 6 when boost is 3. Coordinates are in
// pixels and y grows downwards.
TEST(Patroller, WrapsAtTheEdgeAhead)
{
    // Directions 1 to 4 are left, up, right and down. From x -25, one call in direction 1 gives
    // -35, which is past -30 and becomes 640; the next gives 630. The edge behind is not tested,
    // so a patroller at x 800 walks left for 83 calls to reach -30 and wraps on the 84th.
    struct row {
        int x, y, direction, extra, calls, endx, endy;
    };
    // clang-format off
    const row rows[] = {
        {-25, 200, 1, 0, 1, 640, 200},  // crosses -30 and wraps in the same call
        {-25, 200, 1, 0, 2, 630, 200},
        {-20, 200, 1, 0, 1, -30, 200},  // exactly on the edge has not crossed
        {0, 200, 1, 10, 1, -20, 200},
        {100, 475, 4, 0, 1, 100, -30},
        {100, 470, 4, 0, 1, 100, 480},
        {100, -25, 2, 0, 1, 100, 480},
        {100, 5, 2, 10, 2, 100, 480},  // 5, -15, then -35 wraps
        {635, 100, 3, 0, 1, -30, 100},
        {630, 100, 3, 0, 1, 640, 100},
        {800, 320, 1, 0, 1, 790, 320},  // set up right of the screen: walks in without wrapping
        {800, 320, 1, 0, 17, 630, 320},
        {800, 320, 1, 0, 83, -30, 320},
        {800, 320, 1, 0, 84, 640, 320},
        {-100, 50, 3, 10, 3, -40, 50},  // set up left of the screen: walks in
        {300, 300, 0, 10, 1, 300, 300},  // no such direction: stays put
        {300, 300, 5, 10, 1, 300, 300},
    };
    // clang-format on
    for (const row& r : rows) {
        enemy1 e;
        e.setloc(r.x, r.y);
        for (int call = 0; call < r.calls; ++call) e.move(r.direction, r.extra);
        EXPECT_EQ(e.x, r.endx) << "from " << r.x << ", " << r.y << " direction " << r.direction << " after " << r.calls;
        EXPECT_EQ(e.y, r.endy) << "from " << r.x << ", " << r.y << " direction " << r.direction << " after " << r.calls;
        EXPECT_EQ(e.direction, r.direction);
    }
}

// The calls take x to 290, y to 320, x to 310 and y to 310, so neither an extra nor a direction
// may carry over into the next call.
TEST(Patroller, EachMoveUsesOnlyItsDirection)
{
    enemy1 e;
    e.setloc(300, 300);
    e.move(1, 0);
    e.move(4, 10);
    e.move(3, 10);
    e.move(2, 0);
    EXPECT_EQ(e.x, 310);
    EXPECT_EQ(e.y, 310);
    EXPECT_EQ(e.direction, 2);
    // An unknown direction moves nothing, even with an extra, but it is still stored.
    e.move(0, 10);
    EXPECT_EQ(e.x, 310);
    EXPECT_EQ(e.y, 310);
    EXPECT_EQ(e.direction, 0);
}

// At this range a step is 6 pixels. A gap of 3 to the right or below is left alone, but from y 197
// the chaser steps past the hero to 203. The row at x 250 is 150 away, so it moves 3, to 247.
TEST(Chaser, StepsFollowTheRuleOrder)
{
    struct row {
        int x, y, endx, endy;
    };
    // The hero stands at (100, 200).
    // clang-format off
    const row rows[] = {
        {106, 206, 100, 200}, {100, 210, 100, 204}, {103, 200, 103, 200}, {87, 200, 93, 200},
        {100, 203, 100, 203}, {100, 197, 100, 203}, {104, 210, 98, 204},  {249, 200, 243, 200},
        {250, 200, 247, 200}, {100, 200, 100, 200},
    };
    // clang-format on
    for (const row& r : rows) {
        hero h;
        h.setloc(100, 200);
        enemy3 c;
        c.setloc(r.x, r.y);
        c.move(h);
        EXPECT_EQ(c.x, r.endx) << "from " << r.x << ", " << r.y;
        EXPECT_EQ(c.y, r.endy) << "from " << r.x << ", " << r.y;
        EXPECT_EQ(h.x, 100);
        EXPECT_EQ(h.y, 200);
    }
}

// Four diagonal steps of 6 carry the chaser past the hero's y, to 204. The fifth goes back up to
// 198 while closing the last gap in x, and the sixth goes down to 204, where it rests instead of
// at 200.
TEST(Chaser, PathFrom130And180)
{
    hero h;
    h.setloc(100, 200);
    enemy3 c;
    c.setloc(130, 180);
    struct point {
        int x, y;
    };
    const point path[] = {{124, 186}, {118, 192}, {112, 198}, {106, 204},
                          {100, 198}, {100, 204}, {100, 204}, {100, 204}};
    int call = 1;
    for (const point& p : path) {
        // The same chaser walks the whole path, so each point is also the start of the next call.
        c.move(h);
        EXPECT_EQ(c.x, p.x) << "call " << call;
        EXPECT_EQ(c.y, p.y) << "call " << call;
        ++call;
    }
}

// The limit is exclusive and holds for each axis: 149 and 149 give boost 3 and steps of 6, while
// 150 on one axis gives boost 0 and steps of 3 on both.
TEST(Chaser, BoostNeedsBothDistancesBelow150)
{
    struct row {
        int x, y, boost, endx, endy;
    };
    // The hero stands at (300, 300).
    // clang-format off
    const row rows[] = {
        {449, 449, 3, 443, 443},
        {151, 151, 3, 157, 157},
        {450, 449, 0, 447, 446},
        {449, 450, 0, 446, 447},
        {150, 300, 0, 153, 300},
        {151, 449, 3, 157, 443},  // one row for each diagonal
        {449, 151, 3, 443, 157},
        {150, 449, 0, 153, 446},
        {450, 151, 0, 447, 154},
    };
    // clang-format on
    for (const row& r : rows) {
        hero h;
        h.setloc(300, 300);
        enemy3 c;
        c.setloc(r.x, r.y);
        c.boost = 3 - r.boost;  // the previous value must not matter
        c.move(h);
        EXPECT_EQ(c.boost, r.boost) << "from " << r.x << ", " << r.y;
        EXPECT_EQ(c.x, r.endx) << "from " << r.x << ", " << r.y;
        EXPECT_EQ(c.y, r.endy) << "from " << r.x << ", " << r.y;
    }
}

// The gaps start at 590 and 405, far above 150, so three calls without boost end at (601, 441).
TEST(Chaser, FarAwayClimbsDiagonallyThreeAtATime)
{
    hero h;
    h.setloc(20, 45);
    enemy3 c;
    c.setloc(610, 450);
    for (int call = 1; call <= 3; ++call) {
        c.move(h);
        EXPECT_EQ(c.x, 610 - 3 * call);
        EXPECT_EQ(c.y, 450 - 3 * call);
        EXPECT_EQ(c.boost, 0);
    }
}

}  // namespace evneb
