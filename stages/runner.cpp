#include "stages/runner.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "stages/cards.h"
#include "world/gamestate.h"

#include <string>
#include <utility>
#include <vector>

namespace evneb {

namespace {

bool hits(hero& h, const lethaltest& t)
{
    if (t.patroller) return killhero(h, *t.patroller);
    if (t.chaser) return killhero(h, *t.chaser);
    if (t.fixedspike) return killhero(h, *t.fixedspike);
    if (t.fading) return killhero(h, *t.fading);
    if (t.beam) return killhero(h, *t.beam);
    return killhero(h);
}

// Every picture an attempt at a stage loads, freed in the order it was
// loaded (the objects', then the cards and the background), however the
// attempt ends: by its own teardown, or unwound by the close button, a
// broken picture or the end of a replay.
class stagepictures {
public:
    explicit stagepictures(stage& s)
    {
        for (auto& [field, file] : s.pictures) *field = load(file);
        death = load("data/aaa.bmp");
        completion = load("data/com.bmp");
        stagetitle = s.stagecard.empty() ? nullptr : load(s.stagecard);
        leveltitle = s.levelcard.empty() ? nullptr : load(s.levelcard);
        prompt = load("data/press.bmp");
        background = load(s.background);
    }
    stagepictures(const stagepictures&) = delete;
    stagepictures& operator=(const stagepictures&) = delete;

    BITMAP *death, *completion, *stagetitle, *leveltitle, *prompt, *background;
    // What every frame of the attempt is drawn with.
    framepictures frame() const { return {background}; }

private:
    struct owned {
        std::vector<BITMAP*> pictures;
        ~owned()
        {
            for (BITMAP* picture : pictures) services::freepicture(picture);
        }
    } loaded;

    BITMAP* load(const std::string& file) { return loaded.pictures.emplace_back(services::loadpicture(file)); }
};

// Stays up, with the frozen frame under it, until Y or N.
void pauseprompt(int& quit, const stagehooks& hooks)
{
    int paused = 1;
    platform::play(platform::effect::pause);
    platform::rest(500);
    for (;;) {
        textout_ex(platform::screenbitmap(), font, "GAME PAUSED, QUIT? Y - yes, N - no ", 180, 220, platform::white(),
                   platform::black());
        if (services::promptkey(KEY_Y)) {
            quit = 1;
            hero::life = 0;
            hero::level = 0;
            paused = 0;
        }
        if (services::promptkey(KEY_N)) paused = 0;
        if (paused == 0) {
            platform::play(quit == 1 ? platform::effect::quit : platform::effect::resume);
            return;
        }
        if (hooks.pausepoll) hooks.pausepoll();
    }
}

}  // namespace

heroflags flagsof(const hero& h) { return {h.jumping, h.jump, h.moved, h.keypicked}; }

std::vector<platform::effect> frameeffects(const stage& s, const heroflags& before, const heroflags& after,
                                           bool firstframe, ending end, int distance)
{
    using platform::effect;
    if (end == ending::death) return {effect::death};
    if (end == ending::completion) return {effect::complete};
    std::vector<effect> heard;
    if (!s.survival && before.moved == 0 && after.moved == 1) heard.push_back(effect::shield);
    if (before.jumping == 0 && after.jumping == 1) heard.push_back(effect::jump);
    if (!before.keypicked && after.keypicked) heard.push_back(effect::key);
    if (!firstframe && before.jump == 1 && after.jump == 0) heard.push_back(effect::land);
    if (s.survival && distance < s.countdown && distance % 20 == 0)
        heard.push_back(distance == 20 ? effect::alarm : effect::tick);
    return heard;
}

heroinput readarrows(const hero& h)
{
    heroinput keys;
    keys.left = services::framekey(KEY_LEFT);
    keys.right = services::framekey(KEY_RIGHT);
    if (h.canstartjump()) keys.up = services::framekey(KEY_UP);
    return keys;
}

ending playframe(stage& s, const heroinput& keys, int distance, const framepictures* pictures, framereport* drawn)
{
    hero& h = *s.player;
    h.move(keys);
    if (s.key) h.pickkey(*s.key);
    fall(h);
    for (floor* f : s.holdlist) holdh(*f, h);
    for (floor* f : s.holdchain)
        if (holdh(*f, h)) {
            h.setjump(0);
            break;
        }
    for (const enemystep& e : s.enemies) {
        if (e.patroller) e.patroller->move(e.direction, e.extra);
        if (e.chaser) e.chaser->move(h);
    }
    for (const hazardstep& z : s.hazards) {
        if (z.beam) z.beam->laserprog();
        if (z.fading) z.fading->prog();
    }
    {
        composition c(s, pictures, drawn);
        s.compose(c, distance);
    }
    // The chain stops at its first hit whether or not the hero can die yet.
    for (const lethaltest& t : s.lethal)
        if (hits(h, t)) {
            if (h.moved == 1) return ending::death;
            break;
        }
    if (s.survival ? distance == 0 : h.exitstage(*s.key, *s.exit)) return ending::completion;
    return ending::none;
}

void loadpictures(stage& s)
{
    for (auto& [field, file] : s.pictures) *field = services::loadpicture(file);
}

void freepictures(stage& s)
{
    for (auto& [field, file] : s.pictures) services::freepicture(*field);
}

framereport introframe(stage& s, const framepictures* pictures)
{
    framereport drawn;
    composition c(s, pictures, &drawn);
    s.compose(c, s.countdown);
    return drawn;
}

void enterplay(stage& s)
{
    if (s.survival) s.player->moved = 1;
}

namespace {

std::function<void(const stage&, const stagewatch&)> stagewatcher;

}  // namespace

void setstagewatcher(std::function<void(const stage&, const stagewatch&)> watcher)
{
    stagewatcher = std::move(watcher);
}

void runstage(stage& s, const stagehooks& hooks)
{
    auto watched = [&](const stagewatch& watch) {
        if (hooks.watch) hooks.watch(s, watch);
        if (stagewatcher) stagewatcher(s, watch);
    };
    // Set-up: the objects exist already; now their pictures and the cards.
    stagepictures card(s);
    const framepictures pictures = card.frame();
    int quit = 0;
    int distance = s.countdown;
    platform::playmusic(s.music);

    // Intro: the first frame under the stage's cards, until Enter.
    stagewatch watch;
    bool quick = false;  // a death card of a quick retry: its closing rest is left out too
    watch.drawn = introframe(s, &pictures);
    watch.distance = distance;
    if (hooks.overlay) hooks.overlay(s, watch);
    if (!hooks.quickstart) {
        if (card.stagetitle) {
            drawcard(card.stagetitle, 220, 230);
            drawcard(card.leveltitle, 220, 190);
        } else {
            drawtitle(s.title, 200);  // a stage of one's own without cards: its title
        }
        // The survival stage's line and the prompt card lie apart: either may go first.
        if (!s.introline.empty())
            textout_ex(platform::screenbitmap(), font, s.introline.c_str(), 170, 360, platform::white(),
                       platform::black());
        if (!s.parline.empty())
            textout_ex(platform::screenbitmap(), font, s.parline.c_str(), 220, 310, platform::white(),
                       platform::black());
        promptandwait(card.prompt, 220, 270, ("intro" + std::to_string(s.number)).c_str());
    }
    enterplay(s);
    watch.distance = distance;
    watched(watch);

    while (quit != 1) {
        ++watch.frame;
        if (hooks.beforeframe) hooks.beforeframe(watch.frame);
        platform::rest(delay);
        watch.distance = distance;
        heroflags before = flagsof(*s.player);
        services::beginframe();
        const heroinput arrows = hooks.arrows ? hooks.arrows(watch.frame) : readarrows(*s.player);
        watch.end = playframe(s, arrows, distance, &pictures, &watch.drawn);
        if (hooks.overlay) hooks.overlay(s, watch);
        for (platform::effect e : frameeffects(s, before, flagsof(*s.player), watch.frame == 1, watch.end, distance))
            platform::play(e);
        if (watch.end == ending::death) {
            drawcard(card.death, 180, 200);
            hero::life -= 1;
        } else if (watch.end == ending::completion) {
            if (card.stagetitle)
                drawcard(card.stagetitle, 230, 200);
            else
                drawtitle(s.title, 200);
            drawcard(card.completion, 220, 230);
            hero::level = s.number + 1;
            hero::life = 5;
        }
        if (watch.end != ending::none) {
            watched(watch);
            quick = quickretry && watch.end == ending::death;
            platform::rest(quick ? quickcard : 2000);
            break;
        }
        if (services::framekey(KEY_ESC)) pauseprompt(quit, hooks);
        hero::timebonus -= 1;
        if (s.survival) distance -= 1;
        if (quit == 1) watch.end = ending::quit;
        watched(watch);
    }

    services::stageended(s.number, endingname(watch.end), watch.frame);

    // Teardown: the pictures go with `card`.
    if (s.teardownrest && !quick) platform::rest(s.teardownrest);
}

const char* endingname(ending e)
{
    switch (e) {
    case ending::death: return "death";
    case ending::completion: return "completion";
    case ending::quit: return "quit";
    default: return nullptr;
    }
}

}  // namespace evneb
