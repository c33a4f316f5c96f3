/*
 * Applies the rules of one stage frame and the bookkeeping around it. playframe moves the hero,
 * the enemies and the hazards, composes the picture, then tests contacts and the exit; the caller
 * hands its result to settleending and, when the stage goes on, calls endframe. attempt keeps that
 * order for a caller that shows nothing, holding the distance and the paused state between calls.
 * Lives, level and time bonus are static members of hero, so stages and attempts share them.
 */
#include "stages/stage.h"

namespace evneb {

namespace {

// A lethal test on the hero, whichever kind of test it is.
struct lethalhit {
    hero& h;
    bool operator()(enemy1* p) const { return killhero(h, *p); }
    bool operator()(enemy3* c) const { return killhero(h, *c); }
    bool operator()(figure* t) const { return killhero(h, *t); }
    bool operator()(spike* s) const { return killhero(h, *s); }
    bool operator()(laser* l) const { return killhero(h, *l); }
    bool operator()(falltest) const { return killhero(h); }
};

struct enemymove {
    hero& h;
    void operator()(const patrolstep& p) const { p.patroller->move(p.direction, p.extra); }
    void operator()(const chasestep& c) const { c.chaser->move(h); }
};

struct hazardupdate {
    void operator()(laser* l) const { l->laserprog(); }
    void operator()(spike* s) const { s->prog(); }
};

}  // namespace

void advance(const hazardstep& z) { std::visit(hazardupdate{}, z); }

heroinput arrowsheld(const std::string& letters)
{
    auto held = [&letters](char c) { return letters.find(c) != std::string::npos; };
    return {held('L'), held('R'), held('U')};
}

ending playframe(stage& s, const heroinput& keys, int distance, framedrawing* list, framereport* drawn)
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
    // Enemies move after the hero, so a chaser is given the hero's position of this frame, not the
    // last one.
    for (const enemystep& e : s.enemies) std::visit(enemymove{h}, e);
    for (const hazardstep& z : s.hazards) advance(z);
    {
        // Composed after every move but before the tests, so a frame that ends in death shows the
        // positions that caused it.
        composition c(s, list, drawn);
        s.compose(c, distance);
    }
    // The chain stops at its first hit whether or not the hero can die yet.
    for (const lethaltest& t : s.lethal)
        if (std::visit(lethalhit{h}, t)) {
            // A death returns before the exit test, so a frame that meets both conditions is a
            // death.
            if (h.moved == 1) return ending::death;
            break;
        }
    // The survival stage has no key or exit, so the choice must come before they are dereferenced.
    // With a countdown of 200, frame 1 is played at 200 and frame 201 at 0, which completes the
    // stage.
    if (s.survival ? distance == 0 : h.exitstage(*s.key, *s.exit)) return ending::completion;
    return ending::none;
}

framereport introframe(stage& s, framedrawing* list)
{
    framereport drawn;
    composition c(s, list, &drawn);
    s.compose(c, s.countdown);
    return drawn;
}

void enterplay(stage& s)
{
    // With moved at 1, a lethal contact kills from the first frame on.
    if (s.survival) s.player->moved = 1;
}

std::string cardpicture(const stage& s, card which)
{
    switch (which) {
    case card::death: return "aaa";
    case card::completion: return "com";
    case card::stagetitle: return s.stagecard;
    case card::leveltitle: return s.levelcard;
    case card::prompt: return "press";
    }
    return "";
}

bool gamecard(card which) { return which == card::death || which == card::completion || which == card::prompt; }

const char* endingname(ending e)
{
    switch (e) {
    case ending::death: return "death";
    case ending::completion: return "completion";
    case ending::quit: return "quit";
    default: return nullptr;
    }
}

void settleending(const stage& s, ending e)
{
    if (e == ending::death) hero::life -= 1;
    if (e == ending::completion) {
        // Completing stage 3 sets level 4, and the lives go back to 5 however many were left.
        hero::level = s.number + 1;
        hero::life = 5;
    }
}

void quitstage()
{
    hero::life = 0;
    hero::level = 0;
}

void endframe(const stage& s, int& distance)
{
    hero::timebonus -= 1;
    if (s.survival) distance -= 1;
}

attempt::attempt(stage& s) : s(s), distance(s.countdown)
{
    watch.drawn = introframe(s, &drawing);
    watch.distance = distance;
}

void attempt::enter()
{
    enterplay(s);
    watch.distance = distance;
}

void attempt::frame(const heroinput& keys, bool esc)
{
    ++watch.frame;
    watch.distance = distance;
    watch.end = playframe(s, keys, distance, &drawing, &watch.drawn);
    settleending(s, watch.end);
    // The frame that ends the stage skips endframe, so it costs no time bonus.
    if (watch.end != ending::none) return;
    if (esc)
        waiting = true;
    else
        endframe(s, distance);
}

void attempt::answer(bool quit)
{
    waiting = false;
    if (quit) quitstage();
    // frame() left this step out when it paused. It runs for either answer, so a paused frame
    // costs one step like any other that goes on.
    endframe(s, distance);
    if (quit) watch.end = ending::quit;
}

std::vector<drawitem> introcards(const stage& s)
{
    std::vector<drawitem> cards;
    if (!s.stagecard.empty()) {
        cards.emplace_back(drawcard{card::stagetitle, 220, 230});
        cards.emplace_back(drawcard{card::leveltitle, 220, 190});
    } else {
        cards.emplace_back(drawtitle{s.title, 200});  // a stage of one's own without cards: its title
    }
    // The survival stage's line and the prompt card lie apart: either may go first.
    if (!s.introline.empty()) cards.emplace_back(drawtext{170, 360, s.introline});
    if (!s.parline.empty()) cards.emplace_back(drawtext{220, 310, s.parline});
    cards.emplace_back(drawcard{card::prompt, 220, 270});
    return cards;
}

std::vector<drawitem> deathcards() { return {drawcard{card::death, 180, 200}}; }

std::vector<drawitem> completioncards(const stage& s)
{
    std::vector<drawitem> cards;
    // The same test as in introcards, so a stage shows either its title card or its drawn title in
    // both places.
    if (!s.stagecard.empty())
        cards.emplace_back(drawcard{card::stagetitle, 230, 200});
    else
        cards.emplace_back(drawtitle{s.title, 200});
    cards.emplace_back(drawcard{card::completion, 220, 230});
    return cards;
}

std::vector<drawitem> pausecards() { return {drawtext{180, 220, "GAME PAUSED, QUIT? Y - yes, N - no "}}; }

}  // namespace evneb
