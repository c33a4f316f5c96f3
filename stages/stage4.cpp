// Stage 4, the safe: NEB survives among patrollers, two chasers and two
// fading spikes until the backup has come the last of its 200 steps.
#include "stages/layout.h"

namespace evneb {

namespace {

// The stage's pointers lead into this one block, so it has to stay at a fixed address for as long
// as the stage is in use; makestage4 makes it on the heap and hands a share to the stage.
struct safe {
    hero h;
    floor f[9];
    enemy1 p[5];
    enemy3 c[2];
    spike s[2];
};

// The calls are made in a set order: floors, fading spikes, the hero, the enemies, then the lives
// and the distance.
void displev4stg4(composition& c, floor& f1, floor& f2, floor& f3, floor& f4, floor& f5, floor& f6, floor& f7,
                  floor& f8, floor& f9, hero& h, enemy1& p1, enemy1& p2, enemy1& p3, enemy1& p4, enemy1& p5, enemy3& c1,
                  enemy3& c2, spike& s1, spike& s2, int distance)
{
    for (floor* f : {&f1, &f2, &f3, &f4, &f5, &f6, &f7, &f8, &f9}) c.tiles(*f);
    c.fadingspike(s1);
    c.fadingspike(s2);
    c.sprite(h);  // no shield in this stage
    for (figure* e : std::initializer_list<figure*>{&p1, &p2, &p3, &p4, &p5, &c1, &c2}) c.sprite(*e);
    c.lives("NEB");
    c.distance(distance);
}

}  // namespace

stage makestage4()
{
    auto o = std::make_shared<safe>();
    // These four helpers count from 1 while the arrays count from 0, so F(1) is f[0] and F(9) is
    // f[8]. They hold o by reference, which is enough because they are called only within this
    // function.
    auto F = [&o](int n) { return &o->f[n - 1]; };
    auto P = [&o](int n) { return &o->p[n - 1]; };
    auto C = [&o](int n) { return &o->c[n - 1]; };
    auto S = [&o](int n) { return &o->s[n - 1]; };

    o->h.setloc(230, 170);
    // A 3 x 3 grid of two-tile floors, row by row from the top.
    // clang-format off
    //        tiles   x1    y
    lay(*F(1), 2,   70, 100);
    lay(*F(2), 2,  250, 100);
    lay(*F(3), 2,  430, 100);
    lay(*F(4), 2,   70, 200);
    lay(*F(5), 2,  250, 200);
    lay(*F(6), 2,  430, 200);
    lay(*F(7), 2,   70, 300);
    lay(*F(8), 2,  250, 300);
    lay(*F(9), 2,  430, 300);
    P(1)->setloc(70, 300);
    P(2)->setloc(160, 50);
    P(3)->setloc(340, 200);
    P(4)->setloc(600, 200);
    P(5)->setloc(60, 100);
    C(1)->setloc(600, 400);
    C(2)->setloc(50, 400);
    //          x    y  phase
    lay(*S(1), 260, 200, 30);
    lay(*S(2), 410, 100, 30);
    // clang-format on

    stage s;
    s.number = 4;
    s.music = platform::music::safe;
    s.background = "data/safe.bmp";
    s.player = &o->h;
    s.holdlist = {F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9)};
    // Both lists name the same nine floors in the same order, so a floor added to the grid enters
    // both through the line above.
    s.holdchain = s.holdlist;
    // clang-format off
    //            patroller  dir extra
    s.enemies = {patrol(P(1), 1, 0),
                 patrol(P(2), 4, 10),
                 patrol(P(3), 4, 10),
                 patrol(P(4), 3, 0),
                 patrol(P(5), 1, 10),
                 chase(C(1)),
                 chase(C(2))};
    // clang-format on
    s.hazards = {S(1), S(2)};
    // bottom is the one entry that is no object of this stage; a stage file writes the same entry
    // as "fall".
    s.lethal = {P(1), P(2), bottom, P(3), P(4), P(5), C(1), C(2), S(1), S(2)};
    // The closure below keeps a plain reference to the objects, not a share in them, so it is
    // valid only while s.objects holds them.
    safe& w = *o;
    s.compose = [&w](composition& c, int distance) {
        displev4stg4(c, w.f[0], w.f[1], w.f[2], w.f[3], w.f[4], w.f[5], w.f[6], w.f[7], w.f[8], w.h, w.p[0], w.p[1],
                     w.p[2], w.p[3], w.p[4], w.c[0], w.c[1], w.s[0], w.s[1], distance);
    };
    s.pictures = {{&o->h.pic, "data/neb.bmp"},     {&P(1)->pic, "data/enemy1.bmp"}, {&P(2)->pic, "data/enemy2.bmp"},
                  {&P(3)->pic, "data/enemy2.bmp"}, {&P(4)->pic, "data/enemy1.bmp"}, {&P(5)->pic, "data/enemy2.bmp"},
                  {&C(1)->pic, "data/enemy3.bmp"}, {&C(2)->pic, "data/enemy3.bmp"}};
    for (int n = 1; n <= 9; ++n) s.pictures.emplace_back(&F(n)->pic, "data/safefloor.bmp");
    for (int n = 1; n <= 2; ++n) s.pictures.emplace_back(&S(n)->pic, "data/fadespike.bmp");
    s.survival = true;
    s.introline = "Survive until backup comes!!!";
    s.enemyorder = {P(1), P(2), P(3), P(4), P(5), C(1), C(2)};
    s.spikes = {S(1), S(2)};
    // Without this share the objects would be freed when o goes out of scope at the return,
    // leaving each pointer above and the compose closure dangling.
    s.objects = o;
    return s;
}

}  // namespace evneb
