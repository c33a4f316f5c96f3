// Construction and set-up of the world objects.
#include "world/objects.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace evneb {

// Stages hand objects around by reference; a copy would silently fork a
// hero's or a laser's state.
static_assert(!std::is_copy_constructible_v<figure> && !std::is_copy_assignable_v<figure>);
static_assert(!std::is_copy_constructible_v<hero> && !std::is_copy_assignable_v<hero>);
static_assert(!std::is_copy_constructible_v<enemy1> && !std::is_copy_constructible_v<enemy3>);
static_assert(!std::is_copy_constructible_v<spike> && !std::is_copy_constructible_v<floor>);
static_assert(!std::is_copy_constructible_v<laser> && !std::is_copy_constructible_v<keyy>);
static_assert(!std::is_copy_constructible_v<exitstg>);
// No virtual functions: a call on one of these types is bound at compile time, and adding a
// virtual method to any of them stops the build here.
static_assert(!std::is_polymorphic_v<hero> && !std::is_polymorphic_v<enemy1> && !std::is_polymorphic_v<enemy3> &&
              !std::is_polymorphic_v<spike>);

TEST(Objects, FreshHeroIsAirborneShieldedAndKeyless)
{
    // Nothing is set after construction, so these values must come from the type itself; a field
    // it forgot would hold whatever was in memory.
    hero h;
    EXPECT_EQ(h.jumping, 0);
    EXPECT_EQ(h.jumpcount, 0);
    EXPECT_EQ(h.jump, 1);
    EXPECT_FALSE(h.keypickedd());
    EXPECT_EQ(h.moved, 0);
}

TEST(Objects, UnplacedPatrollerStandsAt550And400)
{
    enemy1 e;
    EXPECT_EQ(e.wherex(), 550);
    EXPECT_EQ(e.wherey(), 400);
}

TEST(Objects, FreshChaserHasNoBoost)
{
    enemy3 c;
    EXPECT_EQ(c.boost, 0);
}

TEST(Objects, FloorRightEndFollowsItsTiles)
{
    struct row {
        int tiles, x, y, x2;
    };
    // A tile is 50 wide, so the right end is x + 50 * tiles: 20 + 150 = 170, -30 + 50 = 20 and 0 +
    // 600 = 600.
    const row rows[] = {
        {3, 20, 400, 170},
        {1, -30, 100, 20},
        {12, 0, 430, 600},
    };
    for (const row& r : rows) {
        floor f;
        // The tile count is set before the place, and the right end is checked for that order
        // only.
        f.setblocknum(r.tiles);
        f.setloc(r.x, r.y);
        EXPECT_EQ(f.wherex1(), r.x) << r.tiles << " tiles at " << r.x;
        EXPECT_EQ(f.wherex2(), r.x2) << r.tiles << " tiles at " << r.x;
        EXPECT_EQ(f.wherey(), r.y);
        EXPECT_EQ(f.rblocknum(), r.tiles);
    }
}

TEST(Objects, LaserTakesXsThenYsThenTypeThenPhase)
{
    laser l;
    // Six plain ints compile in any order, so the values all differ: a swapped pair, even 320 and
    // 321, would show in the checks below.
    l.setloc(320, 321, 200, 400, 1, 35);
    EXPECT_EQ(l.wherex1(), 320);
    EXPECT_EQ(l.wherex2(), 321);
    EXPECT_EQ(l.wherey1(), 200);
    EXPECT_EQ(l.wherey2(), 400);
    EXPECT_EQ(l.rtype(), 1);
    EXPECT_EQ(l.phase, 35);
}

TEST(Objects, PlacementReadsBack)
{
    hero h;
    // A place left of the screen must be stored as given, not pulled back to 0.
    h.setloc(-30, 470);
    EXPECT_EQ(h.wherex(), -30);
    EXPECT_EQ(h.wherey(), 470);

    enemy3 c;
    c.setloc(610, 450);
    EXPECT_EQ(c.wherex(), 610);
    EXPECT_EQ(c.wherey(), 450);

    spike s;
    s.setloc(200, 380);
    s.setphase(15);
    EXPECT_EQ(s.wherex(), 200);
    EXPECT_EQ(s.wherey(), 380);
    EXPECT_EQ(s.phase, 15);

    keyy k;
    k.setloc(580, 60);
    EXPECT_EQ(k.wherex(), 580);
    EXPECT_EQ(k.wherey(), 60);

    exitstg e;
    e.setloc(10, 20);
    EXPECT_EQ(e.wherex(), 10);
    EXPECT_EQ(e.wherey(), 20);
}

}  // namespace evneb
