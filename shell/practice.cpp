/*
 * Lets a player repeat one stage until quitting, against a par, a best time and a ghost, and times
 * the stages of a campaign. A stage is chosen from a list or by a word, described as a
 * practicestage, and handed to practise(), which builds it afresh for each attempt and follows the
 * run through hooks called by runstage(). A faster win is kept, becomes the new ghost and may be
 * offered to the board. The hero's values are put back when practice ends. campaigntimer uses the
 * same hooks, but adds frames up across stages and tries.
 */
#include "shell/practice.h"

#include "platform/platform.h"
#include "services/bests.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/online.h"
#include "services/parfiles.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/stagefiles.h"
#include "shell/keys.h"
#include "shell/online.h"
#include "stages/ghost.h"
#include "stages/routefinder.h"
#include "stages/routepars.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <numeric>

namespace evneb {

namespace {

namespace fs = std::filesystem;

// R, read at the top of a frame: the attempt starts again.
struct restart {};

// The cast to unsigned char matters: toupper() is undefined for the negative values a plain char
// can have.
std::string upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// 0 stands for no best yet, here and wherever bests are compared or drawn. The former keys let a
// best kept under an older key still be found.
int bestof(const services::bests& kept, const practicestage& which)
{
    const services::stagebest* b = kept.find(which.key, which.formerkeys);
    return b ? b->frames : 0;
}

// A stage file of the player's (or the game's examples), read once: its
// bests kept by its play hash (or, by earlier builds, by the hashes of its
// bytes), its recordings naming it by its bytes; or why it cannot be read
// (`problem`, then no hashes).
practicestage stagefileof(const std::string& path, const std::string& bytes, const std::string& problem)
{
    // Number 0 marks a stage that is not the campaign's; practise() then builds it from its file
    // and not by number.
    practicestage p{0, path, upper(fs::path(path).stem().string()), "", {}, "", problem};
    if (!problem.empty()) return p;
    p.hash = services::contenthash(bytes);
    p.formerkeys = {p.hash, services::formerhash(bytes)};
    try {
        p.key = services::playhash(services::readstagefile(bytes, path));
    } catch (const services::badstagefile&) {
        // The entry still needs a key, so that the list can look up a best for it like any other.
        p.key = p.hash;  // not a stage the game plays: practise() says why
    }
    return p;
}

// The overlay's view over the frame just composed, when it is shown.
void drawover(const timerview& v)
{
    if (platform::timershown()) drawtimer(platform::screenbitmap(), v);
}

// G cycles the ghost through the runs there are: none, the player's best
// attempt, the proven route, a run of the board's being raced.
enum class ghostrun { none, best, route, race };
// Indexed by ghostrun, so the order must match the enum. The last is empty because a race shows
// the name that came with the run.
constexpr const char* ghostnames[] = {"GHOST: NONE", "GHOST: YOUR BEST", "GHOST: PROVEN ROUTE", ""};
constexpr int ghostlabelframes = 90;  // how long the ghost's name shows after G

// Where the hero of a recorded attempt stood, frame by frame; no places
// when the recording cannot be read (said in one warning).
routetrace recordedtrace(const services::stagefile& file, const std::string& text, const std::string& name,
                         const std::string& whose = "your best")
{
    // Gathers the frames of one attempt. A recording may hold several: with 300 frames ended by a
    // death and then 900 ended by completion, the first end clears the list and the second stops
    // the reading, leaving the 900.
    std::vector<std::string> frames;
    try {
        for (const services::recordline& line : services::readrecording(text, name).lines) {
            if (line.words[0] == "frame") frames.push_back(line.text);
            // The attempt that won alone: the ghost runs as it did then.
            if (line.words[0] == "end" && line.words.size() > 2 && line.words[2] == "completion") break;
            // Must come after the test for completion, or the winning frames would be cleared too.
            if (line.words[0] == "end") frames.clear();
        }
    } catch (const services::badrecording& bad) {
        // A line of 0 means the trouble has no line to name, and the warning leaves it out.
        platform::warn("the ghost of " + whose + " is not shown: " + bad.file +
                       (bad.line ? ", line " + std::to_string(bad.line) : "") + ": " + bad.what);
        return {};
    }
    return traceroute(file, frames);
}

// No best, or a best with no run kept beside it, gives no places and no warning; a run that is
// named but cannot be read gives a warning as well.
routetrace besttrace(const services::stagefile& file, const services::bests& kept, const practicestage& which)
{
    const services::stagebest* b = kept.find(which.key, which.formerkeys);
    if (!b || b->run.empty()) return {};
    const std::string path = services::runsfolder() + "/" + b->run;
    std::string text, problem;
    if (!services::readnamed(services::runsfolder(), b->run, services::largestsharedrun, text, problem)) {
        platform::warn("the ghost of your best is not shown: " + path + " cannot be read (" + problem + ")");
        return {};
    }
    return recordedtrace(file, text, path);
}

// The ghost that follows `now` among the runs that exist.
ghostrun nextghost(ghostrun now, const routetrace& best, const routetrace& route, const routetrace& race)
{
    // The round is none, best, route, race, none, and a run without places is passed over. With a
    // proven route alone, G goes from none to route and back to none; with a best and a race but
    // no route, best is followed by race.
    if (now == ghostrun::none && !best.places.empty()) return ghostrun::best;
    if ((now == ghostrun::none || now == ghostrun::best) && !route.places.empty()) return ghostrun::route;
    if (now != ghostrun::race && !race.places.empty()) return ghostrun::race;
    return ghostrun::none;
}

}  // namespace

// The hero's values are copied before practice begins, since each attempt sets them anew with
// startcampaign().
practiceguard::practiceguard(const std::string& stage, const std::string& hash)
    : life(hero::life), level(hero::level), bonus(hero::timebonus)
{
    services::beginpractice(stage, hash);
}

// Runs however practise() is left, by quitting or by an exception, so a stage file that fails to
// load still ends practice and restores the hero.
practiceguard::~practiceguard()
{
    services::endpractice();
    hero::life = life;
    hero::level = level;
    hero::timebonus = bonus;
}

// 0 when no par is known, and also when the stage is known but not as winnable.
int stagepar(const std::string& path)
{
    const std::optional<services::stagepar> par = knownpar(path);
    return par && par->winnable ? par->frames : 0;
}

// The order is the list's order on the screen: the campaign, the extra stages, then the player's
// own. Campaign stages use their number as key and have no hash.
std::vector<practicestage> practicestages()
{
    std::vector<practicestage> all;
    for (int n = 1; n <= services::campaignstages; ++n)
        all.push_back({n, campaignstagefile(n), "STAGE " + std::to_string(n), std::to_string(n), {}, "", ""});
    const std::string extra = services::datafolder() + "/stages/extra";
    for (const std::string& name : stagefilenames(extra)) all.push_back(ownpractice(extra, name));
    const std::string mine = services::stagesfolder();
    // Without a folder of the player's own, the list ends with the extra stages.
    if (mine.empty()) return all;
    for (const std::string& name : stagefilenames(mine)) all.push_back(ownpractice(mine, name));
    return all;
}

std::vector<std::string> stagefilenames(const std::string& folder)
{
    // Errors go to `error` and are not thrown: a folder that is absent or cannot be opened gives
    // an empty list, and one that fails midway gives the names found so far.
    std::vector<std::string> names;
    std::error_code error;
    // Everything called *.stage but a folder, links and FIFOs too: each is
    // listed, and one that cannot be read says why when it is chosen.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".stage" && !fs::is_directory(it->symlink_status(error)))
            names.push_back(it->path().filename().string());
    // Sorting comes before the cut below, so which files are listed depends on their names and not
    // on the order the folder gives them in.
    std::sort(names.begin(), names.end());
    // Each is read to be listed: a folder of countless files is listed in part.
    if (names.size() > mostownstages) {
        platform::warn(folder + " holds " + std::to_string(names.size()) + " stage files; the first " +
                       std::to_string(mostownstages) + " by name are listed");
        names.resize(mostownstages);
    }
    return names;
}

// A file that cannot be read still gives an entry, with the reason in its problem.
practicestage ownpractice(const std::string& folder, const std::string& name)
{
    std::string problem;
    const std::string bytes = services::namedstagebytes(folder, name, problem);
    return stagefileof(folder + "/" + name, bytes, problem);
}

// False means the word is neither a stage number nor a file. A file that exists but cannot be read
// returns true, its reason kept in `into`. A file called 3 has to be given as ./3, since the bare
// digit means the stage.
bool practicechoice(const std::string& word, practicestage& into, std::string& problem)
{
    if (word.size() == 1 && word[0] >= '1' && word[0] <= '4') {
        const int n = word[0] - '0';
        into = {n, campaignstagefile(n), "STAGE " + word, word, {}, "", ""};
        return true;
    }
    std::error_code error;
    if (!fs::is_regular_file(word, error)) {
        problem = "--practice takes a stage, 1 to 4, or a stage file; " + word + " is neither";
        return false;
    }
    std::string why;  // said when it is practised
    const std::string bytes = services::stagefilebytes(word, why);
    into = stagefileof(word, bytes, why);
    return true;
}

// `race` may be null; if not, it must outlive the call, because the overlay reads its name as
// frames are drawn. Throws badstagefile for a stage that cannot be read.
void practise(const practicestage& which, const raceghost* race)
{
    // Thrown before the guard exists, so there is nothing to put back.
    if (!which.problem.empty()) throw services::badstagefile{which.path, 0, "", which.problem};
    practiceguard guard(which.number ? "" : which.path, which.hash);
    std::string bytes;
    // The bytes are kept beside the parsed stage so that the picture check and the par look at the
    // same content that is played, even if the file changes meanwhile.
    const services::stagefile file = services::loadstagefile(which.path, bytes);
    const std::string folder = fs::path(which.path).parent_path().string();
    // A picture of its own that cannot be drawn is the file's fault, named by its line.
    if (!which.number) checkpictures(file, bytes, which.path, folder);
    const std::optional<services::stagepar> known = knownpar(which.path, bytes);
    const int par = known && known->winnable ? known->frames : 0;
    const services::bests kept = services::loadbests();
    int best = bestof(kept, which);
    const std::string intro = "intro" + std::to_string(file.number);
    const routetrace route = known ? traceroute(file, known->route) : routetrace{};
    routetrace bestrun = besttrace(file, kept, which);
    const routetrace raced = race ? recordedtrace(file, race->recording, race->name, race->name) : routetrace{};
    // A raced run that could not be read has no places, and practice then starts without a ghost.
    ghostrun ghost = raced.places.empty() ? ghostrun::none : ghostrun::race;
    // One full label time before frame 0: 0 - (-90) is 90, which is not below 90, so no label
    // shows until G is pressed.
    int labelfrom = -ghostlabelframes;  // the frame G was last pressed in
    bool quick = false;
    for (;;) {
        // Every attempt as the campaign's first at the stage: five lives, the score at its start.
        startcampaign(file.number);
        stage s = which.number ? makestage(which.number) : buildstage(file, folder);
        if (par > 0) s.parline = "PAR: " + std::to_string(par) + " FRAMES";
        services::newattempt(quick, intro.c_str());
        stagehooks hooks;
        hooks.quickstart = quick;
        ending end = ending::none;
        int frames = 0;
        // The keys' state at the start of the attempt counts as already seen. Without this, an R
        // still held from the last restart would restart each new attempt at its first frame.
        bool rdown = services::practicekey(KEY_R), gdown = services::practicekey(KEY_G);
        // A race shows whose ghost it is as each attempt starts.
        labelfrom = ghost == ghostrun::race ? 0 : -ghostlabelframes;
        hooks.beforeframe = [&](int frame) {
            const bool r = services::practicekey(KEY_R), g = services::practicekey(KEY_G);
            const bool restarting = r && !rdown, cycling = g && !gdown;
            rdown = r;
            gdown = g;
            // Leaves runstage() from inside its frame and is caught below, so an abandoned attempt
            // never reaches the code that keeps bests.
            if (restarting) throw restart{};
            if (!cycling) return;
            ghost = nextghost(ghost, bestrun, route, raced);
            labelfrom = frame;
        };
        // These two outlive runstage(), and the last call's values tell afterwards how the attempt
        // ended and in how many frames.
        hooks.watch = [&](const stage&, const stagewatch& w) {
            frames = w.frame;
            end = w.end;
        };
        hooks.overlay = [&](const stage& played, const stagewatch& w, const framepictures& pictures) {
            BITMAP* screen = platform::screenbitmap();
            // With no ghost this falls through to the route, which does no harm because `at` is
            // then null and nothing is drawn from it.
            const routetrace& run = ghost == ghostrun::best ? bestrun : ghost == ghostrun::race ? raced : route;
            const heroplace* at = ghost == ghostrun::none ? nullptr : ghostplace(run, w.frame);
            if (at)
                drawghost(screen, pictures.objects.at(static_cast<std::size_t>(played.player->pic)), *at,
                          *played.player);
            // G pressed in frame 200 shows the name through frame 289. race->name is read only
            // while the ghost is race, which needs places in `raced` and so a race that is not
            // null.
            if (w.frame - labelfrom < ghostlabelframes)
                textout_right_ex(screen, font,
                                 ghost == ghostrun::race ? race->name.c_str() : ghostnames[static_cast<int>(ghost)],
                                 platform::gamewidth - 5, 465, platform::white(), platform::black());
            // What the board said of a best sent, for a moment.
            const std::string news = boardnews();
            // The news shares row 465 with the ghost's name, one from the left and one from the
            // right, and is cut to 46 characters.
            if (!news.empty())
                textout_ex(screen, font, news.substr(0, 46).c_str(), 5, 465, platform::white(), platform::black());
            // The empty lists and the 0 stand where campaigntimer gives its splits, campaign best
            // and sum of bests; practice has none of them.
            drawover({w.frame, par, best, {}, {}, 0});
        };
        // From the second attempt on, whether the last was restarted, lost or won.
        quick = true;
        try {
            runstage(s, hooks);
        } catch (const restart&) {
            continue;
        }
        if (end == ending::quit) return;
        // Only a win in strictly fewer frames goes on: with a best of 900, 899 is kept and 900 is
        // not. With no best, any win is.
        if (end != ending::completion || (best != 0 && frames >= best)) continue;
        const std::string attempt = services::attempttext(speedofdelay(delay));
        // If the best is not noted, the shown best and its ghost stay as they were and nothing is
        // offered.
        if (!services::notepractice(which.key, frames, attempt, which.formerkeys)) continue;
        best = frames;
        // Traced from the text in hand, so the next attempt can race it without reading the run
        // back from its file.
        bestrun = recordedtrace(file, attempt, "your best attempt");
        // The board has the campaign's stages, and those its lists name.
        if (which.number || services::boardlists(which.hash)) offerrun(attempt);
    }
}

// `pars` and `bests` run parallel to `stages`: the same index is the same stage in all three.
void practicemenu()
{
    const std::vector<practicestage> stages = practicestages();
    std::vector<int> pars, bests;
    const services::bests kept = services::loadbests();
    for (const practicestage& p : stages) {
        pars.push_back(stagepar(p.path));
        bests.push_back(bestof(kept, p));
    }
    int chosen = 0;
    presses watch({KEY_UP, KEY_DOWN, KEY_ENTER, KEY_ESC});
    for (;;) {
        BITMAP* screen = platform::screenbitmap();
        clear_to_color(screen, platform::black());
        textout_centre_ex(screen, font, "PRACTICE", platform::gamewidth / 2, 40, platform::white(), -1);
        textout_ex(screen, font, "STAGE", 120, 80, makecol(150, 150, 150), -1);
        textout_right_ex(screen, font, "PAR", 420, 80, makecol(150, 150, 150), -1);
        textout_right_ex(screen, font, "YOUR BEST", 520, 80, makecol(150, 150, 150), -1);
        for (std::size_t i = 0; i < stages.size() && i < 30; ++i) {
            const int y = 100 + static_cast<int>(i) * 12;
            if (static_cast<int>(i) == chosen) rectfill(screen, 110, y - 2, 530, y + 9, makecol(0, 0, 120));
            textout_ex(screen, font, stages[i].title.c_str(), 120, y, platform::white(), -1);
            auto number = [](int frames) { return frames > 0 ? std::to_string(frames) : std::string("-"); };
            textout_right_ex(screen, font, number(pars[i]).c_str(), 420, y, platform::white(), -1);
            textout_right_ex(screen, font, number(bests[i]).c_str(), 520, y, platform::white(), -1);
        }
        textout_centre_ex(screen, font, "UP, DOWN choose - ENTER practise - ESC back", platform::gamewidth / 2, 440,
                          platform::white(), -1);
        textout_centre_ex(screen, font, "In practice: R starts again, G a ghost, F10 the timer, ESC then Y back here",
                          platform::gamewidth / 2, 456, makecol(150, 150, 150), -1);
        platform::rest(10);
        for (int k : watch.look()) {
            const int count = static_cast<int>(stages.size());
            if (k == KEY_ESC) {
                platform::play(platform::effect::leave);
                waitforrelease(KEY_ESC);
                return;
            }
            // The campaign's stages are in the list first, so count is not 0 and the remainder is
            // defined.
            if (k == KEY_UP) chosen = (chosen + count - 1) % count;
            if (k == KEY_DOWN) chosen = (chosen + 1) % count;
            if (k != KEY_ENTER) continue;
            // Enter is let go first, so that the press that chose the stage is not still down when
            // it starts.
            waitforrelease(KEY_ENTER);
            platform::play(platform::effect::choose);
            try {
                practise(stages[static_cast<std::size_t>(chosen)]);
            } catch (const services::badstagefile& bad) {
                platform::warn("the stage file " + services::describe(bad) + "; it cannot be practised");
            }
            // practise() keeps new bests in the file and returns nothing, so the row is refreshed
            // by loading them again.
            bests[static_cast<std::size_t>(chosen)] = bestof(services::loadbests(), stages[chosen]);
            // A new watcher, because the old one last looked at the keys before the stage was
            // played.
            watch = presses({KEY_UP, KEY_DOWN, KEY_ENTER, KEY_ESC});
            platform::playmusic(platform::music::menu);
        }
    }
}

campaigntimer::campaigntimer(bool keep) : keeping(keep)
{
    const services::bests kept = services::loadbests();
    pb = kept.campaign;
    // The sum is worked out only when every segment has a time: 800, 900, 1000 and 1100 give 3800,
    // but with one of them 0 it would look faster than it is.
    if (std::all_of(kept.segments.begin(), kept.segments.end(), [](int f) { return f > 0; }))
        sumofbest = std::accumulate(kept.segments.begin(), kept.segments.end(), 0);
    for (int n = 1; n <= services::campaignstages; ++n) {
        const services::stagebest* b = kept.find(std::to_string(n));
        practicebest.push_back(b ? b->frames : 0);
    }
}

// `number` counts from 1. Playing stage 3 first makes `taken` three long with 0 for the two not
// played; it is not resized again during the run, which keeps the reference `split` valid.
void campaigntimer::play(int number)
{
    if (static_cast<int>(taken.size()) < number) taken.resize(static_cast<std::size_t>(number), 0);
    int& split = taken[static_cast<std::size_t>(number - 1)];
    // Frames of earlier tries at the stage count too: a try lost after 500 frames and a win in 800
    // make a split of 1300.
    const int before = split;
    const int par = stagepar(campaignstagefile(number));
    stage s = makestage(number);
    stagehooks hooks;
    ending end = ending::none;
    hooks.watch = [&](const stage&, const stagewatch& w) { end = w.end; };
    hooks.overlay = [&](const stage&, const stagewatch& w, const framepictures&) {
        split = before + w.frame;
        drawover({w.frame, par, practicebest[static_cast<std::size_t>(number - 1)], taken, pb, sumofbest});
    };
    runstage(s, hooks);
    // A lost try writes nothing to the bests, but its frames stay in `taken` for the next try to
    // add to.
    if (!keeping || end != ending::completion) return;
    services::notesegment(number, split);
    if (number == services::campaignstages) services::notecampaign(taken);
}

}  // namespace evneb
