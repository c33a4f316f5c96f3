/*
 * Keeps the screen of the player's own stage files: a pass of its loop clamps the choice, takes in
 * an answer to a share, draws, rests and then acts on the keys pressed. The list is a snapshot of
 * the folder, so playing, editing, making and deleting are each followed by a fresh read of it and
 * a fresh watch on the keys. Sharing differs: it starts a call and lets the loop go on, and the
 * answer takes the footer's place on a later pass.
 */
#include "shell/mystages.h"

#include "platform/platform.h"
#include "services/parfiles.h"
#include "services/playerfolder.h"
#include "services/stagefiles.h"
#include "shell/editor.h"
#include "shell/keys.h"
#include "shell/online.h"
#include "shell/practice.h"
#include "stages/routepars.h"

#include <algorithm>
#include <filesystem>

namespace evneb {

namespace {

namespace fs = std::filesystem;

// The last of the 26 rows stands at 100 + 25 * 12 = 400, clear of the footer at 440.
constexpr int firstrow = 100, rowheight = 12, rowsshown = 26;

int grey() { return makecol(150, 150, 150); }

std::string parshown(const std::string& path)
{
    // No par at all and a par that says the stage cannot be won are two different answers; frames
    // are read from a winnable par alone.
    const std::optional<services::stagepar> par = knownpar(path);
    if (!par) return "NOT PROVEN";
    return par->winnable ? std::to_string(par->frames) + " FRAMES" : "CANNOT BE WON";
}

// The list with the chosen line under its bar, from line `top` on, and `footer` at the bottom.
void drawlist(const std::vector<ownstage>& stages, int chosen, int top, const std::string& footer)
{
    BITMAP* screen = platform::screenbitmap();
    clear_to_color(screen, platform::black());
    textout_centre_ex(screen, font, "MY STAGES", platform::gamewidth / 2, 40, platform::white(), -1);
    textout_ex(screen, font, "FILE", 40, 80, grey(), -1);
    textout_ex(screen, font, "TITLE", 250, 80, grey(), -1);
    textout_right_ex(screen, font, "PAR", 600, 80, grey(), -1);
    if (stages.empty())
        textout_centre_ex(screen, font, "NO STAGES OF YOUR OWN YET: N MAKES ONE", platform::gamewidth / 2, firstrow,
                          platform::white(), -1);
    for (int i = top; i < static_cast<int>(stages.size()) && i < top + rowsshown; ++i) {
        const ownstage& s = stages[static_cast<std::size_t>(i)];
        const int y = firstrow + (i - top) * rowheight;
        if (i == chosen) rectfill(screen, 30, y - 2, 610, y + 9, makecol(0, 0, 120));
        // Cut to 25 characters of 8 pixels, 200 in all, so that a long name from 40 ends at 240,
        // before the titles at 250.
        textout_ex(screen, font, s.name.substr(0, 25).c_str(), 40, y, platform::white(), -1);
        textout_ex(screen, font, s.title.empty() ? "(CANNOT BE READ)" : s.title.substr(0, 25).c_str(), 250, y,
                   s.title.empty() ? grey() : platform::white(), -1);
        textout_right_ex(screen, font, s.par.c_str(), 600, y, platform::white(), -1);
    }
    textout_centre_ex(screen, font, footer.c_str(), platform::gamewidth / 2, 440, platform::white(), -1);
}

// Y (true) or N and Esc (false), asked on the list's last line.
bool confirm(const std::vector<ownstage>& stages, int chosen, int top, const std::string& question)
{
    presses answer({KEY_Y, KEY_N, KEY_ESC});
    for (;;) {
        drawlist(stages, chosen, top, question);
        platform::rest(10);
        for (int k : answer.look()) {
            // The key is let go before the answer goes back, so that the press is not still down
            // when the list looks at its keys again.
            waitforrelease(k);
            return k == KEY_Y;
        }
    }
}

}  // namespace

std::vector<ownstage> ownstages()
{
    std::vector<ownstage> all;
    const std::string folder = services::stagesfolder();
    if (folder.empty()) return all;
    for (const std::string& name : stagefilenames(folder)) {
        ownstage s{folder + "/" + name, name, "", ""};
        std::string problem;
        const std::string bytes = services::namedstagebytes(folder, name, problem);
        try {
            // A file that gives no bytes or does not parse keeps an empty title and stays in the
            // list, where it can still be chosen, edited or deleted.
            if (problem.empty()) s.title = services::readstagefile(bytes, s.path).title;
        } catch (const services::badstagefile&) {
            s.title.clear();
        }
        s.par = parshown(s.path);
        all.push_back(s);
    }
    return all;
}

std::string newstagepath()
{
    const std::string folder = services::stagesfolder();
    if (folder.empty()) return "";
    std::error_code error;
    // With stage1 and stage3 there this gives stage2. On an error exists() is false too, so a
    // folder that cannot be looked into ends the search instead of keeping it going. Nothing is
    // created here: the name is free only as of this look.
    for (int n = 1;; ++n) {
        std::string path = folder + "/stage" + std::to_string(n) + ".stage";
        if (!fs::exists(path, error)) return path;
    }
}

bool removestage(const std::string& path, std::string& problem)
{
    std::error_code error;
    // remove() is false both for a failure and for a file that was not there; the error code tells
    // the two apart.
    if (!fs::remove(path, error)) {
        problem = error ? error.message() : "it is not there";
        return false;
    }
    fs::remove(services::parpath(path), error);  // a stage without its file keeps no par
    return true;
}

void mystages()
{
    std::vector<ownstage> stages = ownstages();
    int chosen = 0, top = 0;
    const std::vector<int> keys = {KEY_UP, KEY_DOWN, KEY_ENTER, KEY_E, KEY_N, KEY_S, KEY_DEL, KEY_ESC};
    presses watch(keys);
    const std::string keyline = "UP, DOWN choose - ENTER play - E edit - N new - S share - DEL delete - ESC back";
    std::string footer = keyline;
    boardcall share;
    for (;;) {
        const int count = static_cast<int>(stages.size());
        // The list may have shrunk since the last pass. The inner max keeps the upper bound at 0
        // for an empty list, since clamp needs its bounds in order.
        chosen = std::clamp(chosen, 0, std::max(count - 1, 0));
        top = std::clamp(top, std::max(chosen - rowsshown + 1, 0), chosen);
        platform::answer answer;
        if (share.arrived(answer)) footer = boardsaid(answer);
        drawlist(stages, chosen, top, footer);
        platform::rest(10);
        for (int k : watch.look()) {
            if (k == KEY_ESC) {
                platform::play(platform::effect::leave);
                waitforrelease(KEY_ESC);
                return;
            }
            if (k == KEY_UP && count) chosen = (chosen + count - 1) % count;
            if (k == KEY_DOWN && count) chosen = (chosen + 1) % count;
            if (k == KEY_N) {
                waitforrelease(k);
                platform::play(platform::effect::choose);
                const std::string path = newstagepath();
                std::error_code error;
                // create_directories() is also false when the folder already exists, so a failure
                // is false together with an error. The empty path is tested first, as it has no
                // folder to make.
                if (path.empty() || (!fs::create_directories(fs::path(path).parent_path(), error) && error))
                    platform::warn("a new stage has nowhere to go: there is no folder for the player's files");
                else
                    editstage(path);
                stages = ownstages();
                // The new file lands somewhere among the others, so it is looked up by its path.
                // When the editor left no file, the choice stays where it was.
                const auto made =
                    std::find_if(stages.begin(), stages.end(), [&](const ownstage& s) { return s.path == path; });
                if (made != stages.end()) chosen = static_cast<int>(made - stages.begin());
                watch = presses(keys);
                platform::playmusic(platform::music::menu);
                continue;
            }
            // Moving the choice brings the key line back over an old message, but not over the
            // word of a share still under way.
            if (k == KEY_UP || k == KEY_DOWN) footer = share.running() ? footer : keyline;
            // From here on a stage is needed, so an empty list stops at this line.
            if ((k != KEY_ENTER && k != KEY_E && k != KEY_S && k != KEY_DEL) || !count) continue;
            waitforrelease(k);
            const ownstage chosenstage = stages[static_cast<std::size_t>(chosen)];
            if (k == KEY_S) {
                // Sent off the list's loop: the answer shows on the last line when it comes.
                platform::request request;
                std::string problem;
                if (sharestage(chosenstage.path, request, problem)) {
                    // Starting drops a share still waiting for its answer, so the footer speaks of
                    // the latest one.
                    share.start(request);
                    footer = "SHARING " + chosenstage.name + "...";
                } else {
                    footer = "NOT SHARED: " + problem;
                }
                // Sharing leaves the list as it was, so the fresh read at the end is passed over.
                continue;
            }
            if (k == KEY_ENTER) {
                platform::play(platform::effect::choose);
                try {
                    // The list also holds files that cannot be read, and a file can change after
                    // the list was made; either may end in the warning below.
                    practise(ownpractice(services::stagesfolder(), chosenstage.name));
                } catch (const services::badstagefile& bad) {
                    platform::warn("the stage file " + services::describe(bad) + "; it cannot be played");
                }
                platform::playmusic(platform::music::menu);
            } else if (k == KEY_E) {
                platform::play(platform::effect::choose);
                editstage(chosenstage.path);
                platform::playmusic(platform::music::menu);
            } else if (confirm(stages, chosen, top, "DELETE " + chosenstage.name + "? Y - yes, N - no")) {
                std::string problem;
                if (!removestage(chosenstage.path, problem))
                    platform::warn(chosenstage.path + " is not deleted: " + problem);
            }
            // Play, edit and delete, even a delete refused, come here: titles, pars and the number
            // of lines may all have changed. The next pass clamps the choice if the last line is
            // gone.
            stages = ownstages();
            watch = presses(keys);
        }
    }
}

}  // namespace evneb
