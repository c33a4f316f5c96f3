/*
 * Turns a parsed stage file into a stage ready to run. Each object line goes through a table of
 * makers, one per kind, and the result is kept both in typed storage and under its name. The
 * file's lists of names are then resolved through that map into pointers, and its draw steps
 * become a list that the stage's compose function walks. The stage shares ownership of the
 * storage, because nearly everything else in it points there.
 */
#include "stages/stages.h"

#include <deque>
#include <iterator>
#include <map>
#include <memory>

namespace evneb {

namespace {

// Every object a stage file makes, held where no later one moves it.
struct madeobjects {
    // Pointers to these elements are handed out while more are still being added. Growing a deque
    // at its end leaves them valid, where a vector could reallocate and leave them dangling.
    std::deque<hero> heroes;
    std::deque<enemy1> patrollers;
    std::deque<enemy3> chasers;
    std::deque<laser> lasers;
    std::deque<figure> spikes;
    std::deque<spike> fading;
    std::deque<floor> floors;
    std::deque<keyy> keys;
    std::deque<exitstg> exits;
};

// One object of the stage by its name, as whichever kind it is.
struct named {
    // Also set for patrollers, chasers and fading spikes, beside their own pointer, so code
    // choosing by kind has to test the specific pointers before falling back on this one.
    figure* sprite = nullptr;  // the hero, an enemy or a spike
    enemy1* patroller = nullptr;
    enemy3* chaser = nullptr;
    laser* beam = nullptr;
    spike* fading = nullptr;
    floor* ground = nullptr;
    keyy* key = nullptr;
    exitstg* exit = nullptr;
};

// One step of the draw order.
struct drawing {
    // Shield, lives and distance steps carry an empty object; the others use the pointer that
    // matches their kind.
    enum { tiles, key, exit, sprite, shield, beam, emitters, fading, lives, distance } what;
    named object;
};

// How each kind's object is made from its line, one rule per row of the
// catalog (services/objectkinds.h), in its order: a floor gets its tiles
// before its place, a laser all six values at once, a fading spike its place
// and then its phase.
using maker = named (*)(madeobjects& o, const services::stageobject& line);
struct kindrule {
    services::piece kind;
    maker make;
};
constexpr kindrule makers[] = {
    {services::piece::hero,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.sprite = &o.heroes.emplace_back();
         // The cast is sound because the figure was created as a hero just above; buildstage casts
         // back the same way, guarded by the line's kind.
         static_cast<hero*>(n.sprite)->setloc(line.x, line.y);
         return n;
     }},
    {services::piece::patroller,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.sprite = n.patroller = &o.patrollers.emplace_back();
         n.patroller->setloc(line.x, line.y);
         return n;
     }},
    {services::piece::chaser,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.sprite = n.chaser = &o.chasers.emplace_back();
         n.chaser->setloc(line.x, line.y);
         return n;
     }},
    {services::piece::laser,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.beam = &o.lasers.emplace_back();
         // Both x values come before both y values here, and the orientation becomes type 1 for
         // vertical, 2 otherwise.
         n.beam->setloc(line.x, line.x2, line.y, line.y2, line.vertical ? 1 : 2, line.phase);
         return n;
     }},
    {services::piece::spike,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.sprite = &o.spikes.emplace_back();
         n.sprite->setloc(line.x, line.y);
         return n;
     }},
    {services::piece::fadingspike,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.sprite = n.fading = &o.fading.emplace_back();
         n.fading->setloc(line.x, line.y);
         n.fading->setphase(line.phase);
         return n;
     }},
    {services::piece::floor,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.ground = &o.floors.emplace_back();
         n.ground->setblocknum(line.tiles);
         n.ground->setloc(line.x, line.y);
         return n;
     }},
    {services::piece::key,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.key = &o.keys.emplace_back();
         n.key->setloc(line.x, line.y);
         return n;
     }},
    {services::piece::exit,
     [](madeobjects& o, const services::stageobject& line) {
         named n;
         n.exit = &o.exits.emplace_back();
         n.exit->setloc(line.x, line.y);
         return n;
     }},
};
constexpr bool inorder()
{
    for (int i = 0; i < services::kindcount; ++i)
        if (makers[i].kind != static_cast<services::piece>(i)) return false;
    return true;
}
// The size is compared first, so a table of the wrong length fails here before inorder() could
// index past its end.
static_assert(std::size(makers) == services::kindcount && inorder(), "one rule per kind, in the catalog's order");

// Makes each object as its line says, in the order of the file.
named make(madeobjects& o, const services::stageobject& line)
{
    // The kind is used directly as an index, which is why the table's order is asserted above.
    return makers[static_cast<int>(line.kind)].make(o, line);
}

// Gives the field that holds an object's picture number. A laser has none and yields null, so
// callers must not dereference the result for one.
int* picturefield(const named& n)
{
    if (n.sprite) return &n.sprite->pic;
    if (n.ground) return &n.ground->pic;
    if (n.key) return &n.key->pic;
    if (n.exit) return &n.exit->pic;
    return nullptr;
}

}  // namespace

// The file must hold a hero, give its objects distinct names and use only those names in its
// lists: looking up an unknown name in the map yields an entry full of null pointers.
stage buildstage(const services::stagefile& file, const std::string& folder)
{
    using services::piece;
    auto objects = std::make_shared<madeobjects>();
    std::map<std::string, named> byname;
    stage s;
    s.number = file.number;
    s.folder = folder;
    s.background = file.background;
    s.stagecard = file.stagecard;
    s.levelcard = file.levelcard;
    s.title = file.title;
    s.music = file.music;
    // Without a positive countdown the stage keeps its default value.
    s.survival = file.countdown > 0;
    if (s.survival) s.countdown = file.countdown;
    s.introline = file.introline;
    s.teardownrest = file.closing;
    for (const services::stageobject& line : file.objects) {
        named n = make(*objects, line);
        byname[line.name] = n;
        if (n.patroller || n.chaser) s.enemyorder.push_back(n.sprite);
        if (n.beam) s.lasers.push_back(n.beam);
        if (n.fading) s.spikes.push_back(n.fading);
        if (line.kind == piece::hero) s.player = static_cast<hero*>(n.sprite);
        if (n.key) s.key = n.key;
        if (n.exit) s.exit = n.exit;
    }
    // The pictures load kind by kind: the hero, the enemies, the floors, the
    // fixed and the fading spikes, the key and the exit.
    for (piece kind :
         {piece::hero, piece::patroller, piece::floor, piece::spike, piece::fadingspike, piece::key, piece::exit})
        for (const services::stageobject& line : file.objects) {
            bool enemy = line.kind == piece::patroller || line.kind == piece::chaser;
            // The patroller pass takes chasers too, so enemies of both kinds stay in file order
            // among themselves.
            if (kind == piece::patroller ? enemy : line.kind == kind) {
                *picturefield(byname[line.name]) = static_cast<int>(s.pictures.size());
                // The number just stored is this entry's index. With one hero, two enemies and a
                // floor, they get 0, 1, 2 and 3; objects sharing a picture name still get an entry
                // each.
                s.pictures.push_back(line.picture);
            }
        }

    for (const std::string& name : file.holdlist) s.holdlist.push_back(byname[name].ground);
    for (const std::string& name : file.holdchain) s.holdchain.push_back(byname[name].ground);
    for (const services::enemymove& m : file.moves) {
        const named& n = byname[m.name];
        // A chaser takes neither direction nor extra from its move line.
        s.enemies.push_back(n.chaser ? chase(n.chaser) : patrol(n.patroller, m.direction, m.extra));
    }
    for (const std::string& name : file.hazards) {
        const named& n = byname[name];
        if (n.beam)
            s.hazards.emplace_back(n.beam);
        else
            s.hazards.emplace_back(n.fading);
    }
    for (const std::string& name : file.lethal) {
        // The word "fall" is reserved in this list: it stands for the bottom, not for an object.
        if (name == "fall") {
            s.lethal.push_back(bottom);
            continue;
        }
        const named& n = byname[name];
        // Specific kinds come first so that each entry is built from its own pointer type; a fixed
        // spike has only its sprite and reaches the last branch.
        if (n.patroller)
            s.lethal.emplace_back(n.patroller);
        else if (n.chaser)
            s.lethal.emplace_back(n.chaser);
        else if (n.beam)
            s.lethal.emplace_back(n.beam);
        else if (n.fading)
            s.lethal.emplace_back(n.fading);
        else
            s.lethal.emplace_back(n.sprite);
    }

    std::vector<drawing> draw;
    for (const services::drawstep& d : file.draw) {
        if (d.name == "shield")
            draw.push_back({drawing::shield, {}});
        else if (d.name == "lives")
            draw.push_back({drawing::lives, {}});
        else if (d.name == "distance")
            draw.push_back({drawing::distance, {}});
        else {
            const named& n = byname[d.name];
            // A laser is drawn in two separate steps, so a file can place other drawing between
            // its beam and its emitters.
            auto what = n.ground   ? drawing::tiles
                        : n.key    ? drawing::key
                        : n.exit   ? drawing::exit
                        : n.beam   ? (d.part == "beam" ? drawing::beam : drawing::emitters)
                        : n.fading ? drawing::fading
                                   : drawing::sprite;
            draw.push_back({what, n});
        }
    }
    hero& h = *s.player;
    const std::string lives = file.lives;
    // The steps and the lives text are copied, since the file's description may be gone when a
    // frame is drawn. The hero is held by reference and lives in the shared storage, so this
    // function must not be called after that storage is released.
    s.compose = [draw, &h, lives](composition& c, int distance) {
        for (const drawing& d : draw) {
            switch (d.what) {
            case drawing::tiles: c.tiles(*d.object.ground); break;
            case drawing::key: c.key(h, *d.object.key); break;
            case drawing::exit: c.exit(*d.object.exit); break;
            case drawing::sprite: c.sprite(*d.object.sprite); break;
            case drawing::shield: c.shield(h); break;
            case drawing::beam: c.beam(*d.object.beam); break;
            case drawing::emitters: c.emitters(*d.object.beam); break;
            case drawing::fading: c.fadingspike(*d.object.fading); break;
            case drawing::lives: c.lives(lives.c_str()); break;
            case drawing::distance: c.distance(distance); break;
            }
        }
    };
    s.objects = objects;
    return s;
}

}  // namespace evneb
