// Fuzz target: a whole stage folder from a stranger, put in the player's
// stages folder. The input is the folder, entry by entry, each starting with
// a line of its own:
//
//   === file NAME        a file NAME holding the lines up to the next entry
//   === link NAME TARGET a link NAME to TARGET: secret (a file of the
//                        player's outside the folder), fifo (a FIFO outside
//                        it), zero (the zero device), up (../secret.txt),
//                        folder (the folder itself), nothing (a link to
//                        nothing), or another entry's NAME
//   === fifo NAME        a FIFO
//   === big NAME         a sparse file of 3 GB
//   === folder NAME      a folder
//
// (a NAME is cut to one file's own name). The game then reads the folder as
// F5 and F6 list it (practicestages, ownstages), each stage file it can read
// as practice takes it (its par, knownpar; its pictures beside it, checked
// and loaded as the stage's start loads them), and keeps a par for each
// (keepparfile), as proving it would. Whatever the folder holds: nothing is
// waited on, every refusal names its reason, every picture is freed, the
// player's file and the FIFO outside are untouched and nothing is made
// outside the player's folder.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/parfiles.h"
#include "services/picturefiles.h"
#include "services/playerfolder.h"
#include "services/stagefiles.h"
#include "shell/mystages.h"
#include "shell/practice.h"
#include "stages/routepars.h"
#include "stages/stages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path scratch, player, stages, outside, secret, fifo;
fs::path gamedata = fs::weakly_canonical(fs::path(__FILE__).parent_path() / ".." / ".." / "data");
const std::string secrettext = "the player's own file\n";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "folders: %s\n", what.c_str());
    std::abort();
}

void removefiles()
{
    std::error_code error;
    fs::remove_all(scratch, error);
}

// One file's own name: no folder, not "." or "..", not too long.
std::string ownname(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '_');
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (name.size() > 60) name.resize(60);
    if (name.empty() || name == "." || name == "..") return "";
    return name;
}

// What the outside holds: the player's file and the FIFO, as they were.
std::vector<std::string> outsidenow()
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(outside, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void makeentry(const std::string& kind, const std::string& name, const std::string& target, const std::string& content)
{
    const fs::path at = stages / name;
    std::error_code error;
    if (fs::exists(fs::symlink_status(at, error))) return;  // the first of a name stands
    if (kind == "file") {
        std::ofstream(at, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    } else if (kind == "link") {
        const fs::path to = target == "secret"                               ? secret
                            : target == "fifo"                               ? fifo
                            : target == "zero"                               ? fs::path("/dev/zero")
                            : target == "up"                                 ? fs::path("../../outside/secret.txt")
                            : target == "folder"                             ? fs::path(".")
                            : target == "nothing" || ownname(target).empty() ? fs::path("nothing-here")
                                                                             : fs::path(ownname(target));
        fs::create_symlink(to, at, error);
    } else if (kind == "fifo") {
        mkfifo(at.c_str(), 0600);
    } else if (kind == "big") {
        const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (ftruncate(fd, 3LL * 1024 * 1024 * 1024) != 0) {}
            close(fd);
        }
    } else if (kind == "folder") {
        fs::create_directory(at, error);
    }
}

// Lays the input out as the stages folder.
void makefolder(const std::string& input)
{
    std::error_code error;
    fs::remove_all(player, error);
    fs::create_directories(stages);
    std::istringstream in(input);
    std::string line, kind, name, target, content;
    bool open = false;
    auto finish = [&]() {
        if (open && !name.empty()) makeentry(kind, name, target, content);
        open = false;
    };
    int entries = 0;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            finish();
            if (++entries > 64) break;
            std::istringstream words(line.substr(4));
            kind = name = target = "";
            words >> kind >> name >> target;
            name = ownname(name);
            content.clear();
            open = true;
        } else if (open) {
            content += line + "\n";
        }
    }
    finish();
}

// A stage's pictures, as its start loads them: those that pass the check
// load, those it refuses the loader refuses with the same reason.
void loadpictures(const services::stagefile& file)
{
    std::vector<std::string> names = {file.background, file.stagecard, file.levelcard};
    for (const services::stageobject& o : file.objects)
        if (!o.picture.empty()) names.push_back(o.picture);
    for (const std::string& name : names) {
        const std::string path = evneb::stagepicture(name, stages.string());
        const std::string problem = services::pictureproblem(path);
        try {
            BITMAP* picture = services::loadpicture(path);
            if (!problem.empty()) fail("a picture the check refuses loads: " + path);
            if (picture->w > services::largestwidth || picture->h > services::largestheight)
                fail("a picture larger than the screen loads: " + path);
            services::freepicture(picture);
        } catch (const services::badpicture& bad) {
            if (bad.reason != problem) fail("the check and the loader disagree on " + path);
            if (bad.reason.empty() || bad.file.empty()) fail("a picture refused without its name or a reason");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!fs::is_regular_file(gamedata / "menu.bmp")) fail("no game data in " + gamedata.string());
    scratch = fs::temp_directory_path() / ("evneb-fuzz-folders-" + std::to_string(::getpid()));
    player = scratch / "evneb";
    stages = player / "stages";
    outside = scratch / "outside";
    secret = outside / "secret.txt";
    fifo = outside / "fifo";
    std::atexit(removefiles);
    fs::create_directories(outside);
    std::ofstream(secret, std::ios::binary) << secrettext;
    if (mkfifo(fifo.c_str(), 0600) != 0) fail("no FIFO can be made");
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) fail(problem);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    headless::reset();
    services::setdatafolder(gamedata.string());
    services::setplayerfolder(player.string());
    const std::vector<std::string> before = outsidenow();
    makefolder(std::string(reinterpret_cast<const char*>(data), size));

    const std::vector<evneb::practicestage> all = evneb::practicestages();
    const std::vector<evneb::ownstage> own = evneb::ownstages();
    // F5 lists the campaign's four and the game's example stages before the player's own.
    std::size_t first = 4;
    const std::string examples = (gamedata / "stages" / "extra").string() + "/";
    while (first < all.size() && all[first].path.rfind(examples, 0) == 0) ++first;
    if (all.size() - first != own.size()) fail("F5 and F6 list different stages");
    for (std::size_t i = first; i < all.size(); ++i) {
        const evneb::practicestage& p = all[i];
        if (p.key.empty() == p.problem.empty()) fail("a stage with neither a key nor a reason, or both");
        if (!p.problem.empty()) continue;
        services::stagefile file;
        try {
            file = services::loadstagefile(p.path);
        } catch (const services::badstagefile& bad) {
            if (bad.what.empty() || services::describe(bad).find(p.path) != 0) fail("a refusal without its name");
            continue;
        }
        evneb::knownpar(p.path);
        loadpictures(file);
        // A par kept for it, as proving it would keep one.
        services::stagepar par;
        par.hash = p.key;
        std::string problem;
        const std::string parpath = services::parpath(p.path);
        if (services::keepparfile(parpath, par, fs::path(p.path).filename().string(), problem)) {
            if (!fs::is_regular_file(fs::symlink_status(parpath))) fail("a par kept is not a file of its own");
            services::stagepar back;
            if (!services::loadparfile(parpath, back, problem) || back.hash != par.hash) fail("a par kept is lost");
        } else if (problem.empty()) {
            fail("a par not kept without a reason");
        }
    }
    if (services::livepictures() != 0) fail("a picture is still loaded");
    std::ifstream in(secret, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str() != secrettext) fail("the player's file outside the folder changed");
    struct stat there;
    if (lstat(fifo.c_str(), &there) != 0 || !S_ISFIFO(there.st_mode)) fail("the FIFO outside the folder changed");
    if (outsidenow() != before) fail("a file was made outside the player's folder");
    return 0;
}
