// Stage 1, the warehouse: EV takes the key past four patrollers and three
// blinking lasers to the exit.
#include "stages/layout.h"

namespace evneb {

namespace {

struct warehouse {
    hero h;
    enemy1 p[4];
    laser l[3];
    floor f[5];
    keyy k;
    exitstg x;
};

void displev1stg1(composition& c, floor& f1, floor& f2, floor& f3, floor& f4, floor& f5, hero& h, enemy1& p1,
                  enemy1& p2, enemy1& p3, enemy1& p4, laser& l2, laser& l1, laser& l3, keyy& k, exitstg& x)
{
    for (floor* f : {&f1, &f2, &f3, &f4, &f5}) c.tiles(*f);
    c.key(h, k);
    c.exit(x);
    c.sprite(h);
    c.shield(h);  // over the hero in this stage
    for (enemy1* p : {&p1, &p2, &p3, &p4}) c.sprite(*p);
    // The lasers come last, over the hero and the patrollers.
    for (laser* l : {&l2, &l1, &l3}) c.beam(*l);
    for (laser* l : {&l2, &l1, &l3}) c.emitters(*l);
    c.lives("EV");
}

}  // namespace

stage makestage1()
{
    auto o = std::make_shared<warehouse>();
    auto P = [&o](int n) { return &o->p[n - 1]; };
    auto L = [&o](int n) { return &o->l[n - 1]; };
    auto F = [&o](int n) { return &o->f[n - 1]; };

    o->h.setloc(10, 350);
    // P1 keeps a patroller's default place, (550, 400).
    P(2)->setloc(800, 320);  // P2 and P4 walk in from beyond the right edge
    P(3)->setloc(20, 20);
    P(4)->setloc(800, 240);
    //              x1   x2   y1   y2  type phase
    L(1)->setloc(320, 320, 200, 400, 1, 35);
    L(2)->setloc(180, 180, 200, 400, 1, 15);
    L(3)->setloc(370, 370, 200, 400, 1, 35);
    // clang-format off
    //        tiles   x1    y
    lay(*F(1), 3,   20, 400);
    lay(*F(2), 2,  200, 320);
    lay(*F(3), 2,  400, 320);
    lay(*F(4), 2,   20, 240);
    lay(*F(5), 2,  450, 240);
    o->k.setloc(20, 240);
    o->x.setloc(440, 190);
    // clang-format on

    stage s;
    s.number = 1;
    s.music = platform::music::warehouse;
    s.background = "data/warehouse.bmp";
    s.player = &o->h;
    s.key = &o->k;
    s.exit = &o->x;
    s.holdlist = {F(2), F(1), F(3), F(4)};
    s.holdchain = {F(1), F(2), F(3), F(4), F(5)};
    // clang-format off
    //            patroller  dir extra
    s.enemies = {patrol(P(1), 1, 0),
                 patrol(P(2), 1, 0),
                 patrol(P(3), 4, 0),
                 patrol(P(4), 1, 10)};
    // clang-format on
    s.hazards = {L(1), L(2), L(3)};
    s.lethal = {P(1), L(2), P(2), L(1), L(3), bottom, P(3), P(4)};
    warehouse& w = *o;
    s.compose = [&w](composition& c, int) {
        displev1stg1(c, w.f[0], w.f[1], w.f[2], w.f[3], w.f[4], w.h, w.p[0], w.p[1], w.p[2], w.p[3], w.l[1], w.l[0],
                     w.l[2], w.k, w.x);
    };
    s.pictures = {{&o->h.pic, "data/ev.bmp"},
                  {&P(1)->pic, "data/enemy1.bmp"},
                  {&P(2)->pic, "data/enemy1.bmp"},
                  {&P(3)->pic, "data/enemy1.bmp"},
                  {&P(4)->pic, "data/enemy2.bmp"}};
    for (int n = 1; n <= 5; ++n) s.pictures.emplace_back(&F(n)->pic, "data/warehousefloor.bmp");
    s.pictures.emplace_back(&o->k.pic, "data/key.bmp");
    s.pictures.emplace_back(&o->x.pic, "data/exit.bmp");
    s.teardownrest = 2000;  // the warehouse holds its last picture two seconds longer
    s.enemyorder = {P(1), P(2), P(3), P(4)};
    s.lasers = {L(1), L(2), L(3)};
    s.objects = o;
    return s;
}

}  // namespace evneb
