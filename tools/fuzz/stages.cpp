// Fuzz target: a stage file as the game reads it (`loadstagefile`, as for the
// campaign's stages and `evneb --stage FILE`). The input is the file. A file
// the reader refuses must be refused with one line of message at a line
// within the file, naming a word of that line (a byte that is not text by
// its value). A file it takes must build (`buildstage`), play a few frames
// drawn on the game's screen (the intro's composition, then frames on a fixed
// pattern of arrow keys that moves the hero, until a death or a completion),
// free every picture, and be written and read back the same. The editor's
// changes to it (shell/stageedit.h) must each leave a stage the reader takes,
// and undoing them all must give the stage back.
#include "stages/stages.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "services/stagefiles.h"
#include "shell/stageedit.h"
#include "stages/composition.h"
#include "stages/runner.h"
#include "world/gamestate.h"

#include <allegro.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path file;
fs::path gamedata = fs::weakly_canonical(fs::path(__FILE__).parent_path() / ".." / ".." / "data");

// Frames played of a stage the reader takes: enough for a hero to move, fall,
// touch something and take a key in the smallest stages.
constexpr int frames = 12;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "stages: %s\n", what.c_str());
    std::abort();
}

void removefile()
{
    std::error_code error;
    fs::remove(file, error);
}

std::vector<std::string> linesof(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A refusal must point into the file, at a word its line holds.
void checkrefusal(const services::badstagefile& bad, const std::string& text)
{
    if (bad.file != file.string()) fail("a refusal naming " + bad.file);
    if (bad.what.empty() || bad.what.find('\n') != std::string::npos) fail("a refusal of no one line: " + bad.what);
    const std::vector<std::string> lines = linesof(text);
    if (bad.line < 0 || bad.line > static_cast<int>(lines.size()))
        fail("a refusal at line " + std::to_string(bad.line) + " of " + std::to_string(lines.size()));
    if (bad.line == 0 || bad.word.empty()) return;
    const std::string& line = lines[bad.line - 1];
    // A byte that is not text is named by its value ("0xc3"); a word as written
    // may look the same ("0xro" at the start of a line), so the message tells.
    if (bad.what.find("not plain text") != std::string::npos) {
        char byte = static_cast<char>(std::strtol(bad.word.c_str() + 2, nullptr, 16));
        if (bad.word.size() != 4 || line.find(byte) == std::string::npos)
            fail("line " + std::to_string(bad.line) + " holds no byte " + bad.word);
    } else if (line.find(bad.word) == std::string::npos) {
        fail("line " + std::to_string(bad.line) + " does not hold '" + bad.word + "': " + bad.what);
    }
}

// Every picture the stage names that the game does not have is drawn as a spike.
void usegamepictures(evneb::stage& s)
{
    for (std::string& name : s.pictures) {
        std::error_code error;
        if (!fs::is_regular_file(services::datapath("data/" + name + ".bmp"), error)) name = "spike";
    }
}

// A few frames of the stage, drawn, on arrow keys that start the hero moving.
void play(evneb::stage& s)
{
    evneb::hero::life = 5;
    evneb::framepictures pictures;
    for (const std::string& name : s.pictures)
        pictures.objects.push_back(services::loadpicture(evneb::picturepath(s, name)));
    pictures.background = create_bitmap(platform::gamewidth, platform::gameheight);
    clear_to_color(pictures.background, platform::white());
    evneb::framedrawing drawing;
    evneb::introframe(s, &drawing);
    evneb::paintframe(drawing, pictures);
    evneb::enterplay(s);
    int distance = s.countdown;
    for (int frame = 1; frame <= frames; ++frame) {
        evneb::heroinput keys;
        keys.right = frame % 4 != 0;
        keys.left = frame % 5 == 0;
        keys.up = frame % 3 == 1 && s.player->canstartjump();
        evneb::framereport drawn;
        const evneb::ending end = evneb::playframe(s, keys, distance, &drawing, &drawn);
        evneb::paintframe(drawing, pictures);
        if (end != evneb::ending::none) break;
        if (drawn.beams.size() != s.lasers.size() || drawn.spikes.size() != s.spikes.size())
            fail("a frame's report does not match the stage");
        if (s.survival) distance -= 1;
    }
    destroy_bitmap(pictures.background);
    for (BITMAP* picture : pictures.objects) services::freepicture(picture);
}

// The editor's every kind of change on every object, and each piece placed;
// every change kept must be a stage the reader takes, and undone they give
// the stage back.
void edit(const services::stagefile& stage, const std::string& written)
{
    evneb::stageedit e(stage);
    auto check = [&](const char* what) {
        const std::string problem = services::stageproblem(e.file());
        if (!problem.empty())
            fail(std::string("the editor's ") + what + " made a stage the reader refuses: " + problem);
    };
    for (services::piece p : evneb::editpieces()) {
        e.place(p, 100, 100);
        check("placing");
    }
    std::vector<std::string> names;
    for (const services::stageobject& o : e.file().objects) names.push_back(o.name);
    for (const std::string& name : names) {
        e.moveto(name, 700, -500);
        e.moveend(name, 2, 20, 600);
        e.change(name, 7);
        e.turn(name);
        e.flip(name);
        e.settiles(name, 13);
        check("changes");
        e.remove(name);
        check("removing");
    }
    e.switchgoal();
    check("goal");
    e.nextcards();
    e.setintro("a line of the intro");
    e.setlives("NEB");
    e.switchgoal();
    check("the stage's words and the goal back");
    while (e.undo()) {}
    if (services::writestagefile(e.file()) != written) fail("the editor's changes undone give another stage");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!fs::is_regular_file(gamedata / "spike.bmp")) fail("no game data in " + gamedata.string());
    file = fs::temp_directory_path() / ("evneb-fuzz-stage-" + std::to_string(::getpid()) + ".stage");
    std::atexit(removefile);
    headless::reset();
    services::setdatafolder(gamedata.string());
    std::string problem;
    // The headless screen: every frame played is shown on it, as in the game.
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) fail(problem);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    services::stagefile stage;
    try {
        stage = services::loadstagefile(file.string());
    } catch (const services::badstagefile& bad) {
        checkrefusal(bad, text);
        return 0;
    }
    const std::string problem = services::stageproblem(stage);
    if (!problem.empty()) fail("a stage read, then refused as written: " + problem);
    const std::string written = services::writestagefile(stage);
    if (services::writestagefile(services::readstagefile(written, "written")) != written)
        fail("a stage written and read back is another");

    edit(stage, written);

    evneb::stage s = evneb::buildstage(stage, file.parent_path().string());
    usegamepictures(s);
    play(s);
    if (services::livepictures() != 0) fail("a picture was not freed");
    return 0;
}
