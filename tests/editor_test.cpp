// The stage editor: what it does to a stage file (placing, moving, sizing,
// removing, properties, undo and redo, the reader's limits), and the editor
// itself driven by a scripted mouse and keyboard, one look at a time: a stage
// built from nothing and saved, proven with its par kept beside it and its
// route shown, played from the editor and back, files it cannot read, and
// leaving with changes unsaved.
#include "shell/editor.h"
#include "platform/headless.h"
#include "program.h"
#include "services/objectkinds.h"
#include "services/parfiles.h"
#include "services/stagefiles.h"
#include "shell/stageedit.h"
#include "stages/routefinder.h"
#include "stages/routepars.h"
#include "stages/stages.h"
#include "tests/support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace evneb {
namespace {

namespace fs = std::filesystem;
using services::piece;

// ---------------------------------------------------------------- the model

TEST(StageEdit, TheStartingStageIsOneTheReaderTakesAndCanBeWon)
{
    const services::stagefile s = startingstage("my tower");
    EXPECT_EQ(services::stageproblem(s), "");
    EXPECT_EQ(s.title, "my tower");
    const routeanswer answer = findroute(s);
    EXPECT_EQ(answer.verdict, routeverdict::won) << verdictline(answer);
}

// Every kind of the catalog is on the panel, and no key of the editor's
// stands for two things: a kind's own key (services/objectkinds.h) is none
// of the commands'.
TEST(StageEdit, EveryKindIsOnThePanelWithAKeyOfItsOwn)
{
    EXPECT_EQ(editpieces().size(), services::catalog().size());
    const std::vector<int> keys = editorkeys();
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()).size(), keys.size());
}

TEST(StageEdit, NewObjectsJoinTheOrders)
{
    stageedit e(startingstage("t"));
    const std::string p = e.place(piece::patroller, 300, 100);
    const std::string l = e.place(piece::laser, 200, 100);
    const std::string f = e.place(piece::floor, 100, 300);
    const std::string d = e.place(piece::fadingspike, 400, 200);
    const std::string c = e.place(piece::chaser, 500, 100);
    ASSERT_EQ(p, "P1");
    ASSERT_EQ(l, "L1");
    ASSERT_EQ(f, "F2");
    ASSERT_EQ(d, "D1");
    ASSERT_EQ(c, "C1");
    const services::stagefile& s = e.file();
    EXPECT_EQ(s.holdchain, (std::vector<std::string>{"F1", "F2"}));
    EXPECT_EQ(s.hazards, (std::vector<std::string>{"L1", "D1"}));
    EXPECT_EQ(s.lethal, (std::vector<std::string>{"fall", "P1", "L1", "D1", "C1"}));
    ASSERT_EQ(s.moves.size(), 2u);
    EXPECT_EQ(s.moves[0].name, "P1");
    EXPECT_EQ(s.moves[0].direction, 1);
    EXPECT_EQ(s.moves[1].name, "C1");
    std::string draw;
    for (const services::drawstep& step : s.draw) draw += step.name + (step.part.empty() ? "" : "." + step.part) + " ";
    EXPECT_EQ(draw, "F1 F2 K X D1 H shield P1 C1 L1.beam L1.emitters lives ");
    // A floor's tiles start where it was clicked: it stands 50 above them.
    EXPECT_EQ(services::findobject(s, "F2")->y, 250);
    EXPECT_EQ(services::findobject(s, "L1")->y2, 250);
}

TEST(StageEdit, OneHeroOneKeyOneExitAndTheRequiredOnesStay)
{
    stageedit e(startingstage("t"));
    EXPECT_EQ(e.place(piece::hero, 100, 50), "H");
    EXPECT_EQ(e.place(piece::key, 120, 60), "K");
    EXPECT_EQ(services::findobject(e.file(), "H")->x, 100);
    EXPECT_EQ(services::findobject(e.file(), "K")->y, 60);
    EXPECT_EQ(e.file().objects.size(), 4u);
    for (const char* name : {"H", "K", "X"}) {
        EXPECT_FALSE(e.remove(name)) << name;
        EXPECT_NE(e.problem(), "");
    }
    // A countdown has no key and no exit; back at the exit, they come back.
    ASSERT_TRUE(e.switchgoal());
    EXPECT_EQ(services::findobject(e.file(), "K"), nullptr);
    EXPECT_EQ(e.file().countdown, 200);
    EXPECT_EQ(e.place(piece::exit, 10, 10), "");
    ASSERT_TRUE(e.switchgoal());
    std::string kinds;
    for (const services::stageobject& o : e.file().objects) kinds += services::piecename(o.kind) + std::string(" ");
    EXPECT_EQ(kinds, "hero floor key exit ");
    EXPECT_EQ(e.file().countdown, 0);
    EXPECT_EQ(services::stageproblem(e.file()), "");
}

// O twice (exit, countdown, exit) puts the key and the exit back where they
// stood; a stage that starts as a countdown gets them whole on the screen.
TEST(StageEdit, TheGoalSwitchedBackPutsTheKeyAndTheExitWhereTheyWere)
{
    stageedit e(startingstage("t"));
    ASSERT_TRUE(e.moveto("K", 120, 200));
    ASSERT_TRUE(e.moveto("X", 400, 260));
    const std::string before = services::writestagefile(e.file());
    ASSERT_TRUE(e.switchgoal());
    ASSERT_TRUE(e.switchgoal());
    EXPECT_EQ(services::writestagefile(e.file()), before);

    stageedit countdown(e.file());
    ASSERT_TRUE(countdown.switchgoal());
    stageedit fresh(countdown.file());
    ASSERT_TRUE(fresh.switchgoal());
    for (const services::stageobject& o : fresh.file().objects) {
        if (o.kind != piece::key && o.kind != piece::exit) continue;
        SCOPED_TRACE(o.name);
        const int width = 110, height = o.kind == piece::exit ? 100 : 50;  // data/exit.bmp, data/key.bmp
        EXPECT_GE(o.x, 0);
        EXPECT_GE(o.y, 0);
        EXPECT_LE(o.x + width, platform::gamewidth);
        EXPECT_LE(o.y + height, platform::gameheight);
    }
}

TEST(StageEdit, PlacesAreKeptWhereTheReaderTakesThem)
{
    stageedit e(startingstage("t"));
    ASSERT_TRUE(e.moveto("H", 700, 900));
    EXPECT_EQ(services::findobject(e.file(), "H")->x, 560);
    EXPECT_EQ(services::findobject(e.file(), "H")->y, 480);
    ASSERT_TRUE(e.moveto("K", -5, 600));
    EXPECT_EQ(services::findobject(e.file(), "K")->x, 0);
    EXPECT_EQ(services::findobject(e.file(), "K")->y, 479);
    ASSERT_TRUE(e.moveto("F1", -2000, 10));
    EXPECT_EQ(services::findobject(e.file(), "F1")->x, 1 - 50 * 12);  // one pixel of a tile still on the screen
    EXPECT_TRUE(e.settiles("F1", 40));
    EXPECT_EQ(services::findobject(e.file(), "F1")->tiles, 13);
    // A vertical beam's second end stays below its first.
    const std::string l = e.place(piece::laser, 100, 100);
    EXPECT_FALSE(e.moveend(l, 2, 100, 50));
    EXPECT_TRUE(e.moveend(l, 2, 130, 300));
    EXPECT_EQ(services::findobject(e.file(), l)->x, 130);
    // At most mostobjects objects.
    while (static_cast<int>(e.file().objects.size()) < services::mostobjects)
        ASSERT_NE(e.place(piece::spike, 300, 300), "") << e.problem();
    EXPECT_EQ(e.place(piece::spike, 300, 300), "");
    EXPECT_NE(e.problem().find("64"), std::string::npos);
}

TEST(StageEdit, EveryEditLeavesAStageTheReaderTakesAndUndoGoesBackThroughAll)
{
    stageedit e(startingstage("t"));
    std::mt19937 random(7);
    std::vector<std::string> texts = {services::writestagefile(e.file())};
    for (int i = 0; i < 400; ++i) {
        auto any = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const std::vector<services::stageobject>& all = e.file().objects;
        const std::string name = all[static_cast<std::size_t>(any(static_cast<int>(all.size())))].name;
        const int before = e.version();
        switch (any(9)) {
        case 0: e.place(editpieces()[static_cast<std::size_t>(any(9))], any(1400) - 400, any(1000) - 300); break;
        case 1: e.moveto(name, any(2000) - 800, any(1600) - 600); break;
        case 2: e.moveend(name, 1 + any(2), any(1400) - 400, any(1000) - 300); break;
        case 3: e.remove(name); break;
        case 4: e.change(name, any(40) - 20); break;
        case 5: e.turn(name); break;
        case 6: e.flip(name); break;
        case 7: e.switchgoal(); break;
        default: e.settiles(name, any(20) - 3); break;
        }
        ASSERT_EQ(services::stageproblem(e.file()), "") << "after edit " << i;
        if (e.version() != before) texts.push_back(services::writestagefile(e.file()));
    }
    ASSERT_GT(texts.size(), 100u);
    for (std::size_t i = texts.size() - 1; i > 0; --i) {
        ASSERT_TRUE(e.undo());
        ASSERT_EQ(services::writestagefile(e.file()), texts[i - 1]);
    }
    EXPECT_FALSE(e.undo());
    for (std::size_t i = 1; i < texts.size(); ++i) {
        ASSERT_TRUE(e.redo());
        ASSERT_EQ(services::writestagefile(e.file()), texts[i]);
    }
    EXPECT_FALSE(e.redo());
}

TEST(StageEdit, ADragIsUndoneAsOne)
{
    stageedit e(startingstage("t"));
    const std::string start = services::writestagefile(e.file());
    e.begindrag();
    for (int x = 20; x <= 200; x += 20) ASSERT_TRUE(e.moveto("H", x, 300));
    e.enddrag();
    EXPECT_EQ(services::findobject(e.file(), "H")->x, 200);
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(services::writestagefile(e.file()), start);
    EXPECT_FALSE(e.undo());
}

// ---------------------------------------------------------------- the editor

// One look of the editor at the mouse and keys: what is held, and where the
// pointer is; `check` runs first, on the screen the look before drew.
struct look {
    std::vector<int> keys;
    int x = 320, y = 200;
    bool left = false, right = false;
    std::function<void()> check;
};
using looks = std::vector<look>;

look held(const std::vector<int>& keys, int x = 320, int y = 200, bool left = false, bool right = false,
          const std::function<void()>& check = {})
{
    look l;
    l.keys = keys;
    l.x = x;
    l.y = y;
    l.left = left;
    l.right = right;
    l.check = check;
    return l;
}

looks tap(int k) { return {held({k}), held({})}; }
looks ctrl(int k) { return {held({KEY_LCONTROL, k}), held({})}; }
looks click(int x, int y, bool right = false) { return {held({}, x, y, !right, right), held({}, x, y)}; }
looks drag(int x1, int y1, int x2, int y2)
{
    return {held({}, x1, y1, true), held({}, x2, y2, true), held({}, x2, y2)};
}
looks then(const std::function<void()>& check) { return {held({}, 320, 200, false, false, check)}; }
// The keys tapped one after another.
looks typed(std::initializer_list<int> ks)
{
    looks all;
    for (int k : ks) all.insert(all.end(), {held({k}), held({})});
    return all;
}

looks joined(std::initializer_list<looks> parts)
{
    looks all;
    for (const looks& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The panel's colour at its left edge, where no text is written.
int panelcolour() { return makecol(16, 16, 40); }
// The strip's lines, from its top: the stage's words (its look and goal
// come next), its state (saved, proven), and the message (or the typing, the
// question, why it cannot be won).
constexpr int wordsline = 34, stateline = 58, messageline = 70;

class Editor : public headlessgame {
protected:
    scratchfolder scratch;
    fs::path file = scratch / "mine.stage";
    bool overran = false;  // the looks ran out before the editor was left
    bool opened = false;   // the editor opened its file
    int passes = 0;

    // Runs the editor on `path` with one look per rest of its own; `other`
    // sees every other rest (a stage played from it). Once the looks run out,
    // Esc and N leave it.
    void edit(const fs::path& path, const looks& script, const std::function<void(int ms)>& other = {})
    {
        drive(script, other, [&] { opened = editstage(path.string()); });
    }
    void drive(const looks& script, const std::function<void(int ms)>& other, const std::function<void()>& run)
    {
        std::size_t at = 0;
        headless::onrest([&](int ms) {
            if (ms != editorpass) {
                if (other) other(ms);
                return;
            }
            ++passes;
            headless::releaseall();
            if (at >= script.size()) {
                overran = true;
                const int step = static_cast<int>(at++ - script.size()) % 4;
                if (step == 0) headless::hold(KEY_ESC, true);
                if (step == 2) headless::hold(KEY_N, true);
                return;
            }
            const look& l = script[at++];
            if (l.check) l.check();
            for (int k : l.keys) headless::hold(k, true);
            headless::pointer(l.x, l.y, l.left, l.right);
        });
        run();
        headless::onrest({});
    }
};

// Looks that give the proof on its thread real time, 10 ms each, until its
// par is kept at `path` (the editor keeps it at a look), for at most 5 s.
looks untilkept(const fs::path& path)
{
    looks waiting;
    for (int i = 0; i < 500; ++i)
        waiting.push_back(held({}, 320, 200, false, false, [path] {
            if (!fs::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }));
    return waiting;
}

const char* const builtstage = R"(# A stage of my own, made in the editor.
evneb-stage 1
number       1
title        mine
background   cave
music        warehouse
lives        EV
goal         exit

# The objects, in the order they are made.
#            name       x     y  picture
hero         H         10   350  ev
#            name   tiles     x     y  picture
floor        F1        12     0   400  warehousefloor
#            name       x     y  picture
key          K        250   400  key
exit         X        500   350  exit
patroller    P1       440   144  enemy1
#            name      x1    y1    x2    y2  kind      phase
laser        L1       296    96   296   246  vertical      5
#            name   tiles     x     y  picture
floor        F2         4   104   246  warehousefloor
#            name       x     y  picture
spike        S1       600    48  spike

# The orders of a frame.
holdchain    F1 F2
#            name    direction  extra
move         P1      up             0
hazards      L1
lethal       fall P1 L1 S1
draw         F1 F2 K X S1 H shield P1 L1.beam L1.emitters lives
)";

TEST_F(Editor, BuildsAStageWithTheMouseAndKeysAndSavesIt)
{
    edit(file, joined({
                   tap(KEY_3),           click(400, 100),           // a patroller
                   tap(KEY_G),                                      // on the grid from here
                   tap(KEY_5),           click(298, 99),            // a laser, its first end at (296, 96)
                   tap(KEY_EQUALS),                                 // its phase 5
                   tap(KEY_0),           drag(410, 110, 452, 154),  // the patroller moved by (42, 44), on the grid
                   tap(KEY_D),                                      // its direction from left to up
                   tap(KEY_2),           click(104, 296),           // a floor of three tiles at (104, 246)
                   tap(KEY_0),           drag(252, 305, 300, 305),  // its end dragged out to four tiles
                   tap(KEY_6),           click(600, 50),            // a spike
                   click(610, 60, true),                            // removed with the right button
                   ctrl(KEY_Z),          ctrl(KEY_Z),
                   ctrl(KEY_Y),  // back, its placing undone, and placed again
                   tap(KEY_B),   // the next background: the cave
                   tap(KEY_S),           ctrl(KEY_S),
                   tap(KEY_ESC),
               }));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(opened);
    EXPECT_EQ(readtext(file), builtstage);
    EXPECT_TRUE(headless::warnings().empty());
    EXPECT_FALSE(headless::mouseread());
}

TEST_F(Editor, RTypesTheTitleEnterKeepsItEscDoesNot)
{
    shot typing;
    edit(file, joined({
                   tap(KEY_R),
                   typed({KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE}),
                   {held({KEY_LSHIFT, KEY_T}), held({KEY_LSHIFT})},
                   typed({KEY_O, KEY_W, KEY_E, KEY_R, KEY_SPACE, KEY_2, KEY_BACKSPACE, KEY_3}),
                   then([&] { typing = takeshot(); }),
                   tap(KEY_ENTER),  // "Tower 3"
                   tap(KEY_R),
                   typed({KEY_X, KEY_Y}),
                   tap(KEY_ESC),  // typed, and left as it was
                   ctrl(KEY_S),
                   tap(KEY_ESC),
               }));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(showstext(typing, 4, platform::gameheight - panelheight + messageline, "TITLE: Tower 3_"));
    EXPECT_EQ(services::loadstagefile(file.string()).title, "Tower 3");
}

// A the cards in turn (none shows the title), I the intro line, L the name
// on the lives line (capitals only); each as the strip shows it, and saved.
TEST_F(Editor, TheCardsTheIntroLineAndTheLivesNameAreSetWithTheirKeys)
{
    shot none, cards, typing;
    const int words = platform::gameheight - panelheight + wordsline;
    edit(file, joined({then([&] { none = takeshot(); }), tap(KEY_A), tap(KEY_A), then([&] { cards = takeshot(); }),
                       tap(KEY_I), typed({KEY_G, KEY_O, KEY_SPACE, KEY_G, KEY_O, KEY_SPACE, KEY_STOP, KEY_STOP}),
                       tap(KEY_ENTER), tap(KEY_L), typed({KEY_BACKSPACE, KEY_BACKSPACE, KEY_N, KEY_E, KEY_1, KEY_B}),
                       then([&] { typing = takeshot(); }), tap(KEY_ENTER), ctrl(KEY_S), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(showstext(none, 4, words, "R:\"mine\" A:NO CARDS L:EV I:NO INTRO LINE"));
    EXPECT_TRUE(showstext(cards, 4, words, "R:\"mine\" A:CARDS stg2 lvl2 L:EV I:NO INTRO LINE"));
    EXPECT_TRUE(showstext(typing, 4, platform::gameheight - panelheight + messageline, "LIVES' NAME: NEB_"));
    const services::stagefile saved = services::loadstagefile(file.string());
    EXPECT_EQ(saved.stagecard, "stg2");
    EXPECT_EQ(saved.levelcard, "lvl2");
    EXPECT_EQ(saved.introline, "go go ..");
    EXPECT_EQ(saved.lives, "NEB");
}

// What a hand-written file holds by mistake is said on the strip's message
// line, the first of it, while nothing else is said there.
TEST_F(Editor, TheStripSaysWhatTheStageHoldsByMistake)
{
    std::string text = services::writestagefile(startingstage("mine"));
    text.replace(text.find("draw         F1 K X"), 19, "draw         F1 X");
    text += "floor F2 2 100 250 warehousefloor\n";
    writetext(file, text);
    shot seen;
    edit(file, joined({then([&] { seen = takeshot(); }), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(showstext(seen, 4, platform::gameheight - panelheight + messageline,
                          "K, a key, is not in the draw list: it is never drawn (+2 MORE)", false,
                          makecol(255, 160, 0)));
}

TEST_F(Editor, TheSavedStageIsProvenItsParKeptAndItsRouteShown)
{
    const fs::path par = services::parpath(file.string());
    int frames = 0;
    edit(file, joined({ctrl(KEY_S), tap(KEY_C), untilkept(par), tap(KEY_W), tap(KEY_ESC)}),
         [&](int ms) { frames += ms == delay; });
    EXPECT_FALSE(overran);
    const services::stagefile saved = services::loadstagefile(file.string());
    EXPECT_EQ(services::writestagefile(saved), services::writestagefile(startingstage("mine")));
    const routeanswer answer = findroute(saved);
    ASSERT_EQ(answer.verdict, routeverdict::won);
    const std::optional<services::stagepar> kept = knownpar(file.string());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->winnable);
    EXPECT_EQ(kept->frames, answer.frames);
    // The par keeps its route, which practice's ghost follows: it wins in the par's frames.
    const routetrace trace = traceroute(saved, kept->route);
    EXPECT_EQ(trace.end, ending::completion);
    EXPECT_EQ(static_cast<int>(trace.places.size()) - 1, kept->frames);
    // W played the route out, one frame of the game's speed per frame of it.
    EXPECT_EQ(frames, answer.frames);
}

TEST_F(Editor, AProofOfAFileAsWrittenByHandIsKeptForWhatItPlays)
{
    // The writer's text with the columns set otherwise and a comment of its own.
    std::string text = services::writestagefile(startingstage("mine"));
    text.replace(text.find("title        mine"), 17, "title mine");
    text += "# my own note\n";
    writetext(file, text);
    const fs::path par = services::parpath(file.string());
    edit(file, joined({tap(KEY_C), untilkept(par), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    EXPECT_EQ(readtext(file), text);
    const std::optional<services::stagepar> kept = knownpar(file.string());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->winnable);
    EXPECT_EQ(kept->hash, services::playhash(services::loadstagefile(file.string())));
}

// What does not decide play (the background, the music, the title) keeps the
// proof and the par kept; a change of play forgets them, and undoing it
// shows the stage proven again. Opened again, the editor shows the par kept.
TEST_F(Editor, ABackgroundOrATitleKeepsTheProofAndUndoBringsItBack)
{
    const fs::path par = services::parpath(file.string());
    const int y = platform::gameheight - panelheight + stateline;
    shot proven, restyled, moved, undone, reopened, reopenedmoved;
    edit(file,
         joined({ctrl(KEY_S), tap(KEY_C), untilkept(par), then([&] { proven = takeshot(); }), tap(KEY_B), tap(KEY_U),
                 then([&] { restyled = takeshot(); }), tap(KEY_PGDN), tap(KEY_RIGHT), then([&] { moved = takeshot(); }),
                 ctrl(KEY_Z), then([&] { undone = takeshot(); }), ctrl(KEY_S), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    const services::stagefile saved = services::loadstagefile(file.string());
    EXPECT_EQ(saved.background, "cave");
    const routeanswer answer = findroute(saved);
    const std::string won = "can be won in " + std::to_string(answer.frames) + " frames";
    EXPECT_TRUE(showstext(proven, 4, y, "SAVED - " + won));
    EXPECT_TRUE(showstext(restyled, 4, y, "NOT SAVED (CTRL+S) - " + won));
    EXPECT_TRUE(showstext(moved, 4, y, "NOT SAVED (CTRL+S) - NOT PROVEN (C)"));
    EXPECT_TRUE(showstext(undone, 4, y, "NOT SAVED (CTRL+S) - " + won));
    const std::optional<services::stagepar> kept = knownpar(file.string());
    ASSERT_TRUE(kept) << "the par of the stage as first saved is the par of the stage saved now";
    EXPECT_EQ(kept->frames, answer.frames);

    overran = false;
    edit(file, joined({then([&] { reopened = takeshot(); }), tap(KEY_R), typed({KEY_X}), tap(KEY_ENTER),
                       then([&] { reopenedmoved = takeshot(); }), tap(KEY_ESC), tap(KEY_N)}));
    EXPECT_TRUE(showstext(reopened, 4, y, "SAVED - PAR " + std::to_string(answer.frames) + " (KEPT)"));
    EXPECT_TRUE(
        showstext(reopenedmoved, 4, y, "NOT SAVED (CTRL+S) - PAR " + std::to_string(answer.frames) + " (KEPT)"));
}

// A par an earlier build kept for the file's very bytes is shown as kept,
// and saved with a new title it is kept by the play hash: the new bytes
// have it too.
TEST_F(Editor, AParOfAnEarlierBuildIsKeptByThePlayHashOnceSaved)
{
    const std::string text = readtext(services::datafolder() + "/stages/extra/beams.stage");
    writetext(file, text);
    std::string par = readtext(services::datafolder() + "/stages/extra/beams.par");
    const std::string playhash = services::playhash(services::readstagefile(text, "beams"));
    par.replace(par.find(playhash), playhash.size(), services::contenthash(text));
    const fs::path parfile = services::parpath(file.string());
    writetext(parfile, par);
    shot opened;
    edit(file, joined({then([&] { opened = takeshot(); }), tap(KEY_R), typed({KEY_X}), tap(KEY_ENTER), ctrl(KEY_S),
                       tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(showstext(opened, 4, platform::gameheight - panelheight + stateline, "SAVED - PAR 49 (KEPT)"));
    EXPECT_NE(readtext(file), text);
    const std::optional<services::stagepar> kept = knownpar(file.string());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->hash, playhash);
    EXPECT_EQ(kept->frames, 49);
    EXPECT_EQ(kept->route.size(), 49u);
}

// C on a stage whose exit is cut off: the strip says it cannot be won and
// why, and a green dot marks the centre of every place the hero can get to.
TEST_F(Editor, AStageThatCannotBeWonShowsWhyAndWhereTheHeroCanGetTo)
{
    stageedit made(startingstage("mine"));
    ASSERT_TRUE(made.settiles("F1", 6));
    ASSERT_TRUE(made.moveto("K", 150, 400));
    ASSERT_TRUE(made.moveto("X", 500, 50));  // up in the air, over nothing
    writetext(file, services::writestagefile(made.file()));
    const fs::path par = services::parpath(file.string());
    shot proven;
    edit(file, joined({tap(KEY_C), untilkept(par), then([&] { proven = takeshot(); }), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    const routeanswer answer = findroute(made.file());
    ASSERT_EQ(answer.verdict, routeverdict::cannot);
    const int top = platform::gameheight - panelheight;
    EXPECT_TRUE(showstext(proven, 4, top + stateline, "SAVED - cannot be won - GREEN: WHERE THE HERO CAN GET TO"));
    EXPECT_TRUE(showstext(proven, 4, top + messageline,
                          "WHY: the hero cannot reach the exit with the key from where it starts, whatever"));
    EXPECT_TRUE(showstext(proven, 4, top + messageline + 10,
                          "is pressed, even with every enemy and hazard taken away: every place it can"));
    EXPECT_TRUE(showstext(proven, 4, top + messageline + 20, "reach was searched"));
    const int green = makecol(40, 220, 40);
    int marked = 0;
    for (const auto& [x, y] : answer.reached) {
        const int cx = x + 55, cy = y + 35;
        if (cy >= top || std::abs(cx - 320) < 8) continue;  // under the strip, or the pointer
        EXPECT_EQ(proven.pixel(cx, cy), green) << x << "," << y;
        ++marked;
    }
    EXPECT_GT(marked, 10);
    // Nothing reaches the exit, so nothing is marked there.
    for (int y = 50; y < 150; ++y)
        for (int x = 500; x < 610; ++x) ASSERT_NE(proven.pixel(x, y), green) << x << "," << y;
}

TEST_F(Editor, AnyChangeForgetsTheProof)
{
    const fs::path par = services::parpath(file.string());
    const int y = platform::gameheight - panelheight + stateline;
    shot proven, changed;
    // Saved and proven; then the hero moved a pixel and the stage saved again.
    edit(file, joined({ctrl(KEY_S), tap(KEY_C), untilkept(par), then([&] { proven = takeshot(); }), tap(KEY_PGDN),
                       tap(KEY_RIGHT), then([&] { changed = takeshot(); }), ctrl(KEY_S), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(showstext(proven, 4, y, "SAVED - can be won in "));
    EXPECT_TRUE(showstext(changed, 4, y, "NOT SAVED (CTRL+S) - NOT PROVEN (C)"));
    // The par beside the file is the first stage's, not the one saved now.
    EXPECT_TRUE(fs::exists(par));
    EXPECT_EQ(services::loadstagefile(file.string()).objects[0].x, 11);
    EXPECT_FALSE(knownpar(file.string()));
}

// The strip's message line says what the last thing done did, and no more
// once a change has been made since.
TEST_F(Editor, TheStripsMessageGoesWithTheNextChange)
{
    const int y = platform::gameheight - panelheight + messageline;
    auto blank = [&](const shot& s) {
        for (int dy = 0; dy < 8; ++dy)
            for (int x = 4; x < 400; ++x)
                if (s.pixel(x, y + dy) != panelcolour()) return false;
        return true;
    };
    shot saved, moved, refused, movedagain;
    edit(file, joined({ctrl(KEY_S), then([&] { saved = takeshot(); }), tap(KEY_PGDN), tap(KEY_RIGHT),
                       then([&] { moved = takeshot(); }), tap(KEY_DEL), then([&] { refused = takeshot(); }),
                       tap(KEY_RIGHT), then([&] { movedagain = takeshot(); }), ctrl(KEY_S), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    EXPECT_TRUE(showstext(saved, 4, y, "saved mine.stage"));
    EXPECT_TRUE(blank(moved));
    EXPECT_FALSE(blank(refused));
    EXPECT_TRUE(blank(movedagain));
}

// A fading spike off in the stage's first frame (phase 0) is still shown,
// half-transparent, where it stands.
TEST_F(Editor, AFadingSpikeOffAtTheStartIsShown)
{
    stageedit made(startingstage("mine"));
    writetext(file, services::writestagefile(made.file()));
    shot without, with;
    // The second look's shot: the pointer drawn where the first put it.
    edit(file, joined({then({}), then([&] { without = takeshot(); }), tap(KEY_ESC)}));
    const std::string d = made.place(piece::fadingspike, 100, 150);
    ASSERT_EQ(services::findobject(made.file(), d)->phase, 0);
    writetext(file, services::writestagefile(made.file()));
    edit(file, joined({then({}), then([&] { with = takeshot(); }), tap(KEY_ESC)}));
    EXPECT_FALSE(overran);
    int changed = 0, outside = 0;
    for (int y = 0; y < platform::gameheight - panelheight; ++y)
        for (int x = 0; x < platform::gamewidth; ++x) {
            const bool inside = x >= 100 && x < 210 && y >= 150 && y < 200;  // data/fadespike.bmp, 110 by 50
            (inside ? changed : outside) += with.pixel(x, y) != without.pixel(x, y);
        }
    EXPECT_GT(changed, 300);
    EXPECT_EQ(outside, 0);
}

// T with the pointer over the strip plays the stage from its start; over
// the stage, with the hero's centre at the pointer, for that play only.
TEST_F(Editor, TPlaysTheStageFromItsStartOrThePointerAndEscYComesBack)
{
    struct from {
        const char* over;
        int x, y;
        bool moved;
    };
    for (const from f : {from{"the strip", 320, platform::gameheight - 10, false}, from{"the stage", 300, 300, true}}) {
        SCOPED_TRACE(f.over);
        writetext(file, services::writestagefile(startingstage("mine")));
        const std::string before = readtext(file);
        hero::life = 3;
        hero::level = 2;
        hero::timebonus = 777;
        int frame = 0;
        shot inplay, back;
        overran = false;
        edit(file,
             joined({{held({}, f.x, f.y), held({KEY_T}, f.x, f.y), held({}, f.x, f.y)},
                     then([&] { back = takeshot(); }),
                     tap(KEY_ESC)}),
             [&](int ms) {
                 headless::releaseall();
                 if (ms == delay) {
                     ++frame;
                     if (frame == 4) inplay = takeshot();  // the third frame as shown
                     headless::hold(frame <= 3 ? KEY_RIGHT : KEY_ESC, true);
                 }
                 if (ms == 500) headless::hold(KEY_Y, true);
             });
        EXPECT_FALSE(overran);
        EXPECT_EQ(frame, 4);
        // Back in the editor, with its panel; the game state as it was, the file untouched.
        ASSERT_TRUE(inplay && back);
        EXPECT_EQ(back.pixel(0, platform::gameheight - 2), panelcolour());
        EXPECT_EQ(hero::life, 3);
        EXPECT_EQ(hero::level, 2);
        EXPECT_EQ(hero::timebonus, 777);
        EXPECT_EQ(readtext(file), before);
        // In play the stage alone was shown: its third frame as the runner draws it.
        services::stagefile played = services::loadstagefile(file.string());
        if (f.moved) {
            played.objects[0].x = f.x - 55;
            played.objects[0].y = f.y - 35;
        }
        stage s = buildstage(played, scratch.path().string());
        framepictures pictures = loadframepictures(s);
        framedrawing drawing;
        hero::life = 5;
        for (int i = 0; i < 3; ++i) playframe(s, {false, true, false}, 0, &drawing);
        paintframe(drawing, pictures);
        EXPECT_EQ(picturehash(inplay.bitmap.get()), picturehash(platform::screenbitmap()));
        freeframepictures(pictures);
    }
}

// A death in T starts the stage again at once, as practice does; only Esc
// then Y (or its end) comes back, and the editor stays open.
TEST_F(Editor, TAfterADeathPlaysOnUntilEscY)
{
    stageedit made(startingstage("mine"));
    ASSERT_TRUE(made.settiles("F1", 1));  // walking right, the hero falls off the screen
    writetext(file, services::writestagefile(made.file()));
    int deaths = 0, frame = 0, after = 0;
    shot back;
    const int strip = platform::gameheight - 10;  // T over the strip: from the start
    edit(file,
         joined({{held({}, 320, strip), held({KEY_T}, 320, strip)}, then([&] { back = takeshot(); }), tap(KEY_ESC)}),
         [&](int ms) {
             headless::releaseall();
             if (ms == 2000) ++deaths;
             if (ms == delay) {
                 ++frame;
                 after += deaths > 0;
                 headless::hold(deaths == 0 ? KEY_RIGHT : after < 4 ? KEY_LEFT : KEY_ESC, true);
             }
             if (ms == 500) headless::hold(KEY_Y, true);
         });
    EXPECT_FALSE(overran);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(after, 4);  // the second attempt's frames, the last one paused
    ASSERT_TRUE(back);
    EXPECT_EQ(back.pixel(0, platform::gameheight - 2), panelcolour());
}

TEST_F(Editor, TheStripMovesToTheTopAndHides)
{
    writetext(file, services::writestagefile(startingstage("mine")));
    shot bottom, top, hidden;
    edit(file, joined({then([&] { bottom = takeshot(); }), tap(KEY_TAB), then([&] { top = takeshot(); }), tap(KEY_H),
                       then([&] { hidden = takeshot(); }), tap(KEY_ESC)}));
    EXPECT_EQ(bottom.pixel(0, platform::gameheight - 2), panelcolour());
    EXPECT_NE(bottom.pixel(0, 2), panelcolour());
    EXPECT_EQ(top.pixel(0, 2), panelcolour());
    EXPECT_NE(top.pixel(0, platform::gameheight - 2), panelcolour());
    EXPECT_NE(hidden.pixel(0, 2), panelcolour());
    EXPECT_NE(hidden.pixel(0, platform::gameheight - 2), panelcolour());
}

struct badfile {
    const char* name;
    std::string text;
    const char* said;  // what the warning says, line and all
};

std::string withline(const std::string& line)
{
    std::string text = services::writestagefile(startingstage("mine"));
    return text + line + "\n";
}

TEST_F(Editor, AFileThatCannotBeReadOpensNothingAndStaysAsItWas)
{
    const badfile table[] = {
        {"version", "evneb-stage 2\n", "line 1, at '2': it is in stage format 2"},
        {"place", withline("spike S9 700 10 spike"), "line 23, at '700': a spike's x"},
        {"twice", withline("number 2"), "line 23, at 'number': 'number' is set twice"},
        {"byte", "evneb-stage 1\ntitle entrep\xc3\xb4t\n", "line 2, at '0xc3'"},
        {"empty", "", "cannot be edited"},
        {"larger than a stage file may be", std::string(services::largeststagefile + 1, '#'),
         "it is too large to be a stage file"},
    };
    for (const badfile& bad : table) {
        SCOPED_TRACE(bad.name);
        headless::reset();
        writetext(file, bad.text);
        bool mouse = true;
        shot seen;
        edit(file, joined({then([&] {
                               mouse = headless::mouseread();
                               seen = takeshot();
                           }),
                           tap(KEY_ENTER)}));
        EXPECT_FALSE(overran);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(mouse);
        ASSERT_EQ(headless::warnings().size(), 1u);
        EXPECT_NE(headless::warnings()[0].find(bad.said), std::string::npos) << headless::warnings()[0];
        EXPECT_NE(headless::warnings()[0].find(file.string()), std::string::npos) << headless::warnings()[0];
        EXPECT_TRUE(showstext(seen, platform::gamewidth / 2 - 13 * 8, 140, "THE STAGE CANNOT BE EDITED"));
        EXPECT_EQ(readtext(file), bad.text);
    }
}

// The reason is broken between words, 76 characters at most to a line.
TEST_F(Editor, TheReasonAFileCannotBeEditedIsWrappedBetweenWords)
{
    writetext(file, withline("spike S9 700 10 spike"));
    shot seen;
    edit(file, joined({then([&] { seen = takeshot(); }), tap(KEY_ENTER)}));
    ASSERT_EQ(headless::warnings().size(), 1u);
    std::vector<std::string> lines{""};
    std::istringstream words(headless::warnings()[0]);
    for (std::string word; words >> word;) {
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 76) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(showstext(seen, 16, 180 + 12 * static_cast<int>(i), lines[i])) << lines[i];
}

TEST_F(Editor, LeavingWithChangesAsksAndOnlyYWrites)
{
    const std::string start = services::writestagefile(startingstage("mine"));
    struct answer {
        int key;
        bool written;
    };
    for (const answer a : {answer{KEY_N, false}, answer{KEY_Y, true}}) {
        SCOPED_TRACE(a.written ? "Y" : "N");
        writetext(file, start);
        shot asked, stayed;
        overran = false;
        edit(file, joined({tap(KEY_3), click(300, 100), tap(KEY_ESC), then([&] { asked = takeshot(); }),
                           tap(KEY_ESC),  // Esc at the question stays
                           then([&] { stayed = takeshot(); }), tap(KEY_ESC), tap(a.key)}));
        EXPECT_FALSE(overran);
        const int y = platform::gameheight - panelheight + messageline;
        EXPECT_TRUE(showstext(asked, 4, y, "UNSAVED CHANGES: Y SAVES AND LEAVES"));
        EXPECT_FALSE(showstext(stayed, 4, y, "UNSAVED CHANGES: Y SAVES AND LEAVES"));
        const std::string text = readtext(file);
        EXPECT_EQ(text != start, a.written);
        EXPECT_EQ(text.find("patroller    P1") != std::string::npos, a.written);
    }
}

TEST_F(Editor, TheProgramOpensItOnTheFileGivenAndEndsAsItIsLeft)
{
    int status = -1;
    drive(joined({tap(KEY_3), click(300, 100), ctrl(KEY_S), tap(KEY_ESC)}), {}, [&] {
        status = runprogram({"--edit", file.string()});
    });
    EXPECT_FALSE(overran);
    EXPECT_EQ(status, 0);
    EXPECT_NE(readtext(file).find("patroller    P1       300   100  enemy1"), std::string::npos);

    // A file it cannot read: shown, left as it is, and the program ends with status 1.
    writetext(file, "evneb-stage 2\n");
    drive(joined({tap(KEY_ENTER)}), {}, [&] { status = runprogram({"--edit", file.string()}); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readtext(file), "evneb-stage 2\n");
}

TEST_F(Editor, ANewFileIsNotWrittenUntilSaved)
{
    edit(file, joined({tap(KEY_3), click(300, 100), tap(KEY_ESC), tap(KEY_N)}));
    EXPECT_FALSE(overran);
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace evneb
