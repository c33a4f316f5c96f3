#include "stages/stages.h"

#include "services/datafiles.h"
#include "services/picturefiles.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace evneb {

namespace {

// Every object a stage file makes, held where no later one moves it.
struct madeobjects {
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
    enum { tiles, key, exit, sprite, shield, beam, emitters, fading, lives, distance } what;
    named object;
};

platform::music musicnamed(const std::string& name)
{
    const std::pair<const char*, platform::music> loops[] = {
        {"menu", platform::music::menu},           {"story", platform::music::story},
        {"warehouse", platform::music::warehouse}, {"cave", platform::music::cave},
        {"lowercave", platform::music::lowercave}, {"safe", platform::music::safe}};
    for (auto [word, loop] : loops)
        if (name == word) return loop;
    return platform::music::none;
}

// Makes each object as its line says, in the order of the file: a floor gets
// its tiles before its place, a laser all six values at once, a fading spike
// its place and then its phase.
named make(madeobjects& o, const services::stageobject& line)
{
    named n;
    switch (line.kind) {
    case services::piece::hero:
        n.sprite = &o.heroes.emplace_back();
        static_cast<hero*>(n.sprite)->setloc(line.x, line.y);
        break;
    case services::piece::patroller:
        n.sprite = n.patroller = &o.patrollers.emplace_back();
        n.patroller->setloc(line.x, line.y);
        break;
    case services::piece::chaser:
        n.sprite = n.chaser = &o.chasers.emplace_back();
        n.chaser->setloc(line.x, line.y);
        break;
    case services::piece::laser:
        n.beam = &o.lasers.emplace_back();
        n.beam->setloc(line.x, line.x2, line.y, line.y2, line.vertical ? 1 : 2, line.phase);
        break;
    case services::piece::spike:
        n.sprite = &o.spikes.emplace_back();
        n.sprite->setloc(line.x, line.y);
        break;
    case services::piece::fadingspike:
        n.sprite = n.fading = &o.fading.emplace_back();
        n.fading->setloc(line.x, line.y);
        n.fading->setphase(line.phase);
        break;
    case services::piece::floor:
        n.ground = &o.floors.emplace_back();
        n.ground->setblocknum(line.tiles);
        n.ground->setloc(line.x, line.y);
        break;
    case services::piece::key:
        n.key = &o.keys.emplace_back();
        n.key->setloc(line.x, line.y);
        break;
    case services::piece::exit:
        n.exit = &o.exits.emplace_back();
        n.exit->setloc(line.x, line.y);
        break;
    }
    return n;
}

BITMAP** picturefield(const named& n)
{
    if (n.sprite) return &n.sprite->pic;
    if (n.ground) return &n.ground->pic;
    if (n.key) return &n.key->pic;
    if (n.exit) return &n.exit->pic;
    return nullptr;
}

}  // namespace

std::string stagepicture(const std::string& name, const std::string& folder)
{
    std::error_code error;
    // Whatever stands beside the stage file under the picture's name is its
    // picture, to be read or refused by name (a link or a FIFO there is not
    // passed by for the game's own).
    if (!folder.empty() && services::namedthere(folder, name + ".bmp")) {
        std::filesystem::path beside =
            std::filesystem::absolute(std::filesystem::path(folder) / (name + ".bmp"), error);
        if (!error) return beside.string();
    }
    return "data/" + name + ".bmp";
}

std::string picturetrouble(const std::string& picture, const std::string& folder, const std::string& problem)
{
    const std::string path = stagepicture(picture, folder);
    const std::string file = picture + ".bmp";
    if (path.compare(0, 5, "data/") != 0) return "the picture " + path + " beside the stage file is " + problem;
    if (problem == "missing" && !folder.empty())
        return "the picture " + file + " is neither beside the stage file (in " + folder +
               ") nor in the data folder (" + services::datafolder() + ")";
    return "the picture " + file + " in the data folder (" + services::datafolder() + ") is " + problem;
}

void checkpictures(const services::stagefile& file, const std::string& text, const std::string& name,
                   const std::string& folder)
{
    std::vector<std::string> named = {file.background, file.stagecard, file.levelcard};
    for (const services::stageobject& o : file.objects) named.push_back(o.picture);
    std::map<std::string, std::string> problems;
    for (const std::string& picture : named)
        if (!picture.empty() && !problems.count(picture))
            problems[picture] = services::pictureproblem(stagepicture(picture, folder));
    // The lines that name pictures, in the file's order: a setting's words
    // or an object's last word.
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        if (words.size() < 2 || words[0][0] == '#') continue;
        const bool setting = words[0] == "background" || words[0] == "cards";
        for (std::size_t i = setting ? 1 : words.size() - 1; i < words.size(); ++i) {
            auto found = problems.find(words[i]);
            if (found == problems.end() || found->second.empty()) continue;
            throw services::badstagefile(name, number, words[i], picturetrouble(words[i], folder, found->second));
        }
    }
}

stage buildstage(const services::stagefile& file, const std::string& folder)
{
    using services::piece;
    auto objects = std::make_shared<madeobjects>();
    std::map<std::string, named> byname;
    stage s;
    s.number = file.number;
    s.background = stagepicture(file.background, folder);
    if (!file.stagecard.empty()) {
        s.stagecard = stagepicture(file.stagecard, folder);
        s.levelcard = stagepicture(file.levelcard, folder);
    }
    s.title = file.title;
    s.music = musicnamed(file.music);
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
            if (kind == piece::patroller ? enemy : line.kind == kind)
                s.pictures.emplace_back(picturefield(byname[line.name]), stagepicture(line.picture, folder));
        }

    for (const std::string& name : file.holdlist) s.holdlist.push_back(byname[name].ground);
    for (const std::string& name : file.holdchain) s.holdchain.push_back(byname[name].ground);
    for (const services::enemymove& m : file.moves) {
        const named& n = byname[m.name];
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
        if (name == "fall") {
            s.lethal.push_back(bottom);
            continue;
        }
        const named& n = byname[name];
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

std::string campaignstagefile(int number)
{
    return services::datafolder() + "/stages/stage" + std::to_string(number) + ".stage";
}

stage makestage(int number) { return buildstage(services::loadstagefile(campaignstagefile(number))); }

namespace {

// Every attempt starts from the stage's own layout: a fresh set of objects.
void playstage(int number)
{
    stage s = makestage(number);
    runstage(s);
}

}  // namespace

void stg1() { playstage(1); }
void stg2() { playstage(2); }
void stg3() { playstage(3); }
void stg4() { playstage(4); }

void playstagefile(const std::string& path, const std::string& parline)
{
    stage s = buildstage(services::loadstagefile(path), std::filesystem::path(path).parent_path().string());
    s.parline = parline;
    runstage(s);
}

}  // namespace evneb
