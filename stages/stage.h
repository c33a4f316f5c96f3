// A stage as the rules play it, without a screen, a clock or a keyboard: its
// objects, its lists and orders, and one frame's step on the frame's arrow
// keys (playframe), with what the frame shows described as data
// (stages/composition.h). The game's runner (stages/runner.h) plays it in
// the window with the intro, the pause and the cards; the browser plays the
// same stage with the same steps.
#pragma once

#include "stages/composition.h"
#include "world/objects.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace evneb {

// One entry of a stage's enemy order: a patroller with its fixed
// (direction, extra), or a chaser.
struct patrolstep {
    enemy1* patroller;
    int direction, extra;
};
struct chasestep {
    enemy3* chaser;
};
using enemystep = std::variant<patrolstep, chasestep>;
inline enemystep patrol(enemy1* p, int direction, int extra) { return patrolstep{p, direction, extra}; }
inline enemystep chase(enemy3* c) { return chasestep{c}; }

// One hazard whose cycle the update step advances.
using hazardstep = std::variant<laser*, spike*>;
// Advances the hazard's cycle once (laser::laserprog, spike::prog).
void advance(const hazardstep& z);

// The fall off the bottom of the screen, a test of its own.
struct falltest {
    bool operator==(const falltest&) const { return true; }
};
// One test of the lethal-contact chain: an enemy, a fixed spike (a plain
// figure), a fading spike, a laser, or the fall.
using lethaltest = std::variant<enemy1*, enemy3*, figure*, spike*, laser*, falltest>;
const lethaltest bottom = falltest{};

// How far the backup has to come in the survival stage: one step per frame.
constexpr int backupstart = 200;

struct stage {
    int number = 0;
    // Pictures are named as a stage file names them ("warehouse", "ev"):
    // whoever draws the stage finds them (beside the stage file, in `folder`,
    // before the game's own).
    std::string folder;  // "" for none
    std::string background;
    std::string stagecard, levelcard;  // the title cards of the intro and of the completion ("" for none)
    std::string title;                 // shown in their place when there are none
    hero* player = nullptr;
    keyy* key = nullptr;            // none in the survival stage
    exitstg* exit = nullptr;        // none in the survival stage
    std::vector<floor*> holdlist;   // held in turn, results ignored
    std::vector<floor*> holdchain;  // held until the first that holds
    std::vector<enemystep> enemies;
    std::vector<hazardstep> hazards;
    std::vector<lethaltest> lethal;
    // Draws the objects in the stage's own order; the int is the backup distance.
    std::function<void(composition&, int)> compose;
    // Every object's picture, in loading order: an object's `pic` is its place here.
    std::vector<std::string> pictures;

    // The survival stage: no shield from the start, a countdown from
    // `countdown` instead of the exit.
    bool survival = false;
    int countdown = backupstart;
    std::string introline;       // a line of text on the intro, "" for none
    std::string parline;         // a stage file's par on its intro, "" for none
    std::string music = "none";  // the loop from the intro to the teardown, as a stage file names it
    int teardownrest = 0;        // ms rested before teardown, on every way out
                                 // but a quick retry's death

    // Creation order, for tools that report every object.
    std::vector<figure*> enemyorder;
    std::vector<laser*> lasers;
    std::vector<spike*> spikes;

    std::shared_ptr<void> objects;  // owns everything the pointers above point at
};

enum class ending { none, death, completion, quit };
// The picture of one of a stage's cards: the game's own death, completion
// and prompt cards ("aaa", "com", "press", in the data folder), or the
// stage's title cards ("" when it has none).
std::string cardpicture(const stage& s, card which);
// Whether the card is one of the game's own, read from the data folder
// whatever stage shows it.
bool gamecard(card which);

// "death", "completion", "quit"; null for none.
const char* endingname(ending e);

// Everything a watcher may look at after the intro and after each iteration.
struct stagewatch {
    int frame = 0;     // 0 for the intro
    int distance = 0;  // the backup distance shown in this frame
    ending end = ending::none;
    framereport drawn;
};

// Steps 2 to 10 of one iteration, on the frame's arrow keys: the rules, the
// composition (described in `list` when one is given) and the contact and
// exit tests. What the frame drew goes to `drawn`.
ending playframe(stage& s, const heroinput& keys, int distance, framedrawing* list, framereport* drawn = nullptr);
// The arrows a frame line's letters hold (services::frameletters: "RU" is
// Right and Up).
heroinput arrowsheld(const std::string& letters);

// The intro's one composition (described in `list` when one is given).
framereport introframe(stage& s, framedrawing* list);
// What happens once Enter has been pressed at the intro: the survival stage
// takes the hero's shield away.
void enterplay(stage& s);

// The game state's part in how a frame ended (hero::life, hero::level):
// a death costs a life; a completion sets the next level and five lives.
void settleending(const stage& s, ending e);
// Y at the pause prompt: the player quits, with no lives and no level.
void quitstage();
// Step 12, the end of a frame that goes on: the time bonus falls by one, and
// in the survival stage the backup distance too.
void endframe(const stage& s, int& distance);

// One attempt at a stage as the runner plays it, a frame at a time, with
// nothing shown and no rest: the intro's composition when it is made, then
// frames on their keys until the stage ends. The browser plays and replays
// a stage with it; watch and drawing say what each frame was and showed.
class attempt {
public:
    // The intro (frame 0) composed; `s` must outlive the attempt.
    explicit attempt(stage& s);
    // Enter at the intro: play begins.
    void enter();
    // One iteration on the frame's arrows, with Esc held at its pause check
    // or not. A frame that goes on with Esc held leaves the attempt paused
    // until answer(); any other frame is over when this returns.
    void frame(const heroinput& keys, bool esc);
    // The pause prompt's answer: Y (quit), N (play on); then the frame ends.
    void answer(bool quit);
    bool paused() const { return waiting; }
    bool over() const { return watch.end != ending::none; }

    stage& s;
    stagewatch watch;
    framedrawing drawing;  // what the last frame (or the intro) shows
    int distance;          // the backup distance, counting down in the survival stage

private:
    bool waiting = false;
};

// What the runner lays over a frame, as data (drawcard and drawtitle items
// name the cards): the intro's cards (its titles, its lines and the prompt
// card), the death card, the completion's cards, and the pause prompt.
std::vector<drawitem> introcards(const stage& s);
std::vector<drawitem> deathcards();
std::vector<drawitem> completioncards(const stage& s);
std::vector<drawitem> pausecards();

}  // namespace evneb
