// screenshots ROUTESFOLDER OUTFOLDER
// Draws, with the game's own code on the headless backend, the main menu, the
// first story screen, one frame from the middle of a winning run of each
// stage (the scripts ROUTESFOLDER/stageN.rec) and the high-score table, and
// writes them as PNG files into OUTFOLDER: menu.png, story.png, stage1.png to
// stage4.png, highscores.png, timer.png (a campaign in stage 2 with the
// timer shown), ghost.png (practice of stage 3 racing the proven route's
// ghost), mystages.png (the list of the player's own stages), editor.png
// (the stage editor on a copy of stage 1), editorwhy.png (the editor's
// reason a stage cannot be won, and where its hero can get), options.png
// (the Options screen) and online.png (the Online screen over a board's
// list, from the network's double). The README
// and the software centre show them; `cmake --build BUILD --target docs`
// draws them again into docs/.
#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/parfiles.h"
#include "services/picturefiles.h"
#include "services/playerfolder.h"
#include "services/settings.h"
#include "services/soundfiles.h"
#include "shell/editor.h"
#include "shell/highscores.h"
#include "shell/menu.h"
#include "shell/mystages.h"
#include "shell/online.h"
#include "shell/optionscreen.h"
#include "shell/practice.h"
#include "shell/screens.h"
#include "testkit/scripted.h"
#include "tools/png.h"
#include "world/gamestate.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Nothing here waits longer than a minute of virtual time.
constexpr long long patience = 60 * 1000;

bool writescreen(const std::string& path)
{
    bool ok = evneb::savepng(platform::screenbitmap(), path);
    if (!ok) std::fprintf(stderr, "screenshots: could not write %s\n", path.c_str());
    return ok;
}

// Runs a screen that the player leaves with `key`, and keeps what it shows at
// virtual time `t`, when the key is pressed.
bool shootscreen(void (*screen)(), long long t, int key, const std::string& path)
{
    evneb::resetheadless();
    headless::setdeadline(patience);
    bool ok = false;
    headless::at(t, [&] { ok = writescreen(path); });
    headless::press(key, t, t + 100);
    screen();
    return ok;
}

// Plays a stage on its winning script and keeps the frame half way through it.
bool shootstage(int number, const std::string& routes, const std::string& path)
{
    std::ifstream in(routes + "/stage" + std::to_string(number) + ".rec");
    if (!in) {
        std::fprintf(stderr, "screenshots: no route for stage %d in %s\n", number, routes.c_str());
        return false;
    }
    const evneb::script script = evneb::readscript(in);
    const int middle = static_cast<int>(evneb::framekeys(script).size()) / 2;
    evneb::resetheadless();
    headless::setdeadline(patience);
    evneb::startcampaign(number);
    evneb::delay = 60;
    bool ok = false;
    evneb::playscript(number, script, [&](const evneb::snapshot& s) {
        if (s.frame == middle) ok = writescreen(path);
    });
    return ok;
}

// The high-score table of a player who has won a few campaigns, in a folder
// of its own: the first entry's run is the demo, which verifies to 1631 (its
// result is in the cache, as the game keeps it, so no program is run); the
// second is the same run under an edited score, and the last has no run.
bool shoottable(const std::string& path)
{
    namespace fs = std::filesystem;
    evneb::resetheadless();
    headless::setdeadline(patience);
    const fs::path folder = fs::temp_directory_path() / ("evneb-screenshots-" + std::to_string(getpid()));
    fs::create_directories(folder / "runs");
    const std::string run = "20250301-140211-4242.rec";
    fs::copy_file(services::datafolder() + "/demo.rec", folder / "runs" / run, fs::copy_options::overwrite_existing);
    std::ofstream(folder / "scores.txt") << "evneb-scores 1\n"
                                         << "1631 4 2025-03-01T14:05 " << run << " EV AND NEB\n"
                                         << "1700 9 2025-03-02T20:41 " << run << " EDITED\n"
                                         << "1548 6 2025-02-27T09:12 - AGENT\n"
                                         << "-212 1 2025-02-20T18:30 - STEADY NEB\n";
    std::ofstream(folder / "verified.txt") << services::filehash((folder / "runs" / run).string()) << " score 1631\n";
    services::setplayerfolder(folder.string());
    bool ok = false;
    headless::at(100, [&] { ok = writescreen(path); });
    headless::press(KEY_ESC, 100, 200);
    evneb::highscores();
    services::setplayerfolder("");
    std::error_code error;
    fs::remove_all(folder, error);
    return ok;
}

// A player's folder of the shot's own, holding `bests` as bests.txt, with
// the timer shown; both gone again with it.
class timedplayer {
public:
    explicit timedplayer(const std::string& bests)
        : folder(std::filesystem::temp_directory_path() / ("evneb-screenshots-" + std::to_string(getpid())))
    {
        evneb::resetheadless();
        headless::setdeadline(patience);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "bests.txt") << bests;
        services::setplayerfolder(folder.string());
        platform::settimershown(true);
        evneb::delay = 60;
    }
    ~timedplayer()
    {
        headless::onrest({});
        platform::settimershown(false);
        services::setplayerfolder("");
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    timedplayer(const timedplayer&) = delete;
    timedplayer& operator=(const timedplayer&) = delete;

    const std::filesystem::path folder;
};

// A campaign with the timer shown, half way through stage 2 on its route,
// after stage 1 was won on its own: against a personal best of 52, 49, 80 and
// 201 frames, with practice bests of 47 and 45 and the best segments kept.
bool shoottimer(const std::string& routes, const std::string& path)
{
    timedplayer player("evneb-bests 1\nstage 1 47 -\nstage 2 45 -\ncampaign 52 49 80 201\nsegments 47 49 76 201\n");
    evneb::startcampaign(1);
    evneb::campaigntimer timer(false);
    bool ok = true;
    for (int number = 1; number <= 2 && ok; ++number) {
        std::ifstream in(routes + "/stage" + std::to_string(number) + ".rec");
        const evneb::script script = evneb::readscript(in);
        const int middle = static_cast<int>(evneb::framekeys(script).size()) / 2;
        int frames = 0;
        headless::onrest([&](int ms) {
            if (ms == evneb::delay && ++frames == middle + 1 && number == 2) ok = writescreen(path);
        });
        evneb::playpart(script, [&] { timer.play(number); });
    }
    return ok;
}

// Practice of stage 3 with the timer shown and G pressed in its first frame:
// the proven route's ghost runs ahead while the player waits at the start,
// shown in the 41st frame.
bool shootghost(const std::string& routes, const std::string& path)
{
    timedplayer player("evneb-bests 1\n");
    std::ifstream in(routes + "/stage3.rec");
    evneb::script lines = evneb::readscript(in);
    lines.resize(2);  // the recording's first line and the intro's Enter
    lines.insert(lines.end(), 41, "frame -");
    lines.insert(lines.end(), {"frame E", "pause Y +600"});
    bool ok = true;
    int frames = 0;
    headless::onrest([&](int ms) {
        if (ms != evneb::delay) return;
        ++frames;
        headless::hold(KEY_G, frames == 1);
        if (frames == 42) ok = writescreen(path);
    });
    evneb::practicestage stage3;
    std::string problem;
    ok = evneb::practicechoice("3", stage3, problem);
    evneb::playpart(lines, [&] { evneb::practise(stage3); });
    return ok;
}

// My stages over three stages of the player's own: two example stages with
// their pars and a copy of stage 1 not proven; the second chosen.
bool shootmystages(const std::string& path)
{
    namespace fs = std::filesystem;
    timedplayer player("evneb-bests 1\n");
    const fs::path data = services::datafolder() + "/stages", stages = player.folder / "stages";
    fs::create_directories(stages);
    for (const char* file : {"beams.stage", "beams.par", "sparks.stage", "sparks.par"})
        fs::copy_file(data / "extra" / file, stages / file);
    fs::copy_file(data / "stage1.stage", stages / "warehouse.stage");
    headless::press(KEY_DOWN, 100, 150);
    bool ok = false;
    headless::at(300, [&] { ok = writescreen(path); });
    headless::press(KEY_ESC, 400, 450);
    evneb::mystages();
    return ok;
}

// The editor on a copy of stage 1, its third patroller clicked and so selected.
bool shooteditor(const std::string& path)
{
    timedplayer player("evneb-bests 1\n");
    const std::filesystem::path stage = player.folder / "warehouse.stage";
    std::filesystem::copy_file(services::datafolder() + "/stages/stage1.stage", stage);
    bool ok = false;
    int passes = 0;
    headless::onrest([&](int ms) {
        if (ms != evneb::editorpass) return;
        ++passes;
        headless::pointer(40, 40, passes == 2);
        if (passes == 5) ok = writescreen(path);
        headless::hold(KEY_ESC, passes == 6);
    });
    evneb::editstage(stage.string());
    return ok;
}

// A board's stage, as its list gives it.
std::string boardstage(const std::string& sha, const std::string& title, int campaign, const std::string& author,
                       int par, int clears, int best, const std::string& bestname)
{
    const auto player = [](const std::string& name, const std::string& fingerprint) {
        return "{\"key\":\"" + std::string(64, 'a') + "\",\"name\":\"" + name + "\",\"fingerprint\":\"" + fingerprint +
               "\"}";
    };
    const std::string run = best ? "{\"run\":" + std::to_string(best * 7) + ",\"frames\":" + std::to_string(best) +
                                       ",\"deaths\":0,\"atpar\":" + (best == par ? "true" : "false") +
                                       ",\"player\":" + player(bestname, "5e2f0a91") + "}"
                                 : "null";
    return "{\"sha256\":\"" + sha + "\",\"title\":\"" + title + "\",\"campaign\":" + std::to_string(campaign) +
           ",\"author\":" + (campaign ? "null" : player(author, "139e3940")) +
           ",\"proven\":true,\"par\":" + std::to_string(par) + ",\"clears\":" + std::to_string(clears) +
           ",\"plays\":" + std::to_string(clears + 3) + ",\"best\":" + run + "}";
}

// The Online screen over a board's list of new stages, as the network's
// double answers it, the second stage chosen.
bool shootonline(const std::string& path)
{
    timedplayer player("evneb-bests 1\n");
    platform::settimershown(false);
    std::ofstream(player.folder / "settings.cfg") << "[online]\nboard = https://board.example.org\n";
    services::setsettingspath((player.folder / "settings.cfg").string());
    services::loadsettings();
    const std::string items[] = {
        boardstage(std::string(63, '1') + "a", "rooftops", 0, "ANN", 61, 12, 61, "KIT"),
        boardstage(std::string(63, '2') + "b", "the long fall", 0, "BEA", 38, 5, 40, "ANN"),
        boardstage(std::string(63, '3') + "c", "laser maze", 0, "KIT", 94, 2, 101, "DOV"),
        boardstage(std::string(63, '4') + "d", "sparks", 0, "DOV", 53, 9, 53, "BEA"),
        boardstage(std::string(63, '5') + "e", "STAGE 1", 1, "", 47, 31, 47, "EV AND NEB"),
        boardstage(std::string(63, '6') + "f", "STAGE 2", 2, "", 49, 22, 52, "KIT"),
    };
    std::string list = "{\"items\":[";
    for (const std::string& item : items) list += (list.back() == '[' ? "" : ",") + item;
    list += "],\"offset\":0,\"limit\":100,\"next\":null}";
    headless::serve("GET", "/api/v1/stages", {200, list, 40});
    headless::press(KEY_DOWN, 100, 150);
    bool ok = false;
    headless::at(300, [&] { ok = writescreen(path); });
    headless::press(KEY_ESC, 400, 450);
    evneb::online();
    services::setsettingspath("");
    services::loadsettings();
    return ok;
}

// The Options screen, quick retry switched on and the game speed's line chosen.
bool shootoptions(const std::string& path)
{
    evneb::resetheadless();
    headless::setdeadline(patience);
    evneb::delay = 60;
    evneb::quickretry = false;
    headless::press(KEY_RIGHT, 100, 150);
    headless::press(KEY_DOWN, 200, 250);
    bool ok = false;
    headless::at(400, [&] { ok = writescreen(path); });
    headless::press(KEY_ESC, 500, 550);
    evneb::optionsmenu();
    evneb::quickretry = false;
    return ok;
}

// The editor on a stage whose exit hangs out of reach, proven with C: the
// strip says why it cannot be won, and green dots mark where the hero can get.
bool shooteditorwhy(const std::string& path)
{
    namespace fs = std::filesystem;
    timedplayer player("evneb-bests 1\n");
    const fs::path stage = player.folder / "ledges.stage";
    std::ofstream(stage) << "evneb-stage 1\nnumber 1\ntitle ledges\nbackground warehouse\nmusic none\nlives EV\n"
                            "goal exit\nhero H 10 230 ev\nfloor F1 5 0 280 warehousefloor\n"
                            "floor F2 3 300 180 warehousefloor\nkey K 380 180 key\nexit X 500 10 exit\n"
                            "holdchain F1 F2\nlethal fall\ndraw F1 F2 K X H shield lives\n";
    const fs::path par = services::parpath(stage.string());
    bool ok = false;
    int passes = 0, proven = 0;
    headless::onrest([&](int ms) {
        if (ms != evneb::editorpass) return;
        ++passes;
        headless::releaseall();
        headless::pointer(620, 200, false);
        if (passes == 2) headless::hold(KEY_C, true);
        // The proof runs on a thread of its own, in real time; the editor keeps its par once it ends.
        if (passes > 2 && !proven) {
            for (int wait = 0; wait < 500 && !fs::exists(par); ++wait) usleep(10000);
            proven = passes;
        }
        if (proven && passes == proven + 2) ok = writescreen(path);
        headless::hold(KEY_ESC, proven && passes == proven + 3);
    });
    evneb::editstage(stage.string());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots ROUTESFOLDER OUTFOLDER\n");
        return 2;
    }
    const std::string routes = argv[1], out = argv[2];
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "screenshots: %s\n", problem.c_str());
        return 1;
    }
    bool ok = true;
    try {
        // The title line shows for three seconds, then the menu.
        ok = shootscreen(evneb::mainmenu, 3100, KEY_ESC, out + "/menu.png") && ok;
        ok = shootscreen(evneb::story1, 600, KEY_ENTER, out + "/story.png") && ok;
        for (int number = 1; number <= 4; ++number)
            ok = shootstage(number, routes, out + "/stage" + std::to_string(number) + ".png") && ok;
        ok = shoottable(out + "/highscores.png") && ok;
        ok = shoottimer(routes, out + "/timer.png") && ok;
        ok = shootghost(routes, out + "/ghost.png") && ok;
        ok = shootmystages(out + "/mystages.png") && ok;
        ok = shooteditor(out + "/editor.png") && ok;
        ok = shooteditorwhy(out + "/editorwhy.png") && ok;
        ok = shootoptions(out + "/options.png") && ok;
        ok = shootonline(out + "/online.png") && ok;
    } catch (const services::badpicture& bad) {
        std::fprintf(stderr, "screenshots: %s in %s is %s\n", bad.file.c_str(), bad.folder.c_str(), bad.reason.c_str());
        ok = false;
    } catch (const headless::outofscript&) {
        std::fprintf(stderr, "screenshots: a screen waited longer than expected\n");
        ok = false;
    }
    platform::stop();
    return ok ? 0 : 1;
}
END_OF_MAIN()
