/*
 * Plays one stage in the window by wrapping the rules of stages/stage.cpp in pictures, keys, sound
 * and rests. runstage loads the pictures, shows the intro, then repeats one cycle: copy the hero's
 * flags, read the arrows, let playframe advance the stage, paint, and derive the sounds from the
 * flags before and after. The backup distance lives in runstage and is passed into each frame. The
 * loop leaves through an ending from playframe or a Y at the pause prompt.
 */
#include "stages/runner.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/picturefiles.h"
#include "services/stagefiles.h"
#include "stages/cards.h"
#include "world/gamestate.h"

#include <string>
#include <utility>
#include <vector>

namespace evneb {

namespace {

// Every picture an attempt at a stage loads, freed in the order it was
// loaded (the objects', then the cards and the background), however the
// attempt ends: by its own teardown, or unwound by the close button, a
// broken picture or the end of a replay.
class stagepictures {
public:
    explicit stagepictures(const stage& s)
    {
        for (const std::string& name : s.pictures) pictures.objects.push_back(load(picturepath(s, name)));
        for (card which : {card::death, card::completion, card::stagetitle, card::leveltitle, card::prompt}) {
            const std::string name = cardpicture(s, which);
            // A card without a name leaves its place untouched and loads nothing. The death card's
            // name "aaa" belongs to a game card and becomes data/aaa.bmp, while a title card's
            // name goes through picturepath.
            if (!name.empty())
                pictures.cards[static_cast<std::size_t>(which)] =
                    load(gamecard(which) ? "data/" + name + ".bmp" : picturepath(s, name));
        }
        pictures.background = load(picturepath(s, s.background));
    }
    // A copy would hold the same bitmaps and free them a second time.
    stagepictures(const stagepictures&) = delete;
    stagepictures& operator=(const stagepictures&) = delete;

    // What every frame and card of the attempt is drawn with.
    framepictures pictures;

private:
    // The freeing sits in a member, not in a destructor of stagepictures: when a load throws
    // halfway through the constructor, only members already built are destroyed, and this one
    // still frees what was loaded.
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
void pauseprompt(int& quit, const stagehooks& hooks, const framepictures& pictures)
{
    int paused = 1;
    platform::play(platform::effect::pause);
    platform::rest(500);
    for (;;) {
        paintover(pausecards(), pictures);
        // Both keys are asked in each pass. If both answer, Y wins: N only clears paused, and quit
        // stays 1.
        if (services::promptkey(KEY_Y)) {
            quit = 1;
            quitstage();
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
    // With a countdown of 200, 200 itself is silent, 180 down to 40 tick, and 20 sounds the alarm.
    // In play, 0 comes with an ending and has returned above.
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

platform::music musicnamed(const std::string& name)
{
    static_assert(services::musiccount == platform::musiccount, "a stage file names every loop the seam plays");
    // The position of the name is the value of the loop's enumerator, so musicnames and
    // platform::music must stay in the same order; position 0 is passed over.
    for (int m = 1; m <= services::musiccount; ++m)
        if (name == services::musicnames[m]) return static_cast<platform::music>(m);
    return platform::music::none;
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
    const stagepictures loaded(s);
    const framepictures& pictures = loaded.pictures;
    framedrawing frame;
    int quit = 0;
    int distance = s.countdown;
    platform::playmusic(musicnamed(s.music));

    // Intro: the first frame under the stage's cards, until Enter.
    stagewatch watch;
    bool quick = false;  // a death card of a quick retry: its closing rest is left out too
    watch.drawn = introframe(s, &frame);
    paintframe(frame, pictures);
    watch.distance = distance;
    if (hooks.overlay) hooks.overlay(s, watch, pictures);
    if (!hooks.quickstart) {
        paintover(introcards(s), pictures);
        platform::rest(500);
        services::waitforenter(("intro" + std::to_string(s.number)).c_str());
    }
    enterplay(s);
    watch.distance = distance;
    watched(watch);

    while (quit != 1) {
        ++watch.frame;
        if (hooks.beforeframe) hooks.beforeframe(watch.frame);
        platform::rest(delay);
        // Taken before endframe lowers the distance, so the watchers and the overlay see the value
        // this frame was played with.
        watch.distance = distance;
        // playframe changes the hero in place, so the flags have to be copied before it runs.
        heroflags before = flagsof(*s.player);
        services::beginframe();
        const heroinput arrows = hooks.arrows ? hooks.arrows(watch.frame) : readarrows(*s.player);
        watch.end = playframe(s, arrows, distance, &frame, &watch.drawn);
        paintframe(frame, pictures);
        if (hooks.overlay) hooks.overlay(s, watch, pictures);
        for (platform::effect e : frameeffects(s, before, flagsof(*s.player), watch.frame == 1, watch.end, distance))
            platform::play(e);
        if (watch.end == ending::death) paintover(deathcards(), pictures);
        if (watch.end == ending::completion) paintover(completioncards(s), pictures);
        settleending(s, watch.end);
        if (watch.end != ending::none) {
            watched(watch);
            quick = quickretry && watch.end == ending::death;
            platform::rest(quick ? quickcard : 2000);
            break;
        }
        // Reached only by a frame without an ending, so Esc in the frame of a death or completion
        // opens no prompt.
        if (services::framekey(KEY_ESC)) pauseprompt(quit, hooks, pictures);
        endframe(s, distance);
        // Set after endframe, which runs for the quitting frame too, so the watchers see both the
        // lowered time bonus and the ending.
        if (quit == 1) watch.end = ending::quit;
        watched(watch);
    }

    // The loop ends only with watch.end set, so endingname gives no null here.
    services::stageended(s.number, endingname(watch.end), watch.frame);

    // Teardown: the pictures go with `loaded`.
    if (s.teardownrest && !quick) platform::rest(s.teardownrest);
}

}  // namespace evneb
