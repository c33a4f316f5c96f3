// Stage 3, the lower cave: NEB fetches the key from the right and climbs to
// the exit on the top floor, past seven patrollers, a chaser, three lasers
// and two fading spikes.
#include "stages/layout.h"

namespace evneb {

namespace {

// c1 stands between p6 and p7 here, and again in the drawing order, s.enemies, s.pictures and
// enemyorder.
struct lowercave {
    hero h;
    enemy1 p1, p2, p3, p4, p5, p6;
    enemy3 c1;
    enemy1 p7;
    floor f[7];
    laser l[3];
    spike s[2];
    keyy k;
    exitstg x;
};

void displev3stg3(composition& c, floor& f1, floor& f2, floor& f3, floor& f4, floor& f5, floor& f6, floor& f7, hero& h,
                  enemy1& p1, enemy1& p2, enemy1& p3, enemy1& p4, enemy1& p5, enemy1& p6, enemy3& c1, enemy1& p7,
                  laser& l1, laser& l2, laser& l3, spike& s1, spike& s2, keyy& k, exitstg& x)
{
    for (floor* f : {&f1, &f2, &f3, &f4, &f5, &f6, &f7}) c.tiles(*f);
    for (laser* l : {&l1, &l2, &l3}) c.beam(*l);
    for (laser* l : {&l1, &l2, &l3}) c.emitters(*l);
    c.key(h, k);
    c.exit(x);
    // The fading spikes go down after the key and the exit but before the shield and the hero, so
    // the hero shows in front of them.
    c.fadingspike(s1);
    c.fadingspike(s2);
    c.shield(h);
    c.sprite(h);
    // The list type is spelled out because enemy1 and enemy3 pointers together give the loop no
    // single type to deduce.
    for (figure* e : std::initializer_list<figure*>{&p1, &p2, &p3, &p4, &p5, &p6, &c1, &p7}) c.sprite(*e);
    c.lives("NEB");
}

}  // namespace

stage makestage3()
{
    auto o = std::make_shared<lowercave>();
    auto F = [&o](int n) { return &o->f[n - 1]; };
    auto L = [&o](int n) { return &o->l[n - 1]; };
    auto S = [&o](int n) { return &o->s[n - 1]; };
    enemy1* P1 = &o->p1;
    enemy1* P2 = &o->p2;
    enemy1* P3 = &o->p3;
    enemy1* P4 = &o->p4;
    enemy1* P5 = &o->p5;
    enemy1* P6 = &o->p6;
    enemy1* P7 = &o->p7;
    enemy3* C1 = &o->c1;

    o->h.setloc(30, 390);
    P1->setloc(590, 20);
    P2->setloc(320, 100);
    P3->setloc(530, 50);
    P4->setloc(30, 240);
    P5->setloc(30, 160);
    P6->setloc(200, 100);
    C1->setloc(30, 210);
    P7->setloc(600, 240);
    // clang-format off
    //        tiles   x1    y
    lay(*F(1), 2,   20, 400);
    lay(*F(2), 2,  190, 400);
    lay(*F(3), 2,  290, 320);
    lay(*F(4), 3,  500, 320);  // reaches past the right edge
    lay(*F(5), 3,  380, 240);
    lay(*F(6), 3,  380, 160);
    lay(*F(7), 4,  100, 100);
    //              x1   x2   y1   y2  type phase
    L(1)->setloc(145, 145, 300, 440, 1, 30);
    L(2)->setloc(455, 455, 220, 320, 1, 30);
    // Crosses L(2) at (455, 280). Both start with phase 30 and are advanced once a frame.
    L(3)->setloc(340, 490, 280, 280, 2, 30);
    //          x    y  phase
    lay(*S(1), 220, 370, 40);
    lay(*S(2), 300,  50, 40);
    o->k.setloc(500, 310);
    o->x.setloc(110, 50);
    // clang-format on

    stage s;
    // Also gives the intro prompt its name, intro3, and the level after a win, 4.
    s.number = 3;
    s.music = platform::music::lowercave;
    s.background = "data/lowercave.bmp";
    s.player = &o->h;
    s.key = &o->k;
    s.exit = &o->x;
    s.holdlist = {F(1), F(2), F(3), F(4), F(5), F(6), F(7)};
    // A copy with the same order: playframe asks each floor once through holdlist, then again
    // through this one until a floor holds. F(7) gets its second turn only when F(1) to F(6) did
    // not hold.
    s.holdchain = s.holdlist;
    // clang-format off
    //           patroller dir extra
    s.enemies = {patrol(P1, 1, 10),
                 patrol(P2, 1, 0),
                 patrol(P3, 3, 10),
                 patrol(P4, 3, 0),
                 patrol(P5, 1, 0),
                 patrol(P6, 3, 10),
                 chase(C1),
                 patrol(P7, 1, 0)};
    // clang-format on
    s.hazards = {L(1), L(2), L(3), S(1), S(2)};
    // The exact pointer type selects the member that is set: S(1) is a spike pointer and fills
    // fading, not fixedspike.
    s.lethal = {P1, L(1), P2, L(2), L(3), bottom, P3, P4, P5, P6, C1, S(1), S(2), P7};
    lowercave& w = *o;
    // The backup distance is left unnamed because nothing in this stage draws it.
    s.compose = [&w](composition& c, int) {
        displev3stg3(c, w.f[0], w.f[1], w.f[2], w.f[3], w.f[4], w.f[5], w.f[6], w.h, w.p1, w.p2, w.p3, w.p4, w.p5, w.p6,
                     w.c1, w.p7, w.l[0], w.l[1], w.l[2], w.s[0], w.s[1], w.k, w.x);
    };
    // As in s.enemies, the patrollers with extra 10 (P1, P3 and P6) take enemy2.bmp and the other
    // four enemy1.bmp.
    s.pictures = {{&o->h.pic, "data/neb.bmp"},   {&P1->pic, "data/enemy2.bmp"}, {&P2->pic, "data/enemy1.bmp"},
                  {&P3->pic, "data/enemy2.bmp"}, {&P4->pic, "data/enemy1.bmp"}, {&P5->pic, "data/enemy1.bmp"},
                  {&P6->pic, "data/enemy2.bmp"}, {&C1->pic, "data/enemy3.bmp"}, {&P7->pic, "data/enemy1.bmp"}};
    for (int n = 1; n <= 7; ++n) s.pictures.emplace_back(&F(n)->pic, "data/lcavefloor.bmp");
    for (int n = 1; n <= 2; ++n) s.pictures.emplace_back(&S(n)->pic, "data/fadespike.bmp");
    s.pictures.emplace_back(&o->k.pic, "data/key.bmp");
    s.pictures.emplace_back(&o->x.pic, "data/exit.bmp");
    s.enemyorder = {P1, P2, P3, P4, P5, P6, C1, P7};
    s.lasers = {L(1), L(2), L(3)};
    s.spikes = {S(1), S(2)};
    // Without this the block would be freed when o goes out of scope, leaving the pointers above
    // and the composer's reference dangling.
    s.objects = o;
    return s;
}

}  // namespace evneb
