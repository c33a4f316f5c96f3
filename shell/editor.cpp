#include "shell/editor.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/objectkinds.h"
#include "services/parfiles.h"
#include "services/picturefiles.h"
#include "services/stagefiles.h"
#include "shell/keys.h"
#include "shell/practice.h"
#include "shell/stageedit.h"
#include "stages/routefinder.h"
#include "stages/routepars.h"
#include "stages/runner.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace evneb {

namespace {

namespace fs = std::filesystem;
using services::piece;
using services::stagefile;
using services::stageobject;

// Pixels between grid points: snapped() rounds pointer positions to it, and nudge() uses it as the
// step of an arrow key while the grid is on.
constexpr int gridstep = 8;

int grey(int level) { return makecol(level, level, level); }

// The text in lines of at most `width` characters, broken between words (a
// word longer than a line is cut).
std::vector<std::string> wrapwords(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        for (; word.size() > width; word.erase(0, width)) lines.push_back(word.substr(0, width));
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
int yellow() { return makecol(255, 220, 0); }
int red() { return makecol(255, 60, 60); }

// ---------------------------------------------------------------- the proof

// findroute() on a thread of its own, for the stage as it was when asked
// (named by its play hash); the editor stops it and joins the thread on
// every way out.
class proof {
public:
    // The worker must be joined before the members go: it writes to `found` and uses `control` and
    // `finished`, and a std::thread destroyed while still joinable ends the program.
    ~proof() { clear(); }

    void start(const stagefile& file, const std::string& playhash)
    {
        clear();
        proving = playhash;
        control = std::make_unique<routecontrol>();
        finished = std::make_unique<std::atomic<bool>>(false);
        routecontrol* c = control.get();
        std::atomic<bool>* flag = finished.get();
        worker = std::thread([this, file, c, flag] {
            routelimits limits;
            limits.seconds = 20;
            limits.megabytes = 512;
            found = findroute(file, limits, c);
            *flag = true;
        });
    }
    // Stops a search that runs and forgets any answer.
    void clear()
    {
        if (worker.joinable()) {
            control->stop();
            worker.join();
        }
        found.reset();
        proving.clear();
    }
    bool running() const { return worker.joinable() && !*finished; }
    // The answer once the search has ended, for the stage of hash().
    const std::optional<routeanswer>& answer()
    {
        if (worker.joinable() && *finished) worker.join();
        if (worker.joinable()) return none;
        return found;
    }
    const std::string& hash() const { return proving; }
    routeprogress progress() const { return control ? control->progress() : routeprogress{}; }

private:
    std::thread worker;
    std::unique_ptr<routecontrol> control;
    std::unique_ptr<std::atomic<bool>> finished;
    std::optional<routeanswer> found;  // written by the worker before it sets `finished`
    const std::optional<routeanswer> none;
    std::string proving;  // the play hash of the stage proven, "" for none
};

// ---------------------------------------------------------------- the view

// The stage as its first frame shows it, made again after every change, and
// the sizes of the pictures its objects wear. Each picture file is checked
// and loaded once, and kept until the editor closes, so a drag redraws at once.
struct stageview {
    BITMAP* picture = nullptr;
    // The version of the stage that `picture` shows. It starts at -1 so that the first draw()
    // makes the picture.
    int version = -1;
    std::string trouble;  // a picture that cannot be drawn, "" when all can
    // Width and height by picture path, filled as objects are drawn. boxof() looks sizes up here
    // and falls back to 40 by 40 for a picture not yet in it.
    std::map<std::string, std::pair<int, int>> sizes;
    std::map<std::string, std::string> problems;  // each picture file's, "" when it can be drawn
    std::map<std::string, BITMAP*> loaded;

    stageview() : picture(create_bitmap_ex(16, platform::gamewidth, platform::gameheight)) {}
    ~stageview()
    {
        // The view owns the loaded bitmaps, and several objects may share one, so they are freed
        // from the map, once per path.
        for (const auto& [path, bitmap] : loaded) services::freepicture(bitmap);
        destroy_bitmap(picture);
    }
    // A copy would hold the same bitmaps and free them a second time.
    stageview(const stageview&) = delete;
    stageview& operator=(const stageview&) = delete;

    void make(const stagefile& file, const std::string& folder)
    {
        trouble.clear();
        stage s = buildstage(file, folder);
        std::vector<std::string> names = {file.background};
        for (const stageobject& o : file.objects)
            if (!o.picture.empty()) names.push_back(o.picture);
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            const std::string path = stagepicture(name, folder);
            paths.push_back(path);
            if (!problems.count(path)) problems[path] = services::pictureproblem(path);
            if (!problems[path].empty() && trouble.empty())
                trouble = "'" + name + "': " + picturetrouble(name, folder, problems[path]);
        }
        if (!trouble.empty()) {
            clear_to_color(picture, platform::black());
            return;
        }
        for (const std::string& path : paths)
            if (!loaded.count(path)) loaded[path] = services::loadpicture(path);
        framepictures pictures;
        for (const std::string& name : s.pictures) {
            const std::string path = picturepath(s, name);
            pictures.objects.push_back(loaded[path]);
            sizes[path] = {loaded[path]->w, loaded[path]->h};
        }
        pictures.background = loaded[picturepath(s, s.background)];
        const int life = hero::life;
        hero::life = 5;  // the lives line as the stage starts
        framedrawing first;
        const framereport drawn = introframe(s, &first);
        hero::life = life;
        paintframe(first, pictures);
        blit(platform::screenbitmap(), picture, 0, 0, 0, 0, platform::gamewidth, platform::gameheight);
        // A fading spike off in the first frame is shown half-transparent, so it can be seen and taken.
        set_trans_blender(0, 0, 0, 128);
        for (std::size_t i = 0; i < s.spikes.size() && i < drawn.spikes.size(); ++i)
            if (!drawn.spikes[i])
                draw_trans_sprite(picture, pictures.objects.at(static_cast<std::size_t>(s.spikes[i]->pic)),
                                  s.spikes[i]->x, s.spikes[i]->y);
    }
};

// ---------------------------------------------------------------- where objects are

struct box {
    // Left and top belong to the box, right and bottom lie just outside it: a box from 100 to 250
    // holds x = 249 but not x = 250.
    int left = 0, top = 0, right = 0, bottom = 0;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A square reach, not a round one: with a reach of 8, a point 8 across and 8 down still counts as
// near.
bool near(int x, int y, int px, int py, int reach) { return std::abs(x - px) <= reach && std::abs(y - py) <= reach; }

// What a press on an object takes hold of.
enum class handle { none, body, end1, end2, tiles };

// The key a kind's row names ('1' to '9', 'A' to 'Z').
int scancodeof(char key) { return key >= '0' && key <= '9' ? KEY_0 + (key - '0') : KEY_A + (key - 'A'); }

// ---------------------------------------------------------------- the editor

// The editor's keys, Ctrl last.
keyset editorkeyset() { return keyset(editorkeys(), 2); }

// The keys that type a text, Shift last.
keyset typingkeys()
{
    std::vector<int> keys;
    for (int k = KEY_A; k <= KEY_Z; ++k) keys.push_back(k);
    for (int k = KEY_0; k <= KEY_9; ++k) keys.push_back(k);
    for (int k : {KEY_SPACE, KEY_MINUS, KEY_STOP, KEY_COMMA, KEY_BACKSPACE, KEY_ENTER, KEY_ESC, KEY_LSHIFT, KEY_RSHIFT})
        keys.push_back(k);
    return keyset(keys, 2);
}

// The character a key types, 0 for none.
char typed(int k, bool shift)
{
    if (k >= KEY_A && k <= KEY_Z) return static_cast<char>((shift ? 'A' : 'a') + (k - KEY_A));
    if (k >= KEY_0 && k <= KEY_9) return static_cast<char>('0' + (k - KEY_0));
    if (k == KEY_SPACE) return ' ';
    if (k == KEY_MINUS) return shift ? '_' : '-';
    if (k == KEY_STOP) return '.';
    if (k == KEY_COMMA) return ',';
    return 0;
}

// The texts of a stage the editor types: R its title, I its intro line, L
// the name on its lives line.
enum class textfield { title, intro, lives };
struct textrule {
    const char* label;
    std::size_t longest;
    bool capitals;  // letters only, as capitals
};
textrule ruleof(textfield f)
{
    switch (f) {
    case textfield::title: return {"TITLE", 40, false};
    case textfield::intro: return {"INTRO LINE", 58, false};
    default: return {"LIVES' NAME", 8, true};
    }
}

std::string trimmed(const std::string& text)
{
    const std::size_t from = text.find_first_not_of(' ');
    return from == std::string::npos ? "" : text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

class editor {
public:
    editor(const std::string& path, const stagefile& file, bool saved)
        : path(path),
          folder(fs::path(path).parent_path().string()),
          edit(file),
          savedtext(saved ? services::writestagefile(file) : "")
    {
        if (saved) keptpar = knownpar(path);
        if (keptpar) keptfor = services::playhash(file);
    }

    void run();

private:
    std::string path, folder;
    stageedit edit;
    std::string savedtext;                      // the text last read or saved ("" when the file is not there)
    std::optional<services::stagepar> keptpar;  // the par beside the file as it was opened, or as kept
    std::string keptfor;                        // the play hash keptpar is for, "" for none
    std::string triedfor;                       // the play hash whose par was last tried to be kept
    // Each stage proven since the editor opened, by its play hash: a change
    // that keeps the play (a title, the pictures) keeps the proof, and undoing
    // back to a stage proven shows its proof again.
    std::map<std::string, routeanswer> answers;
    proof prover;
    int playversion = -1;  // the version playhash is for
    std::string playhash;  // the play hash of the stage as it is
    stageview view;

    int armed = -1;  // the piece chosen in the panel, -1 for none
    std::string selected;
    bool snap = false, paneltop = false, panelhidden = false, asking = false, leaving = false;
    // The last thing done's word, for the stage as it was then: a change since takes it away.
    std::string message;
    bool trouble = false;  // drawn red: what could not be done
    int messageversion = -1;
    platform::mousestate before;
    handle held = handle::none;
    int grabx = 0, graby = 0;
    std::unique_ptr<keyset> keys;
    std::unique_ptr<keyset> typing;  // while a text is typed
    textfield field = textfield::title;
    std::string text;  // the text as typed so far

    // Compares whole texts rather than a changed flag, so undoing back to the saved stage counts
    // as saved again. A new stage has an empty savedtext and is unsaved until its first save.
    bool saved() const { return !savedtext.empty() && savedtext == services::writestagefile(edit.file()); }
    int paneltopy() const { return paneltop ? 0 : platform::gameheight - panelheight; }
    bool overpanel(int y) const { return !panelhidden && y >= paneltopy() && y < paneltopy() + panelheight; }
    int snapped(int v) const
    {
        // Rounds to the nearest grid point, halves away from zero, the same on both sides of it:
        // 11 gives 8, 12 gives 16 and -12 gives -16. Negative values are turned positive first
        // because integer division cuts towards zero.
        return snap ? (v >= 0 ? (v + gridstep / 2) / gridstep : -((-v + gridstep / 2) / gridstep)) * gridstep : v;
    }
    const stageobject* selection() const { return services::findobject(edit.file(), selected); }

    box boxof(const stageobject& o) const;
    handle grab(const stageobject& o, int x, int y) const;
    const stageobject* hit(int x, int y, handle& h) const;

    void look();
    void type();
    void starttyping(textfield f, const std::string& now);
    void mouse(const platform::mousestate& m);
    void key(int k, bool ctrl);
    void nudge(int dx, int dy);
    void select(int by);
    void note(bool done);
    void say(const std::string& text, bool bad = true);
    bool save();
    void keeppar();
    void playhere(stagehooks hooks, bool again, const stagefile& played);
    void playfrompointer();
    void showroute();

    void draw();
    const routeanswer* proven();  // the proof's answer for the stage as it plays now, or null
    const std::string& currentplayhash();
    void drawmarks(BITMAP* screen);
    void drawpanel(BITMAP* screen);
    void drawpointer(BITMAP* screen, int x, int y);
    std::string selectionline() const;
    std::string stateline();
};

box editor::boxof(const stageobject& o) const
{
    int w = 40, h = 40;
    auto size = view.sizes.find(stagepicture(o.picture, folder));
    if (size != view.sizes.end()) std::tie(w, h) = size->second;
    // Its tiles, drawn 50 below its height; the beam between its two ends; or its picture.
    if (services::hascolumn(o.kind, "tiles")) return {o.x, o.y + 50, o.x + 50 * o.tiles, o.y + 50 + std::max(h, 8)};
    if (services::hascolumn(o.kind, "x2"))
        return {std::min(o.x, o.x2) - 6, std::min(o.y, o.y2) - 6, std::max(o.x, o.x2) + 7, std::max(o.y, o.y2) + 7};
    return {o.x, o.y, o.x + w, o.y + h};
}

handle editor::grab(const stageobject& o, int x, int y) const
{
    const box b = boxof(o);
    if (services::hascolumn(o.kind, "x2")) {
        if (near(x, y, o.x, o.y, 8)) return handle::end1;
        if (near(x, y, o.x2, o.y2, 8)) return handle::end2;
    }
    if (!b.holds(x, y)) return handle::none;
    if (services::hascolumn(o.kind, "tiles") && x >= b.right - 8) return handle::tiles;
    return handle::body;
}

// The object made last among those under (x, y).
const stageobject* editor::hit(int x, int y, handle& h) const
{
    // Goes backwards so that of overlapping objects the later one wins. `h` receives what was
    // taken hold of; the pointer returned points into the stage's own list, so a caller that
    // changes the stage copies what it needs first.
    const std::vector<stageobject>& all = edit.file().objects;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((h = grab(*it, x, y)) != handle::none) return &*it;
    return nullptr;
}

void editor::note(bool done)
{
    if (!done) say(edit.problem());
}

void editor::say(const std::string& text, bool bad)
{
    message = text;
    trouble = bad;
    messageversion = edit.version();
}

void editor::nudge(int dx, int dy)
{
    const stageobject* o = selection();
    if (!o) return;
    // With the grid on this is a step of 8, not a move to the next grid point: an object at x = 13
    // goes to 21.
    const int step = snap ? gridstep : 1;
    note(edit.moveto(selected, o->x + dx * step, o->y + dy * step));
}

void editor::select(int by)
{
    const std::vector<stageobject>& all = edit.file().objects;
    if (all.empty()) return;
    int at = -1;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].name == selected) at = static_cast<int>(i);
    const int count = static_cast<int>(all.size());
    // With nothing selected, forward starts at the first object and backward at the last.
    // Otherwise the index wraps; the added count keeps it from going negative: of 5 objects,
    // stepping back from 0 gives (-1 + 5) % 5 = 4.
    at = at < 0 ? (by > 0 ? 0 : count - 1) : ((at + by) % count + count) % count;
    selected = all[static_cast<std::size_t>(at)].name;
}

// Works in a fixed order: end a drag, go on with one, then take new presses. `before` is updated
// last, because every test above compares against it.
void editor::mouse(const platform::mousestate& m)
{
    const bool pressed = m.left && !before.left, released = !m.left && before.left;
    const bool rightpressed = m.right && !before.right;
    if (held != handle::none && released) {
        // Closes the hold that begindrag() opened at the press. Coming before the move step, it
        // keeps the position at release from moving the object once more.
        edit.enddrag();
        held = handle::none;
    }
    if (held != handle::none && m.left && (m.x != before.x || m.y != before.y)) {
        const stageobject* o = selection();
        if (!o) {
            held = handle::none;
        } else if (held == handle::body) {
            // Snapping is applied to the object's corner, not to the pointer. Pressed at 112 on an
            // object at x = 100, grabx is 12; with the pointer at 150 the corner goes to 138, or
            // to 136 with the grid on.
            note(edit.moveto(selected, snapped(m.x - grabx), snapped(m.y - graby)));
        } else if (held == handle::tiles) {
            // Rounds to the nearest whole tile: with the floor at x = 100 and the pointer at 270,
            // (170 + 25) / 50 gives 3 tiles, whose end at 250 is nearer than the 300 of a fourth.
            note(edit.settiles(selected, (m.x - o->x + 25) / 50));
        } else {
            // An end goes to the pointer itself, with no grab offset, as it was taken within 8
            // pixels of it.
            note(edit.moveend(selected, held == handle::end1 ? 1 : 2, snapped(m.x), snapped(m.y)));
        }
    }
    if (pressed && overpanel(m.y)) {
        // The row of pieces: nine boxes across the panel's top.
        const int row = paneltopy() + 2;
        const int count = static_cast<int>(editpieces().size());
        if (m.y >= row && m.y < row + 16) {
            // Must divide the width just as drawpanel() does, or clicks would miss the boxes
            // drawn. The division may leave a few pixels over at the right, which would give a box
            // past the last; the test below drops those. Choosing the armed piece again disarms
            // it.
            const int chosen = m.x / (platform::gamewidth / count);
            if (chosen < count) armed = armed == chosen ? -1 : chosen;
        }
    } else if (pressed) {
        // An object under the pointer comes before the armed piece, so a press on it selects and
        // holds it instead of placing another on top.
        handle h = handle::none;
        if (const stageobject* o = hit(m.x, m.y, h)) {
            selected = o->name;
            held = h;
            grabx = m.x - o->x;
            graby = m.y - o->y;
            edit.begindrag();
        } else if (armed >= 0) {
            const std::string name =
                edit.place(editpieces()[static_cast<std::size_t>(armed)], snapped(m.x), snapped(m.y));
            // place() gives back the new object's name, or an empty one when it refuses. The piece
            // stays armed, so further clicks place more.
            if (!name.empty()) selected = name;
            note(!name.empty());
        } else {
            selected.clear();
        }
    }
    if (rightpressed && !overpanel(m.y) && held == handle::none) {
        handle h = handle::none;
        if (const stageobject* o = hit(m.x, m.y, h)) {
            // The name is copied because `o` points into the list that remove() changes.
            const std::string name = o->name;
            note(edit.remove(name));
            // Looks whether the selected object still exists rather than comparing names, so the
            // selection survives a refused removal or the removal of another object.
            if (!services::findobject(edit.file(), selected)) selected.clear();
        } else {
            armed = -1;
        }
    }
    before = m;
}

void editor::key(int k, bool ctrl)
{
    if (asking) {
        if (k == KEY_Y) leaving = save();
        if (k == KEY_N) leaving = true;
        if (k == KEY_ESC || k == KEY_Y || k == KEY_N) asking = false;
        return;
    }
    for (std::size_t i = 0; i < editpieces().size(); ++i)
        if (k == scancodeof(services::rowof(editpieces()[i]).key))
            armed = armed == static_cast<int>(i) ? -1 : static_cast<int>(i);
    if (k == KEY_0) armed = -1;
    if (ctrl) {
        if (k == KEY_Z && !edit.undo()) say("nothing to undo");
        if (k == KEY_Y && !edit.redo()) say("nothing to redo");
        if (k == KEY_S) save();
        return;
    }
    switch (k) {
    case KEY_LEFT: nudge(-1, 0); break;
    case KEY_RIGHT: nudge(1, 0); break;
    case KEY_UP: nudge(0, -1); break;
    case KEY_DOWN: nudge(0, 1); break;
    case KEY_DEL:
        if (!selected.empty() && edit.remove(selected))
            selected.clear();
        else
            note(selected.empty());
        break;
    case KEY_TAB: paneltop = !paneltop; break;
    case KEY_H: panelhidden = !panelhidden; break;
    case KEY_G: snap = !snap; break;
    case KEY_D: note(edit.turn(selected)); break;
    case KEY_EQUALS:
    case KEY_MINUS: {
        const int sign = k == KEY_EQUALS ? 1 : -1;
        const stageobject* o = selection();
        if (!o)
            note(edit.changecountdown(10 * sign));
        else
            note(edit.change(selected, sign * (services::hascolumn(o->kind, "tiles") ? 1 : 5)));
        break;
    }
    case KEY_K: note(edit.flip(selected)); break;
    case KEY_PGDN: select(1); break;
    case KEY_PGUP: select(-1); break;
    case KEY_B: note(edit.nextbackground()); break;
    case KEY_F: note(edit.nexttiles()); break;
    case KEY_U: note(edit.nextmusic()); break;
    case KEY_O:
        note(edit.switchgoal());
        if (!selection()) selected.clear();
        break;
    case KEY_T: playfrompointer(); break;
    case KEY_C:
        answers.erase(currentplayhash());
        prover.start(edit.file(), currentplayhash());
        triedfor.clear();
        message.clear();  // the state line follows the proof
        break;
    case KEY_W: showroute(); break;
    case KEY_R: starttyping(textfield::title, edit.file().title); break;
    case KEY_I: starttyping(textfield::intro, edit.file().introline); break;
    case KEY_L: starttyping(textfield::lives, edit.file().lives); break;
    case KEY_A: note(edit.nextcards()); break;
    case KEY_ESC:
        if (saved())
            leaving = true;
        else
            asking = true;
        break;
    default: break;
    }
}

bool editor::save()
{
    const std::string text = services::writestagefile(edit.file());
    std::string problem;
    if (!services::writewhole(path, text, problem)) {
        say("not saved: " + problem);
        platform::warn("the stage file " + path + " is not saved: " + problem);
        return false;
    }
    savedtext = text;
    say("saved " + fs::path(path).filename().string(), false);
    // A par an earlier build kept for the file's bytes is kept by the play hash now, so the new bytes have it too.
    if (keptpar && keptfor == currentplayhash() && keptpar->hash != keptfor) {
        services::stagepar par = *keptpar;
        par.hash = keptfor;
        if (evneb::keeppar(path, par, problem)) keptpar = par;
    }
    triedfor.clear();
    keeppar();
    return true;
}

// A decided proof of the stage as saved is kept beside it as its par, keyed
// by its play hash once the file's bytes read back as a stage that plays as
// the one proven.
void editor::keeppar()
{
    const routeanswer* answer = proven();
    const std::string hash = currentplayhash();
    if (!answer || answer->verdict == routeverdict::undecided || keptfor == hash || triedfor == hash || !saved())
        return;
    triedfor = hash;
    std::string bytes, problem;
    try {
        if (!services::readbytes(path, services::largeststagefile, bytes, problem) ||
            services::playhash(services::readstagefile(bytes, path)) != hash)
            return;
    } catch (const services::badstagefile&) {
        return;  // changed on the disk since: its par is not known
    }
    const services::stagepar par = parof(edit.file(), *answer);  // keyed by `hash`, the play hash
    if (!evneb::keeppar(path, par, problem)) {
        say("the par is not kept: " + problem);
        platform::warn(message);
    }
    keptpar = par;
    keptfor = hash;
}

// The stage `played` from its start at once, as practice plays it after its
// first attempt, with `hooks` (quickstart is set): with `again`, after a
// death the next attempt starts at once, until Esc then Y or the stage's end.
// The editor as it was after.
void editor::playhere(stagehooks hooks, bool again, const stagefile& played)
{
    {
        practiceguard guard;
        hooks.quickstart = true;
        ending end = ending::none;
        const auto watch = hooks.watch;
        hooks.watch = [&](const stage& s, const stagewatch& w) {
            end = w.end;
            if (watch) watch(s, w);
        };
        do {
            startcampaign(played.number);
            stage s = buildstage(played, folder);
            try {
                runstage(s, hooks);
            } catch (const services::badpicture& bad) {
                say("cannot play: " + bad.file + " is " + bad.reason);
                break;
            }
        } while (again && end == ending::death);
    }
    platform::playmusic(platform::music::none);
    keys.reset();
}

// T: the stage played from its start, or with the pointer over the stage
// (not the strip) with the hero's centre there, for this play only.
void editor::playfrompointer()
{
    const stagefile* played = &edit.file();
    stageedit moved(edit.file());
    if (!overpanel(before.y)) {
        for (const stageobject& o : edit.file().objects)
            if (o.kind == piece::hero && moved.moveto(o.name, before.x - 55, before.y - 35)) played = &moved.file();
    }
    playhere({}, true, *played);
}

// W: the proven route played out by the stage runner, frame by frame at the
// game's speed; Esc and Y end it.
void editor::showroute()
{
    const routeanswer* answer = proven();
    if (!answer || answer->verdict != routeverdict::won) {
        say("no route to show: C proves the stage first");
        return;
    }
    if (!view.trouble.empty()) {
        say("cannot show the route: " + view.trouble);
        return;
    }
    const std::vector<std::string> script = answer->script;
    stagehooks hooks;
    hooks.arrows = [&](int frame) {
        return frame <= static_cast<int>(script.size()) ? arrowsof(script[static_cast<std::size_t>(frame - 1)])
                                                        : heroinput{};
    };
    hooks.overlay = [&](const stage&, const stagewatch& w, const framepictures&) {
        const std::string line = "THE ROUTE: FRAME " + std::to_string(w.frame) + " OF " + std::to_string(script.size());
        textout_ex(platform::screenbitmap(), font, line.c_str(), 8, 8, platform::white(), platform::black());
    };
    playhere(hooks, false, edit.file());
}

// ---------------------------------------------------------------- drawing

std::string editor::selectionline() const
{
    const stageobject* o = selection();
    if (!o) {
        if (armed >= 0) return "CLICK PLACES " + std::string(piecelabel(editpieces()[armed])) + " - RIGHT-CLICK: NONE";
        return "NOTHING SELECTED - 1-9 OR A PIECE ABOVE, THEN CLICK; PGUP/PGDN SELECT";
    }
    std::string line =
        o->name + " " + services::piecename(o->kind) + " (" + std::to_string(o->x) + "," + std::to_string(o->y) + ")";
    // What its columns and its move line hold beyond its place, with the keys that change them.
    auto has = [o](const char* column) { return services::hascolumn(o->kind, column); };
    if (has("x2")) line += "-(" + std::to_string(o->x2) + "," + std::to_string(o->y2) + ")";
    if (has("kind")) line += std::string(" ") + (o->vertical ? "VERTICAL" : "HORIZONTAL") + " K,";
    if (has("tiles")) line += " TILES " + std::to_string(o->tiles) + " (+/-, DRAG ITS END)";
    if (has("phase")) line += " PHASE " + std::to_string(o->phase) + " +/-";
    const int orders = services::rowof(o->kind).orders;
    if (orders & services::order::walks)
        for (const services::enemymove& m : edit.file().moves)
            if (m.name == o->name) {
                line += std::string(" ") + directionname(m.direction) + " D, EXTRA " + std::to_string(m.extra) + " +/-";
                break;
            }
    if (orders & services::order::homes) line += " (ITS SPEED IS THE RULES' OWN)";
    return line + " - DEL";
}

std::string editor::stateline()
{
    std::string line = saved() ? "SAVED" : "NOT SAVED (CTRL+S)";
    const routeanswer* answer = proven();
    if (prover.running()) {
        const routeprogress p = prover.progress();
        line += " - PROVING: " + (p.step.empty() ? std::string("starting") : p.step) + ", FRAME " +
                std::to_string(p.frame) + ", " + std::to_string(p.states) + " STATES";
    } else if (answer) {
        line += " - " + verdictline(*answer);
        if (answer->verdict == routeverdict::won) line += " (PAR " + std::to_string(answer->frames) + ", W SHOWS)";
        if (!answer->reached.empty()) line += " - GREEN: WHERE THE HERO CAN GET TO";
    } else if (keptpar && keptfor == currentplayhash()) {
        line += keptpar->winnable ? " - PAR " + std::to_string(keptpar->frames) + " (KEPT)" : " - CANNOT BE WON (KEPT)";
    } else {
        line += " - NOT PROVEN (C)";
    }
    return line + (snap ? " - GRID ON" : "");
}

const std::string& editor::currentplayhash()
{
    if (playversion != edit.version()) {
        playhash = services::playhash(edit.file());
        playversion = edit.version();
    }
    return playhash;
}

const routeanswer* editor::proven()
{
    // A proof that has ended joins the answers.
    if (const std::optional<routeanswer>& answer = prover.answer(); answer && !prover.hash().empty()) {
        answers[prover.hash()] = *answer;
        prover.clear();
    }
    const auto found = answers.find(currentplayhash());
    return found == answers.end() ? nullptr : &found->second;
}

void editor::drawmarks(BITMAP* screen)
{
    // A stage that cannot be won: every place the hero alone can get to, a dot at its centre.
    if (const routeanswer* answer = proven())
        for (const auto& [x, y] : answer->reached)
            rectfill(screen, x + 54, y + 34, x + 56, y + 36, makecol(40, 220, 40));
    for (const stageobject& o : edit.file().objects) {
        const bool ends = services::hascolumn(o.kind, "x2");
        if (ends) {
            // Every beam is marked, whether its cycle has it on or off.
            line(screen, o.x, o.y, o.x2, o.y2, makecol(120, 120, 255));
            circle(screen, o.x, o.y, 4, makecol(120, 120, 255));
            circle(screen, o.x2, o.y2, 4, makecol(120, 120, 255));
        }
        if (o.name != selected) continue;
        const box b = boxof(o);
        rect(screen, b.left - 1, b.top - 1, b.right, b.bottom, yellow());
        if (services::hascolumn(o.kind, "tiles")) rectfill(screen, b.right - 4, b.top, b.right, b.bottom - 1, yellow());
        if (ends) {
            circlefill(screen, o.x, o.y, 3, yellow());
            circlefill(screen, o.x2, o.y2, 3, yellow());
        }
    }
}

void editor::drawpanel(BITMAP* screen)
{
    const int top = paneltopy();
    rectfill(screen, 0, top, platform::gamewidth - 1, top + panelheight - 1, makecol(16, 16, 40));
    hline(screen, 0, paneltop ? top + panelheight - 1 : top, platform::gamewidth - 1, grey(150));
    const int count = static_cast<int>(editpieces().size());
    const int width = platform::gamewidth / count;
    for (int i = 0; i < count; ++i) {
        const int left = i * width;
        if (i == armed) rectfill(screen, left + 1, top + 2, left + width - 2, top + 17, makecol(0, 0, 160));
        rect(screen, left + 1, top + 2, left + width - 2, top + 17, grey(110));
        const services::kindrow& row = services::rowof(editpieces()[static_cast<std::size_t>(i)]);
        const std::string label = std::string(1, row.key) + " " + row.label;
        textout_ex(screen, font, label.c_str(), left + 5, top + 6, platform::white(), -1);
    }
    const stagefile& f = edit.file();
    // The stage's words (R, A, L, I), then its look and goal (B, F, U, O).
    std::string words = "R:\"" + f.title.substr(0, 24) +
                        "\" A:" + (f.stagecard.empty() ? "NO CARDS" : "CARDS " + f.stagecard + " " + f.levelcard) +
                        " L:" + f.lives + " I:" + (f.introline.empty() ? "NO INTRO LINE" : "\"" + f.introline + "\"");
    if (words.size() > 79) words.replace(76, std::string::npos, "...");
    const std::string look = "B:" + f.background + " F:" + floorpicture(f) + " U:" + f.music +
                             " O:" + (f.countdown ? "COUNTDOWN " + std::to_string(f.countdown) + " +/-" : "EXIT");
    textout_ex(screen, font, selectionline().c_str(), 4, top + 22, yellow(), -1);
    textout_ex(screen, font, words.c_str(), 4, top + 34, platform::white(), -1);
    textout_ex(screen, font, look.c_str(), 4, top + 46, platform::white(), -1);
    textout_ex(screen, font, stateline().c_str(), 4, top + 58, platform::white(), -1);
    std::string help = messageversion == edit.version() ? message : "";
    if (asking) help = "UNSAVED CHANGES: Y SAVES AND LEAVES, N LEAVES WITHOUT SAVING, ESC STAYS";
    if (typing) help = std::string(ruleof(field).label) + ": " + text + "_  (ENTER KEEPS IT, ESC DOES NOT)";
    const routeanswer* answer = proven();
    if (help.empty() && answer && answer->verdict != routeverdict::won && !answer->proof.empty()) {
        // Why it cannot be won (or is undecided), over the message's line and the keys'.
        int y = top + 70;
        for (const std::string& line : wrapwords("WHY: " + answer->proof, 79)) {
            if (y > top + panelheight - 9) break;
            textout_ex(screen, font, line.c_str(), 4, y, platform::white(), -1);
            y += 10;
        }
        return;
    }
    int colour = asking || typing || !trouble ? platform::white() : red();
    if (help.empty()) {
        // What the stage holds by mistake, the first of it (a hand-written file's; the editor's own keep the lists).
        const std::vector<std::string> warnings = services::stagewarnings(edit.file());
        if (!warnings.empty()) {
            help = warnings.front();
            if (warnings.size() > 1) help += " (+" + std::to_string(warnings.size() - 1) + " MORE)";
            if (help.size() > 79) help.replace(76, std::string::npos, "...");
            colour = makecol(255, 160, 0);
        }
    }
    textout_ex(screen, font, help.c_str(), 4, top + 70, colour, -1);
    textout_ex(screen, font, "T PLAY (FROM THE POINTER) C PROVE W ROUTE ^S SAVE ^Z/^Y UNDO/REDO TAB/H PANEL", 4,
               top + 84, grey(150), -1);
}

void editor::drawpointer(BITMAP* screen, int x, int y)
{
    // Black lines on either side of the white cross keep it visible on light and dark pictures
    // alike.
    for (int d : {-1, 1}) {
        hline(screen, x - 6, y + d, x + 6, platform::black());
        vline(screen, x + d, y - 6, y + 6, platform::black());
    }
    hline(screen, x - 6, y, x + 6, platform::white());
    vline(screen, x, y - 6, y + 6, platform::white());
}

void editor::draw()
{
    if (view.version != edit.version()) {
        view.make(edit.file(), folder);
        view.version = edit.version();
    }
    BITMAP* screen = platform::screenbitmap();
    blit(view.picture, screen, 0, 0, 0, 0, platform::gamewidth, platform::gameheight);
    drawmarks(screen);
    if (!view.trouble.empty()) {
        const std::vector<std::string> lines = wrapwords("NOT DRAWN: " + view.trouble, 79);
        int y = paneltop && !panelhidden ? platform::gameheight - 10 * static_cast<int>(lines.size()) : 4;
        for (const std::string& line : lines) {
            textout_ex(screen, font, line.c_str(), 4, y, red(), platform::black());
            y += 10;
        }
    }
    if (!panelhidden) drawpanel(screen);
    drawpointer(screen, before.x, before.y);
}

void editor::starttyping(textfield f, const std::string& now)
{
    field = f;
    text = now;
    typing = std::make_unique<keyset>(typingkeys());
    platform::typing(true);
}

// R, I, L: a text typed; Enter keeps it (when the stage can have it), Esc leaves it as it was.
void editor::type()
{
    bool shift = false;
    const textrule rule = ruleof(field);
    for (int k : typing->look(shift)) {
        char c = typed(k, shift || rule.capitals);
        if (rule.capitals && !(c >= 'A' && c <= 'Z')) c = 0;
        if (c && text.size() < rule.longest) text += c;
        if (k == KEY_BACKSPACE && !text.empty()) text.pop_back();
        if (k == KEY_ENTER) {
            const std::string kept = trimmed(text);
            note(field == textfield::title   ? edit.retitle(kept)
                 : field == textfield::intro ? edit.setintro(kept)
                                             : edit.setlives(kept));
        }
        if (k == KEY_ENTER || k == KEY_ESC) {
            typing.reset();
            platform::typing(false);
            keys = std::make_unique<keyset>(editorkeyset());
            return;
        }
    }
}

void editor::look()
{
    if (typing) return type();
    bool ctrl = false;
    for (int k : keys->look(ctrl)) {
        key(k, ctrl);
        if (!keys) break;
    }
    if (!keys) {
        // After play (T or W) the keys held count only once released, and the buttons too.
        keys = std::make_unique<keyset>(editorkeyset());
        before = platform::mouse();
        return;
    }
    if (!leaving && !asking) mouse(platform::mouse());
    // A proof that has just ended is kept beside the saved file.
    keeppar();
}

void editor::run()
{
    platform::startmouse();
    // No mouse and no typing after the editor, on every way out.
    struct leave {
        ~leave()
        {
            platform::stopmouse();
            platform::typing(false);
        }
    } off;
    platform::playmusic(platform::music::none);
    keys = std::make_unique<keyset>(editorkeyset());
    before = platform::mouse();
    while (!leaving) {
        draw();
        platform::rest(editorpass);
        look();
        // A change of what decides play stops the proof of the stage as it was.
        if (prover.running() && prover.hash() != currentplayhash()) prover.clear();
    }
}

// A stage file that cannot be read: said on stderr and on the screen until Enter or Esc.
void showtrouble(const std::string& text)
{
    platform::warn(text);
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    textout_centre_ex(screen, font, "THE STAGE CANNOT BE EDITED", platform::gamewidth / 2, 140, platform::white(), -1);
    int y = 180;
    for (const std::string& line : wrapwords(text, 76)) {
        textout_ex(screen, font, line.c_str(), 16, y, platform::white(), -1);
        y += 12;
    }
    textout_centre_ex(screen, font, "ENTER OR ESC: BACK", platform::gamewidth / 2, 400, makecol(150, 150, 150), -1);
    presses back({KEY_ENTER, KEY_ESC});
    for (;;) {
        platform::rest(editorpass);
        if (!back.look().empty()) return;
    }
}

}  // namespace

std::vector<int> editorkeys()
{
    std::vector<int> keys;
    for (piece p : editpieces()) keys.push_back(scancodeof(services::rowof(p).key));
    for (int k : {KEY_0, KEY_LEFT, KEY_RIGHT, KEY_UP,  KEY_DOWN,     KEY_DEL,     KEY_TAB, KEY_H,    KEY_G,
                  KEY_Z, KEY_Y,    KEY_S,     KEY_D,   KEY_EQUALS,   KEY_MINUS,   KEY_K,   KEY_PGDN, KEY_PGUP,
                  KEY_B, KEY_F,    KEY_U,     KEY_O,   KEY_T,        KEY_C,       KEY_W,   KEY_N,    KEY_R,
                  KEY_A, KEY_I,    KEY_L,     KEY_ESC, KEY_LCONTROL, KEY_RCONTROL})
        keys.push_back(k);
    return keys;
}

// Returns false when an existing file cannot be read, after showing why, and true once the editor
// has run, whether or not anything was saved.
bool editstage(const std::string& path)
{
    std::error_code error;
    // symlink_status() looks at a link itself, so a link whose target is missing counts as there
    // and goes to the loader instead of being taken for a new stage. The error_code forms report
    // failure without throwing.
    const bool there = fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error);
    stagefile file;
    if (there) {
        try {
            file = services::loadstagefile(path);
        } catch (const services::badstagefile& bad) {
            const std::string where = bad.line ? ", line " + std::to_string(bad.line) : "";
            const std::string word = bad.word.empty() ? "" : ", at '" + bad.word + "'";
            showtrouble("the stage file " + bad.file + " cannot be edited" + where + word + ": " + bad.what);
            return false;
        }
    } else {
        // The new stage is started from the file's name without folder and extension. Nothing is
        // written to the disk until the player saves.
        file = startingstage(fs::path(path).stem().string());
    }
    // `there` tells the editor whether to count the stage as saved. The editor is a temporary,
    // destroyed at the end of this statement, which also stops a proof still running.
    editor(path, file, there).run();
    return true;
}

}  // namespace evneb
