#include "stages/routestates.h"

#include "services/recordingformat.h"
#include "stages/routefinder.h"
#include "stages/stages.h"

#include <algorithm>

namespace evneb::routing {

namespace {

// The patrollers that move and that the lethal chain tests: where the others
// stand is of no account.
std::vector<enemy1*> patrollersof(const stage& s)
{
    std::vector<enemy1*> out;
    for (const enemystep& e : s.enemies)
        if (const auto* p = std::get_if<patrolstep>(&e);
            p && std::find(out.begin(), out.end(), p->patroller) == out.end() &&
            std::find(s.lethal.begin(), s.lethal.end(), lethaltest(p->patroller)) != s.lethal.end())
            out.push_back(p->patroller);
    return out;
}

std::vector<enemy3*> chasersof(const stage& s)
{
    std::vector<enemy3*> out;
    for (const enemystep& e : s.enemies)
        if (const auto* c = std::get_if<chasestep>(&e); c && std::find(out.begin(), out.end(), c->chaser) == out.end())
            out.push_back(c->chaser);
    return out;
}

// How far below a fallen hero's y the rest of a rise can still lift it, with
// room to spare: five more frames of 30 up and 20 down, and the 30 of one
// more step before the key is looked at.
constexpr int riseleft = 100;

}  // namespace

std::string scriptline(int keys)
{
    std::vector<int> held;
    if (keys & 1) held.push_back(KEY_LEFT);
    if (keys & 2) held.push_back(KEY_RIGHT);
    if (keys & 4) held.push_back(KEY_UP);
    return services::frameline(held);
}

int keysof(const std::string& line)
{
    const heroinput in = arrowsof(line);
    return (in.left ? 1 : 0) | (in.right ? 2 : 0) | (in.up ? 4 : 0);
}

heroinput inputof(int keys) { return heroinput{(keys & 1) != 0, (keys & 2) != 0, (keys & 4) != 0}; }

int distancefor(const stage& s, int frame) { return s.survival ? s.countdown + 1 - frame : s.countdown; }

stage startedstage(const services::stagefile& file)
{
    stage s = buildstage(file);
    introframe(s, nullptr);
    enterplay(s);
    return s;
}

patrolclock::patrolclock(const services::stagefile& file, budget& b)
    : pace(startedstage(file)), walkers(patrollersof(pace)), memory(b)
{
    record();
}

int patrolclock::nameof(int frame)
{
    while (!period && static_cast<int>(places.size()) < frame) {
        playframe(pace, inputof(0), distancefor(pace, static_cast<int>(places.size())), nullptr);
        record();
    }
    int i = frame - 1;
    if (period && i >= loopstart) i = loopstart + (i - loopstart) % period;
    return i;
}

bool patrolclock::repeatsby(int frames)
{
    nameof(frames);
    return period && loopstart + period <= frames - 1;
}

void patrolclock::record()
{
    std::vector<std::pair<int, int>> now;
    for (enemy1* p : walkers) now.emplace_back(p->x, p->y);
    auto [at, fresh] = first.emplace(now, static_cast<int>(places.size()));
    if (!fresh) {
        // From here on the patrollers go round the same frames again.
        loopstart = at->second;
        period = static_cast<int>(places.size()) - loopstart;
        return;
    }
    places.push_back(std::move(now));
    memory.add(static_cast<long long>(2 * (walkers.size() * 8 + 64)));
}

std::vector<std::string> dangernames(const services::stagefile& file)
{
    std::vector<std::string> names;
    for (const std::string& name : file.lethal)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

namespace {

// The tests of a lethal chain, each once, in the order of dangernames().
std::vector<lethaltest> distinct(const std::vector<lethaltest>& chain)
{
    std::vector<lethaltest> out;
    for (const lethaltest& t : chain)
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

// How deep below a falling hero's y each test can still reach it.
struct reachof {
    int operator()(enemy1* p) const { return std::max(p->y, 480) + 14; }
    int operator()(enemy3*) const { return -1000; }
    int operator()(figure* t) const { return t->y + 14; }
    int operator()(spike* f) const { return f->y + 24; }
    int operator()(laser* l) const { return l->lasertype == 1 ? l->y2 - 51 : l->y1 - 16; }
    // A hero falling off the screen dies of the fall, where the chain has it.
    int operator()(falltest) const { return 1 << 20; }
};

}  // namespace

std::vector<bool> keptof(const services::stagefile& file, dangers kept)
{
    using services::piece;
    std::vector<bool> mask;
    for (const std::string& name : dangernames(file)) {
        const piece kind = kindof(file, name);
        bool keep = kept == dangers::all || name == "fall";
        if (kind == piece::fadingspike || kind == piece::laser) keep = keep || kept == dangers::nochasers;
        if (kind == piece::patroller) keep = keep || kept == dangers::nochasers || kept == dangers::patrollers;
        if (kind == piece::spike) keep = kept != dangers::fall;
        mask.push_back(keep);
    }
    return mask;
}

services::piece kindof(const services::stagefile& file, const std::string& name)
{
    for (const services::stageobject& o : file.objects)
        if (o.name == name) return o.kind;
    return services::piece::hero;
}

probe::probe(const services::stagefile& file, dangers kept, patrolclock& clock) : probe(file, keptof(file, kept), clock)
{}

probe::probe(const services::stagefile& file, const std::vector<bool>& kept, patrolclock& clock)
    : s(startedstage(file)), walkers(patrollersof(s)), clock(clock)
{
    keep(file, kept);
}

void probe::keep(const services::stagefile& file, const std::vector<bool>& kept)
{
    // The depths below which nothing can hold, reach or touch a falling hero
    // (a patroller never walks below the lower of its start and the screen's
    // bottom edge, where it wraps), from the whole stage.
    lowestfloor = lowestgoal = lowestdanger = -1000;
    for (const auto* list : {&s.holdlist, &s.holdchain})
        for (const floor* f : *list) lowestfloor = std::max(lowestfloor, f->y + 29);
    if (s.key) lowestgoal = std::max(s.key->y + 19, s.exit->y + 69);
    for (const lethaltest& t : s.lethal) lowestdanger = std::max(lowestdanger, std::visit(reachof{}, t));

    // Where each chaser, laser and fading spike lies in a state of the whole stage.
    const std::vector<enemy3*> allchasers = chasersof(s);
    const std::size_t laserfield = herofields + 2 * allchasers.size();
    const std::size_t spikefield = laserfield + s.lasers.size();

    const std::vector<lethaltest> all = distinct(s.lethal);
    std::vector<lethaltest> keeping;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i < kept.size() && kept[i]) keeping.push_back(all[i]);
    auto keeps = [&](const lethaltest& test) {
        return std::find(keeping.begin(), keeping.end(), test) != keeping.end();
    };

    std::vector<enemystep> enemies;
    for (const enemystep& e : s.enemies) {
        const lethaltest test = std::holds_alternative<patrolstep>(e) ? lethaltest(std::get<patrolstep>(e).patroller)
                                                                      : lethaltest(std::get<chasestep>(e).chaser);
        if (keeps(test)) enemies.push_back(e);
    }
    std::vector<hazardstep> hazards;
    for (const hazardstep& z : s.hazards)
        if (keeps(std::visit([](auto* hazard) { return lethaltest(hazard); }, z))) hazards.push_back(z);
    std::vector<lethaltest> lethal;
    for (const lethaltest& t : s.lethal)
        if (keeps(t)) lethal.push_back(t);
    // A chaser's move or a cycle that no test looks at changes nothing any
    // test sees: it is left out with its object.
    s.enemies = enemies;
    s.hazards = hazards;
    s.lethal = lethal;

    fields = herofields;
    for (std::size_t c = 0; c < allchasers.size(); ++c)
        if (keeps(allchasers[c])) {
            chasers.emplace_back(allchasers[c], herofields + 2 * c);
            fields += 2;
        }
    // With nothing drawn a frame's composition only asks the cycles of the
    // beams and fading spikes it would draw, in its drawing order: the probe
    // asks those of the cycles it keeps, and nothing else.
    std::vector<hazardstep> asked;
    for (const services::drawstep& d : file.draw) {
        std::size_t lasersbefore = 0, spikesbefore = 0;
        for (const services::stageobject& o : file.objects) {
            if (o.name == d.name) {
                if (o.kind == services::piece::laser && d.part == "beam" && keeps(s.lasers[lasersbefore]))
                    asked.emplace_back(s.lasers[lasersbefore]);
                if (o.kind == services::piece::fadingspike && keeps(s.spikes[spikesbefore]))
                    asked.emplace_back(s.spikes[spikesbefore]);
                break;
            }
            if (o.kind == services::piece::laser) ++lasersbefore;
            if (o.kind == services::piece::fadingspike) ++spikesbefore;
        }
    }
    s.compose = [asked](composition&, int) {
        for (const hazardstep& z : asked) advance(z);
    };

    for (std::size_t l = 0; l < s.lasers.size(); ++l)
        if (keeps(s.lasers[l])) {
            lasers.emplace_back(s.lasers[l], laserfield + l);
            fields += 1;
        }
    for (std::size_t f = 0; f < s.spikes.size(); ++f)
        if (keeps(s.spikes[f])) {
            spikes.emplace_back(s.spikes[f], spikefield + f);
            fields += 1;
        }
}

void probe::read(field* v) const
{
    const hero& h = *s.player;
    std::size_t i = 0;
    for (int value : {h.x, h.y, h.jumping, h.jumpcount, h.jump, int(h.keypicked), h.moved}) v[i++] = fit(value);
    for (const auto& c : chasers) {
        v[i++] = fit(c.first->x);
        v[i++] = fit(c.first->y);
    }
    for (const auto& l : lasers) v[i++] = fit(l.first->phase);
    for (const auto& f : spikes) v[i++] = fit(f.first->phase);
}

ending probe::play(const field* v, int frame, int keys, field* after)
{
    load(v, frame);
    const ending e = playframe(s, inputof(keys), distancefor(s, frame), nullptr);
    read(after);
    if (e == ending::none && !s.survival && lost(after)) return ending::death;
    return e;
}

bool probe::lost(const field* v) const
{
    return v[jumpfield] == 1 && v[yfield] - riseleft > std::max(lowestfloor, lowestgoal);
}

bool probe::safe(const field* v) const
{
    const int y = v[yfield];
    if (!s.survival || v[jumpfield] != 1 || v[jumpingfield] != 0) return false;
    if (y - riseleft <= std::max(lowestfloor, lowestdanger)) return false;
    for (std::size_t c = 0; c < chasers.size(); ++c)
        if (v[herofields + 2 * c + 1] - y >= -14) return false;
    return true;
}

void probe::project(const field* whole, field* part) const
{
    std::copy(whole, whole + herofields, part);
    std::size_t i = herofields;
    for (const auto& c : chasers) {
        part[i++] = whole[c.second];
        part[i++] = whole[c.second + 1];
    }
    for (const auto& l : lasers) part[i++] = whole[l.second];
    for (const auto& f : spikes) part[i++] = whole[f.second];
}

void probe::load(const field* v, int frame)
{
    hero& h = *s.player;
    h.x = v[0];
    h.y = v[1];
    h.jumping = v[2];
    h.jumpcount = v[3];
    h.jump = v[4];
    h.keypicked = v[5] != 0;
    h.moved = v[6];
    std::size_t i = herofields;
    for (const auto& c : chasers) {
        c.first->x = v[i++];
        c.first->y = v[i++];
    }
    for (const auto& l : lasers) l.first->phase = v[i++];
    for (const auto& f : spikes) f.first->phase = v[i++];
    const auto& places = clock.before(frame);
    for (std::size_t p = 0; p < walkers.size(); ++p) walkers[p]->setloc(places[p].first, places[p].second);
}

keychoices::keychoices(const services::stagefile& file, patrolclock& clock, budget& b)
    : bare(file, dangers::fall, clock), known(herofields, b), memory(b), v(bare.width()), after(bare.width())
{}

keyset keychoices::from(const field* state)
{
    auto [i, fresh] = known.insert(state);  // the hero's fields come first
    if (fresh) {
        std::copy(state, state + herofields, v.begin());
        std::vector<std::vector<field>> heroes;
        std::uint8_t ways = 0;
        for (int keys = 0; keys < keycombinations; ++keys) {
            bare.play(v.data(), 1, keys, after.data());
            std::vector<field> hero(after.begin(), after.begin() + herofields);
            if (std::find(heroes.begin(), heroes.end(), hero) != heroes.end()) continue;
            heroes.push_back(std::move(hero));
            ways = static_cast<std::uint8_t>(ways | 1 << keys);
        }
        choices.push_back(ways);
        memory.track(choices, choicesheld);
    }
    keyset set;
    for (int keys = 0; keys < keycombinations; ++keys)
        if (choices[i] >> keys & 1) set.keys[set.count++] = keys;
    return set;
}

}  // namespace evneb::routing
