// The game objects of a stage and the per-frame rules that move and test them.
// All game code lives in namespace evneb, so that the class `floor` is not
// hidden by the C library's floor().
//
// Objects are created by a stage, passed by reference and never copied, so
// the copy operations are deleted. Fields are public: the stage, the drawing
// code and the developer tools read them directly. A field no constructor sets
// holds no value until the stage (or a setter) writes it.
//
// The rules know nothing of the screen or the library that draws it: an
// object names its picture by its place in its stage's list of pictures
// (stage::pictures), and whoever draws the stage holds the pictures.
#pragma once

namespace evneb {

// An object's picture: its place in its stage's list, or none.
constexpr int nopicture = -1;

// The screen the objects stand on, in pixels with y downward: a patroller
// wraps at its edges, and a hero below its bottom has fallen.
constexpr int screenwidth = 640, screenheight = 480;

class keyy;
class exitstg;

// Anything drawn at a position; a plain figure is a fixed spike.
class figure {
public:
    int x, y;
    int pic = nopicture;

    figure() = default;
    figure(const figure&) = delete;
    figure& operator=(const figure&) = delete;

    void setloc(int x, int y)
    {
        this->x = x;
        this->y = y;
    }
    int wherex() { return x; }
    int wherey() { return y; }
};

// The arrow keys of one frame, as the stage runner read them. Up is read only
// when a jump could start, so it is false whenever one cannot.
struct heroinput {
    bool left = false, right = false, up = false;
};

class hero : public figure {
public:
    int jumping;     // 1 while the rise of a jump is in progress
    int jumpcount;   // frames of the current rise; 0 when not rising
    int jump;        // 0 when the last floor test found the hero standing, 1 when airborne
    bool keypicked;  // the stage's key has been collected
    int moved;       // 0 until the player first moves; while 0 the hero cannot die
    // The hero draws with the `pic` it inherits from figure: one picture field is enough.

    // The game state, shared by the campaign and the stages.
    static int life;
    static int timebonus;
    static int level;

    // Starts airborne (jump 1), so no jump can begin before a floor has held it.
    hero() : jumping(0), jumpcount(0), jump(1), keypicked(false), moved(0) {}

    void setloc(int x, int y)
    {
        this->x = x;
        this->y = y;
    }
    // Standing on a floor and not already rising: only then is Up read.
    bool canstartjump() const { return jumping == 0 && jump == 0; }
    void move(const heroinput& keys);
    void pickkey(keyy& k);
    void setjump(int v) { jump = v; }
    bool keypickedd() { return keypicked; }
    bool exitstage(keyy& k, exitstg& e);
};

// A patroller: runs one way and reappears at the opposite edge.
class enemy1 : public figure {
public:
    int direction;  // 1 left, 2 up, 3 right, 4 down; stored by every move

    // direction starts at 0 (a direction that moves nothing) so that tools
    // reading it before the first move see a value.
    enemy1() : direction(0)
    {
        x = 550;
        y = 400;
    }

    void setloc(int x, int y)
    {
        this->x = x;
        this->y = y;
    }
    void move(int direction, int extra);
};

// A chaser: homes in on the hero, faster when near.
class enemy3 : public figure {
public:
    int boost;  // 0 or 3, decided afresh by every move

    enemy3() : boost(0) {}

    void move(hero& h);
};

// A fading spike: lethal only while its cycle is on.
class spike : public figure {
public:
    int phase;

    spike() = default;

    void setphase(int p) { phase = p; }
    bool prog();
};

// A platform of 50-pixel tiles; y is the y the hero has while standing on it.
class floor {
public:
    int x1, x2, y;
    int blocknum;
    int pic = nopicture;

    floor() = default;
    floor(const floor&) = delete;
    floor& operator=(const floor&) = delete;

    // setloc computes x2 from blocknum, so setblocknum must come first.
    void setblocknum(int n) { blocknum = n; }
    void setloc(int x, int y)
    {
        x1 = x;
        x2 = blocknum * 50 + x1;
        this->y = y;
    }
    int wherex1() { return x1; }
    int wherex2() { return x2; }
    int wherey() { return y; }
    int rblocknum() { return blocknum; }
};

// A laser barrier from (x1, y1) to (x2, y2); type 1 vertical, 2 horizontal.
class laser {
public:
    int x1, x2, y1, y2;
    int phase;
    int lasertype;

    laser() = default;
    laser(const laser&) = delete;
    laser& operator=(const laser&) = delete;

    // Note the order: both x, both y, the type, the starting phase.
    void setloc(int x1, int x2, int y1, int y2, int lasertype, int phase)
    {
        this->x1 = x1;
        this->x2 = x2;
        this->y1 = y1;
        this->y2 = y2;
        this->lasertype = lasertype;
        this->phase = phase;
    }
    int wherex1() { return x1; }
    int wherex2() { return x2; }
    int wherey1() { return y1; }
    int wherey2() { return y2; }
    int rtype() { return lasertype; }
    bool laserprog();
};

class keyy {
public:
    int x, y;
    int pic = nopicture;

    keyy() = default;
    keyy(const keyy&) = delete;
    keyy& operator=(const keyy&) = delete;

    void setloc(int x, int y)
    {
        this->x = x;
        this->y = y;
    }
    int wherex() { return x; }
    int wherey() { return y; }
};

class exitstg {
public:
    int x, y;
    int pic = nopicture;

    exitstg() = default;
    exitstg(const exitstg&) = delete;
    exitstg& operator=(const exitstg&) = delete;

    void setloc(int x, int y)
    {
        this->x = x;
        this->y = y;
    }
    int wherex() { return x; }
    int wherey() { return y; }
};

// Gravity: 20 pixels down every frame, standing or not.
void fall(hero& h);
// Puts the hero onto f when it overlaps f's hold window; always writes h.jump.
bool holdh(floor& f, hero& h);

// Lethal contact. The spike and laser tests advance the cycle only when the
// hero is in position.
bool killhero(hero& h, enemy1& e);
bool killhero(hero& h, enemy3& e);
bool killhero(hero& h, figure& t);  // fixed spike
bool killhero(hero& h, spike& s);
bool killhero(hero& h, laser& l);
bool killhero(hero& h);  // fell off the bottom of the screen

}  // namespace evneb
