// Stage 2, the cave: EV again, with a chaser, five lasers and two fixed spikes.
#include "stages/layout.h"

namespace evneb {

namespace {

struct cave {
    hero h;
    enemy1 p1;
    enemy3 c1;
    enemy1 p2, p3, p4;
    floor f[4];
    laser l[5];
    figure t[2];
    keyy k;
    exitstg x;
};

// l2 comes before l1 here, so the call in makestage2 passes w.l[1] before w.l[0]; both are lasers,
// and a swap would still compile.
void displev2stg2(composition& c, floor& f1, floor& f2, floor& f3, floor& f4, hero& h, enemy1& p1, enemy1& p2,
                  enemy1& p3, enemy1& p4, enemy3& c1, laser& l2, laser& l1, laser& l3, laser& l4, laser& l5, figure& t1,
                  figure& t2, keyy& k, exitstg& x)
{
    for (floor* f : {&f1, &f2, &f3, &f4}) c.tiles(*f);
    // The lasers come first here: everything else lies over the beams.
    for (laser* l : {&l2, &l1, &l3, &l4, &l5}) c.beam(*l);
    for (laser* l : {&l2, &l1, &l3, &l4, &l5}) c.emitters(*l);
    c.key(h, k);
    c.exit(x);
    c.sprite(t1);
    c.sprite(t2);
    c.shield(h);  // under the hero in this stage
    c.sprite(h);
    c.sprite(p1);
    c.sprite(c1);
    for (enemy1* p : {&p2, &p3, &p4}) c.sprite(*p);
    c.lives("EV");
}

}  // namespace

stage makestage2()
{
    auto o = std::make_shared<cave>();
    // F, L and T turn the numbers of the tables, which start at 1, into array indexes: L(5) is
    // o->l[4].
    auto F = [&o](int n) { return &o->f[n - 1]; };
    auto L = [&o](int n) { return &o->l[n - 1]; };
    auto T = [&o](int n) { return &o->t[n - 1]; };
    enemy1* P1 = &o->p1;
    enemy1* P2 = &o->p2;
    enemy1* P3 = &o->p3;
    enemy1* P4 = &o->p4;
    enemy3* C1 = &o->c1;

    o->h.setloc(20, 45);
    P1->setloc(610, 40);
    C1->setloc(610, 450);
    P2->setloc(320, 360);
    P3->setloc(280, 360);
    P4->setloc(240, 200);
    // clang-format off
    //        tiles   x1    y
    lay(*F(1),  7,   20,  45);
    lay(*F(2),  5,  370, 125);
    lay(*F(3),  6,   70, 200);
    lay(*F(4), 11,   20, 360);
    //              x1   x2   y1   y2  type phase
    L(1)->setloc(145, 145, -10, 110, 1, 0);  // L1 to L3 reach above the top edge
    L(2)->setloc(120, 120, -10, 110, 1, 0);
    L(3)->setloc(170, 170, -10, 110, 1, 0);
    L(4)->setloc(370, 370,   5, 110, 1, 50);
    // Type 2 lies flat, with one y and x from 450 to 560; the type 1 beams above keep one x and
    // span y.
    L(5)->setloc(450, 560,  90,  90, 2, 50);
    T(1)->setloc(355, 200);
    T(2)->setloc(150, 200);
    o->k.setloc(450, 20);
    o->x.setloc(450, 310);
    // clang-format on

    stage s;
    // runstage sets hero::level to number + 1, so completing this stage gives 3.
    s.number = 2;
    s.music = platform::music::cave;
    s.background = "data/cave.bmp";
    s.player = &o->h;
    s.key = &o->k;
    s.exit = &o->x;
    s.holdlist = {F(1), F(2), F(3), F(4)};
    s.holdchain = {F(1), F(2), F(3), F(4)};
    // clang-format off
    //           patroller dir extra
    s.enemies = {patrol(P1, 1, 0),
                 patrol(P2, 1, 10),
                 patrol(P3, 2, 0),
                 patrol(P4, 3, 10),
                 chase(C1)};
    // clang-format on
    s.hazards = {L(2), L(1), L(3), L(4), L(5)};
    // playframe stops at the first contact in this order. T(1) and T(2) are figure pointers, which
    // select the fixedspike constructor.
    s.lethal = {P1, L(2), C1, L(1), L(3), bottom, P2, P3, P4, L(4), L(5), T(1), T(2)};
    cave& w = *o;
    // w names the shared cave, not a local object, so the captured reference outlives this
    // function for as long as s.objects is held.
    s.compose = [&w](composition& c, int) {
        displev2stg2(c, w.f[0], w.f[1], w.f[2], w.f[3], w.h, w.p1, w.p2, w.p3, w.p4, w.c1, w.l[1], w.l[0], w.l[2],
                     w.l[3], w.l[4], w.t[0], w.t[1], w.k, w.x);
    };
    // Keeps the addresses of the fields, to be filled at loading. Patrollers with extra 10 in
    // s.enemies use enemy2.bmp, those with extra 0 enemy1.bmp.
    s.pictures = {{&o->h.pic, "data/ev.bmp"},    {&P1->pic, "data/enemy1.bmp"}, {&C1->pic, "data/enemy3.bmp"},
                  {&P2->pic, "data/enemy2.bmp"}, {&P3->pic, "data/enemy1.bmp"}, {&P4->pic, "data/enemy2.bmp"}};
    for (int n = 1; n <= 4; ++n) s.pictures.emplace_back(&F(n)->pic, "data/cavefloor.bmp");
    for (int n = 1; n <= 2; ++n) s.pictures.emplace_back(&T(n)->pic, "data/spike.bmp");
    s.pictures.emplace_back(&o->k.pic, "data/key.bmp");
    s.pictures.emplace_back(&o->x.pic, "data/exit.bmp");
    s.enemyorder = {P1, C1, P2, P3, P4};
    s.lasers = {L(1), L(2), L(3), L(4), L(5)};
    s.objects = o;
    return s;
}

}  // namespace evneb
