// The hero's steering, jumping, floors, key and exit.
#include "world/objects.h"

#include <gtest/gtest.h>

#include <vector>

namespace evneb {

namespace {

// Single calls and whole simulated frames check how the hero steers, jumps, lands, takes the key
// and leaves. runframe plays one frame in a fixed order, move, fall, then the floor tests, and
// records the state between the steps in this struct, so that a test can tell a wrong rise from a
// wrong landing. The hero carries jump, which is 0 when standing and 1 when airborne, and jumping,
// which is 1 while a rise is in progress. The two are separate: a floor can hold the hero while
// the rise still runs.
struct frameresult {
    int yaftermove, jumping, jumpcount, yafterfall;
    bool held;
    int yatend, jumpatend;
};

// One frame of the hero's part of the stage loop: steer, fall, test the
// floors in order, and stand the hero if any of them held it.
frameresult runframe(hero& h, const std::vector<floor*>& floors, heroinput keys = {})
{
    // The braces zero the record, so held stays false unless a floor sets it.
    frameresult r{};
    h.move(keys);
    r.yaftermove = h.y;
    r.jumping = h.jumping;
    r.jumpcount = h.jumpcount;
    fall(h);
    r.yafterfall = h.y;
    // Every floor is tested, even after a hit. holdh also writes the hero's y and jump, so the
    // order of the list matters.
    for (floor* f : floors)
        if (holdh(*f, h)) r.held = true;
    // A floor that misses sets jump back to 1, even if an earlier one held the hero. Without this
    // line, standing on any floor but the last would count as airborne and Up would be ignored.
    if (r.held) h.setjump(0);
    r.yatend = h.y;
    r.jumpatend = h.jump;
    return r;
}

// A tile is 50 pixels wide, so three tiles at x 20 reach to 170. The window in which holdh catches
// the hero depends on both the tile count and the position.
void placefloor(floor& f, int tiles, int x, int y)
{
    f.setblocknum(tiles);
    f.setloc(x, y);
}

// The flags are left, right and up, in that order.
const heroinput up{false, false, true};

// A hero standing on its floor, as the loop leaves it after a frame on the ground.
void stand(hero& h, int x, int y)
{
    h.setloc(x, y);
    // A new hero counts as airborne, and without this call the first Up would do nothing.
    h.setjump(0);
}

}  // namespace

// The first frame lifts by 70 and the next five by 30, each followed by a fall of 20. The larger
// start takes the hero to 350, 50 above the floor; with 30 alone it would be at 390, within the
// floor's reach, and be pulled back at once. The rise ends in frame 6. In frame 10 the fall
// reaches 380, less than 30 from the floor, and the hero is set on 400.
TEST(HeroJump, TenFramesFromAFloor)
{
    floor ground;
    placefloor(ground, 3, 20, 400);
    hero h;
    stand(h, 50, 400);

    // clang-format off
    const frameresult expected[] = {
        {330, 1, 2, 350, false, 350, 1},
        {320, 1, 3, 340, false, 340, 1},
        {310, 1, 4, 330, false, 330, 1},
        {300, 1, 5, 320, false, 320, 1},
        {290, 1, 6, 310, false, 310, 1},
        {280, 0, 0, 300, false, 300, 1},
        {300, 0, 0, 320, false, 320, 1},
        {320, 0, 0, 340, false, 340, 1},
        {340, 0, 0, 360, false, 360, 1},
        {360, 0, 0, 380, true, 400, 0},
    };
    // clang-format on
    int frame = 1;
    for (const frameresult& want : expected) {
        // Up is held in the first frame only; the rise then goes on by itself.
        frameresult got = runframe(h, {&ground}, {false, false, frame == 1});
        EXPECT_EQ(got.yaftermove, want.yaftermove) << "frame " << frame;
        EXPECT_EQ(got.jumping, want.jumping) << "frame " << frame;
        EXPECT_EQ(got.jumpcount, want.jumpcount) << "frame " << frame;
        EXPECT_EQ(got.yafterfall, want.yafterfall) << "frame " << frame;
        EXPECT_EQ(got.held, want.held) << "frame " << frame;
        EXPECT_EQ(got.yatend, want.yatend) << "frame " << frame;
        EXPECT_EQ(got.jumpatend, want.jumpatend) << "frame " << frame;
        ++frame;
    }
    // A jump leaves x alone but counts as the player having moved.
    EXPECT_EQ(h.x, 50);
    EXPECT_EQ(h.moved, 1);
}

// Landing in frame 10 sets jump to 0 and y to exactly 400, so frame 11 starts a new jump from the
// same state and no drift builds up.
TEST(HeroJump, HeldUpRepeatsTheSameJump)
{
    floor ground;
    placefloor(ground, 3, 20, 400);
    hero h;
    stand(h, 50, 400);

    const int ends[] = {350, 340, 330, 320, 310, 300, 320, 340, 360, 400};
    for (int jump = 1; jump <= 3; ++jump)
        for (int frame = 0; frame < 10; ++frame)
            EXPECT_EQ(runframe(h, {&ground}, up).yatend, ends[frame]) << "jump " << jump << " frame " << frame + 1;
}

// After frame 1 the hero is at 350, exactly 30 from the upper floor, which is just out of reach.
// Frame 2 brings it to 340 and the floor sets it on 320. From then on the rise of 30 and the fall
// of 20 leave it at 310, from where the floor pulls it back to 320, until the rise ends in frame
// 6.
TEST(HeroJump, OntoAFloorEightyPixelsHigher)
{
    floor lower, upper;
    placefloor(lower, 4, 0, 400);
    placefloor(upper, 2, 40, 320);
    hero h;
    stand(h, 60, 400);

    struct row {
        int yaftermove, jumping, yafterfall;
        bool held;
        int yatend, jumpatend;
    };
    // clang-format off
    const row rows[] = {
        {330, 1, 350, false, 350, 1},  // 50 from the lower floor, 30 from the upper
        {320, 1, 340, true, 320, 0},
        {290, 1, 310, true, 320, 0},  // the rise goes on while the upper floor holds it
        {290, 1, 310, true, 320, 0},
        {290, 1, 310, true, 320, 0},
        {290, 0, 310, true, 320, 0},
        {320, 0, 340, true, 320, 0},
        {320, 0, 340, true, 320, 0},
    };
    // clang-format on
    int frame = 1;
    for (const row& want : rows) {
        frameresult got = runframe(h, {&lower, &upper}, {false, false, frame == 1});
        EXPECT_EQ(got.yaftermove, want.yaftermove) << "frame " << frame;
        EXPECT_EQ(got.jumping, want.jumping) << "frame " << frame;
        EXPECT_EQ(got.yafterfall, want.yafterfall) << "frame " << frame;
        EXPECT_EQ(got.held, want.held) << "frame " << frame;
        EXPECT_EQ(got.yatend, want.yatend) << "frame " << frame;
        EXPECT_EQ(got.jumpatend, want.jumpatend) << "frame " << frame;
        ++frame;
    }
}

// A new jump needs jump at 0 and the old rise finished. Jump is 0 from frame 2, but the rise runs
// through frame 6, so the next lift of 70 comes in frame 7: 320 - 70 = 250.
TEST(HeroJump, HeldUpWaitsForTheRiseToEnd)
{
    floor lower, upper;
    placefloor(lower, 4, 0, 400);
    placefloor(upper, 2, 40, 320);
    hero h;
    stand(h, 60, 400);

    // Standing on the upper floor from frame 2 does not let Up restart the rise.
    const int aftermove[] = {330, 320, 290, 290, 290, 290, 250};
    for (int frame = 1; frame <= 7; ++frame)
        EXPECT_EQ(runframe(h, {&lower, &upper}, up).yaftermove, aftermove[frame - 1]) << "frame " << frame;
}

// An Up that is refused does not count as the player having moved either.
TEST(HeroJump, UpInTheAirChangesNothing)
{
    hero h;  // fresh: airborne until a floor holds it
    h.setloc(100, 200);
    h.move(up);
    EXPECT_EQ(h.y, 200);
    EXPECT_EQ(h.jumping, 0);
    EXPECT_EQ(h.jumpcount, 0);
    EXPECT_EQ(h.moved, 0);
}

// The first fall ends at 370, exactly 30 above the floor, which is not yet a hold. The second
// reaches 390 and is set on 400.
TEST(HeroJump, DroppedFiftyAboveAFloorLandsInFrameTwo)
{
    floor ground;
    placefloor(ground, 3, 20, 400);
    hero h;
    h.setloc(50, 350);
    frameresult first = runframe(h, {&ground});
    EXPECT_FALSE(first.held);
    EXPECT_EQ(first.yatend, 370);
    frameresult second = runframe(h, {&ground});
    EXPECT_TRUE(second.held);
    EXPECT_EQ(second.yatend, 400);
    EXPECT_EQ(second.jumpatend, 0);
}

// Steps of 20 keep the remainder of the starting x, so the farthest point depends on it: from 10
// the hero stops at 550, from 20 at 560. The longest way takes 27 steps, so 40 frames are enough
// to reach the stop and push against it.
TEST(HeroSteering, ReachOfTheArrowKeys)
{
    struct row {
        int startx;
        heroinput keys;
        int farthest;
    };
    const row rows[] = {
        {10, {true, false, false}, -30},
        {10, {false, true, false}, 550},
        {20, {true, false, false}, -20},
        {20, {false, true, false}, 560},
    };
    for (const row& r : rows) {
        hero h;
        h.setloc(r.startx, 300);
        for (int frame = 0; frame < 40; ++frame) h.move(r.keys);
        EXPECT_EQ(h.x, r.farthest) << "from " << r.startx;
        EXPECT_EQ(h.y, 300);
        EXPECT_EQ(h.moved, 1);
    }
}

// An x of -30 or 560 is allowed, while -40 or 570 is undone by a step back of 20. A key that is
// pushed back still sets moved.
TEST(HeroSteering, StepsOfTwentyAndThePushBack)
{
    struct row {
        int startx;
        bool left, right;
        int endx, moved;
    };
    // clang-format off
    const row rows[] = {
        {100, true, false, 80, 1},
        {100, false, true, 120, 1},
        {100, true, true, 100, 1},  // both held: no net step, but the player has moved
        {100, false, false, 100, 0},
        {-30, true, false, -30, 1},  // -50 is pushed back
        {-10, true, false, -30, 1},
        {-20, true, false, -20, 1},  // -40 is pushed back
        {550, false, true, 550, 1},  // 570 is pushed back
        {540, false, true, 560, 1},
        {560, false, true, 560, 1},  // 580 is pushed back
    };
    // clang-format on
    for (const row& r : rows) {
        // moved is not reset once set, so each row needs a new hero.
        hero h;
        h.setloc(r.startx, 300);
        h.move({r.left, r.right, false});
        EXPECT_EQ(h.x, r.endx) << "from " << r.startx << " left " << r.left << " right " << r.right;
        EXPECT_EQ(h.moved, r.moved) << "from " << r.startx;
    }
}

// The second call has no key held and must leave the flag set.
TEST(HeroSteering, MovedNeverGoesBack)
{
    hero h;
    h.setloc(100, 300);
    h.move({false, true, false});
    h.move({});
    EXPECT_EQ(h.moved, 1);
}

// A hold needs less than 30 between hero and floor in y, and x strictly between x1 - 70 and x2 -
// 30, here -50 and 140.
TEST(Floors, HoldWindowEdges)
{
    struct row {
        int x, y;
        bool held;
    };
    // Three tiles at (20, 400): x1 20, x2 170.
    // clang-format off
    const row rows[] = {
        {50, 429, true},  {50, 371, true},  {50, 430, false}, {50, 370, false},
        {-50, 400, false}, {-49, 400, true}, {139, 400, true}, {140, 400, false},
        {-49, 371, true}, {139, 429, true},
    };
    // clang-format on
    for (const row& r : rows) {
        floor f;
        placefloor(f, 3, 20, 400);
        hero h;
        h.setloc(r.x, r.y);
        h.setjump(r.held ? 1 : 0);  // the opposite of what the test must write
        EXPECT_EQ(holdh(f, h), r.held) << "at " << r.x << ", " << r.y;
        EXPECT_EQ(h.jump, r.held ? 0 : 1) << "at " << r.x << ", " << r.y;
        EXPECT_EQ(h.x, r.x);
        // A hold puts the hero exactly on the floor's y, and a miss leaves y as it was.
        EXPECT_EQ(h.y, r.held ? 400 : r.y) << "at " << r.x << ", " << r.y;
    }
}

// The first floor sets y to 400 and jump to 0; the second misses and sets jump to 1 but keeps the
// y. This is why runframe sets jump once more after its loop.
TEST(Floors, MissAfterAHitLeavesTheHeroAirborne)
{
    floor near, far;
    placefloor(near, 3, 20, 400);
    placefloor(far, 3, 300, 200);
    hero h;
    h.setloc(50, 410);
    EXPECT_TRUE(holdh(near, h));
    EXPECT_EQ(h.jump, 0);
    EXPECT_FALSE(holdh(far, h));
    EXPECT_EQ(h.jump, 1);
    EXPECT_EQ(h.y, 400);
}

// The step is constant and does not stop at the top of the screen: -15 + 20 = 5.
TEST(Floors, FallIsTwentyEveryTime)
{
    hero h;
    h.setloc(70, -15);
    fall(h);
    EXPECT_EQ(h.y, 5);
    EXPECT_EQ(h.x, 70);
}

// Both distances must be below 20, so (20, 19) misses because of x alone.
TEST(HeroKey, PickUpReach)
{
    struct row {
        int dx, dy;
        bool picked;
    };
    // clang-format off
    const row rows[] = {
        {19, 19, true}, {-19, -19, true}, {0, 0, true},
        {20, 0, false}, {-20, 0, false}, {0, 20, false}, {0, -20, false}, {20, 19, false},
    };
    // clang-format on
    for (const row& r : rows) {
        keyy k;
        k.setloc(300, 200);
        hero h;
        h.setloc(300 + r.dx, 200 + r.dy);
        h.pickkey(k);
        EXPECT_EQ(h.keypickedd(), r.picked) << "at " << r.dx << ", " << r.dy;
    }
}

// The second call is out of reach and must not take the key away again.
TEST(HeroKey, StaysCollected)
{
    keyy k;
    k.setloc(300, 200);
    hero h;
    h.setloc(300, 200);
    h.pickkey(k);
    h.setloc(0, 0);
    h.pickkey(k);
    EXPECT_TRUE(h.keypickedd());
}

// With the key, the hero must be less than 35 to either side of the exit and between 10 and 70
// below it, limits excluded. Without the key, even a spot within reach does not let the hero out.
TEST(HeroExit, ReachOfTheExit)
{
    struct row {
        bool key;
        int dx, dy;  // hero minus exit
        bool out;
    };
    // clang-format off
    const row rows[] = {
        {true, 34, 40, true},  {true, -34, 40, true}, {true, 35, 40, false}, {true, -35, 40, false},
        {true, 0, 11, true},   {true, 0, 69, true},   {true, 0, 10, false},  {true, 0, 70, false},
        {false, 0, 40, false}, {false, 34, 11, false},
    };
    // clang-format on
    for (const row& r : rows) {
        keyy k;
        k.setloc(500, 100);
        exitstg e;
        e.setloc(400, 300);
        hero h;
        // The key is collected by standing on it, so the hero has to be placed there first and
        // moved to the exit afterwards.
        if (r.key) {
            h.setloc(500, 100);
            h.pickkey(k);
        }
        h.setloc(400 + r.dx, 300 + r.dy);
        EXPECT_EQ(h.exitstage(k, e), r.out) << "key " << r.key << " at " << r.dx << ", " << r.dy;
    }
}

}  // namespace evneb
