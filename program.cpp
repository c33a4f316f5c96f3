#include "program.h"

#include "options.h"
#include "platform/platform.h"
#include "services/bests.h"
#include "services/controls.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/online.h"
#include "services/picturefiles.h"
#include "services/playerfolder.h"
#include "services/scores.h"
#include "services/settings.h"
#include "services/soundfiles.h"
#include "services/stagefiles.h"
#include "services/verification.h"
#include "shell/campaign.h"
#include "shell/editor.h"
#include "shell/gamepictures.h"
#include "shell/highscores.h"
#include "shell/menu.h"
#include "shell/online.h"
#include "shell/practice.h"
#include "stages/routepars.h"
#include "stages/snapshot.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace evneb {

namespace {

// A picture or sound that cannot be used: its folder, its name and why.
struct badfile {
    std::string folder, name, reason;
};

// One message for every bad picture or sound, so a player can mend them all
// at once: the game's own by name in the data folder; when a stage file's own
// are among them, every file by its whole path.
void reportfiles(const std::vector<badfile>& bad)
{
    const std::string data = services::datafolder();
    const bool ours = std::all_of(bad.begin(), bad.end(), [&](const badfile& b) { return b.folder == data; });
    if (ours)
        std::fprintf(stderr, "EV & NEB: these files in %s are missing or unreadable:\n", data.c_str());
    else
        std::fprintf(stderr, "EV & NEB: these files are missing or unreadable:\n");
    for (const badfile& b : bad)
        std::fprintf(stderr, "  %s: %s\n", (ours ? b.name : b.folder + "/" + b.name).c_str(), b.reason.c_str());
}

// Why the recording being verified is refused, as first said.
std::optional<services::badrecording> refusal;

void reportrecording(const services::badrecording& bad)
{
    if (!refusal) refusal = bad;
    std::string where = bad.line ? ", line " + std::to_string(bad.line) : "";
    std::fprintf(stderr, "EV & NEB: recording %s%s: %s\n", bad.file.c_str(), where.c_str(), bad.what.c_str());
}

void reportstagefile(const services::badstagefile& bad)
{
    std::string where = bad.line ? ", line " + std::to_string(bad.line) : "";
    std::string word = bad.word.empty() ? "" : ", at '" + services::shown(bad.word) + "'";
    if (!refusal)
        refusal = services::badrecording{bad.file, 0, "its stage file " + bad.file + where + word + ": " + bad.what};
    std::fprintf(stderr, "EV & NEB: stage file %s\n", services::describe(bad).c_str());
}

// The stage file a game of one stage plays ("" for the campaign), as a whole
// path, and the line its intro shows its par on ("" when it is not known).
struct onestage {
    std::string path, hash, parline;
    std::string bytes;     // the stage file's bytes, read once as the program starts ("" when not read yet)
    std::string practice;  // --practice: the stage practised, "" for none
    std::string edit;      // --edit: the stage file edited, "" for none
};

// --trace: every frame's state of the recording verified, one JSON line
// each, written as it plays into FILE.part and put in place as FILE at the end.
class trace {
public:
    explicit trace(const options& chosen) : path(chosen.trace), force(chosen.force) {}
    ~trace() { close(); }
    trace(const trace&) = delete;
    trace& operator=(const trace&) = delete;

    bool open(std::string& problem)
    {
        if (path.empty()) return true;
        std::error_code error;
        if (!force && std::filesystem::exists(path, error)) {
            problem = path + " exists already; give --force to overwrite it";
            return false;
        }
        out.open(path + ".part", std::ios::binary | std::ios::trunc);
        if (!out) {
            problem = "cannot write " + path + ".part";
            return false;
        }
        setstagewatcher([this](const stage& s, const stagewatch& w) { out << tojson(snapshotof(s, w)) << '\n'; });
        return true;
    }
    void close()
    {
        if (!out.is_open()) return;
        setstagewatcher({});
        out.close();
        if (!out || std::rename((path + ".part").c_str(), path.c_str()) != 0)
            platform::warn("the trace could not be put in place as " + path);
    }

private:
    std::string path;
    bool force;
    std::ofstream out;
};

// The stage files a recording verified played, with their hashes.
std::vector<services::stageplayed> stagesplayed(const services::playedrecording& played, const std::string& onefile)
{
    std::vector<services::stageplayed> stages;
    auto add = [&stages](int number, const std::string& path) {
        for (const services::stageplayed& s : stages)
            if (s.stage == number) return;
        stages.push_back({number, std::filesystem::path(path).filename().string(), services::hashstagefile(path).hash});
    };
    if (!onefile.empty())
        add(played.attempts.empty() ? played.onestage : played.attempts.front().stage, onefile);
    else
        for (const services::attemptplayed& a : played.attempts) add(a.stage, campaignstagefile(a.stage));
    return stages;
}

// What --verify found, as a person reads it or, with --json, as a program does.
void tellverdict(const options& chosen, const std::string& onefile, int& status)
{
    const services::playedrecording& played = services::playedback();
    if (status != 0 && !refusal)
        refusal = services::badrecording{chosen.verify, 0, "it could not be played: the game's files are not whole"};
    if (refusal && status == 0) status = 1;
    if (chosen.json)
        std::fputs(services::verdictjson(played, stagesplayed(played, onefile), refusal ? &*refusal : nullptr).c_str(),
                   stdout);
    else
        std::fputs(services::verifiedlines(played).c_str(), stdout);
}

// Proves the stage file before the game starts (--par) and keeps its par
// beside it; says on stderr what was found, as the proof takes a while.
// False when the file could not be read again.
bool provestage(const std::string& path, const std::string& bytes)
{
    const routelimits limits;
    std::fprintf(stderr, "EV & NEB: finding the par of %s (up to %.0f s)\n", path.c_str(), limits.seconds);
    std::string problem;
    try {
        const routeanswer answer = findpar(path, bytes, limits, problem);
        std::fprintf(stderr, "EV & NEB: %s %s\n", path.c_str(), verdictline(answer).c_str());
    } catch (const services::badstagefile& bad) {
        reportstagefile(bad);
        return false;
    }
    if (!problem.empty()) platform::warn("its par is not kept: " + problem);
    return true;
}

// The folders a recording's stage file is looked for in, in order: beside
// the recording, the player's own stages, and the game's own stages.
std::vector<std::string> stagefolders(const std::string& recording)
{
    std::vector<std::string> folders{std::filesystem::path(recording).parent_path().string()};
    if (folders[0].empty()) folders[0] = ".";
    if (!services::stagesfolder().empty()) folders.push_back(services::stagesfolder());
    folders.push_back(services::datafolder() + "/stages");
    folders.push_back(services::datafolder() + "/stages/extra");
    return folders;
}

// Whether the bytes read have the hash; `there` says whether a file was there to read.
bool withhash(bool read, const std::string& bytes, const std::string& hash, bool& there)
{
    there = read;
    return there && services::hashof(hash, bytes);
}

// Whether the file at `path`, named on the command line, is a stage file of
// at most the stage files' size whose bytes have the hash; its bytes in `bytes`.
bool stagewithhash(const std::string& path, const std::string& hash, bool& there, std::string& bytes)
{
    std::string problem;
    return withhash(services::readbytes(path, services::largeststagefile, bytes, problem), bytes, hash, there);
}

// The same for the file the recording names, in one of the folders where
// stages are kept: by its own name, never through a link (a stranger's
// folder may hold anything under that name). A file found there but
// refused is said in `refused`, the first one only.
bool namedwithhash(const std::string& folder, const std::string& name, const std::string& hash, bool& there,
                   std::string& refused, std::string& bytes)
{
    std::string problem;
    const bool read = services::readnamed(folder, name, services::largeststagefile, bytes, problem);
    if (!read && problem != "missing" && refused.empty()) refused = folder + "/" + name + " is " + problem;
    return withhash(read, bytes, hash, there);
}

// The stage file a recording plays: the file `given` by --stage, or one of
// the name the recording gives, in the folders where the game keeps stages,
// whose bytes are those the recording was made on, given in `bytes`.
// Throws badrecording.
std::string findrecordedstage(const std::string& recording, const std::string& name, const std::string& hash,
                              const std::string& given, std::string& bytes)
{
    bool there = false;
    if (!given.empty()) {
        if (stagewithhash(given, hash, there, bytes)) return given;
        throw services::badrecording{recording, 2,
                                     "it plays the stage file " + services::shown(name) + ", and " + given +
                                         (there ? " is another stage (its bytes differ)" : " cannot be read")};
    }
    bool changed = false;
    std::string looked, refused;
    for (const std::string& folder : stagefolders(recording)) {
        if (name.empty() || name == "." || name == "..") break;
        std::string path = folder + "/" + name;
        if (namedwithhash(folder, name, hash, there, refused, bytes)) return path;
        changed = changed || there;
        looked += (looked.empty() ? "" : ", ") + folder;
    }
    throw services::badrecording{
        recording, 2,
        "it plays the stage file " + services::shown(name) +
            (changed ? ", which has changed since the recording was made" : ", which is not there") +
            " (looked for in " + looked + (refused.empty() ? "" : "; " + refused) + "; --stage FILE names it)"};
}

// Where the keys come from: the player (recorded with --record) or a
// recording. Returns the status to end with at once, or -1 to go on; a
// recording of one stage gives that stage's file.
int startjournal(const options& chosen, onestage& stage)
{
    std::string problem;
    if (!chosen.record.empty() &&
        !services::startrecording(chosen.record, chosen.force, problem, {speedofdelay(delay), quickretry})) {
        std::fprintf(stderr, "evneb: %s\n", problem.c_str());
        return 2;
    }
    if (!chosen.record.empty() && !stage.path.empty()) services::recordstage(stage.path, stage.hash);
    std::string recording = chosen.demo ? services::datafolder() + "/demo.rec" : chosen.replay + chosen.verify;
    if (recording.empty()) return -1;
    const std::string given = stage.path;
    stage.path.clear();
    stage.bytes.clear();
    try {
        // Played at the speed and with the comfort options it was recorded with.
        const services::gamestart start = services::startreplay(
            recording, chosen.verify.empty() ? services::playback::window : services::playback::verify);
        delay = delayforspeed(start.speed);
        quickretry = start.quickretry;
        // A recording of a stage file plays only that file as it was; one of
        // a campaign stage from its intro plays the campaign's own file.
        const std::string name = services::recordedstage(stage.hash);
        if (!name.empty())
            stage.path = findrecordedstage(recording, name, stage.hash, given, stage.bytes);
        else if (!given.empty())
            throw services::badrecording{recording, 0,
                                         "it names no stage file; --stage " + given + " has no stage to give it"};
        else if (services::recordedonestage() != 0)
            stage.path = campaignstagefile(services::recordedonestage());
    } catch (const services::badrecording& bad) {
        services::resetjournal();
        refusal = bad;
        reportrecording(bad);
        return 1;
    }
    return -1;
}

// Every picture file the game may draw: its own, and those its stage files name.
std::vector<std::string> picturesinuse(const std::vector<services::stagefile>& stages,
                                       const std::vector<std::string>& folders)
{
    std::set<std::string> seen;
    std::vector<std::string> all;
    auto add = [&](const std::string& path) {
        if (seen.insert(path).second) all.push_back(path);
    };
    for (const char* picture : gamepictures) add(picture);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const services::stagefile& s = stages[i];
        for (const std::string& name : {s.background, s.stagecard, s.levelcard})
            if (!name.empty()) add(stagepicture(name, folders[i]));
        for (const services::stageobject& o : s.objects)
            if (!o.picture.empty()) add(stagepicture(o.picture, folders[i]));
    }
    return all;
}

// --share FILE and --submit RUN: one request to the board the settings
// name, waited for; the board's answer on stdout, what it means on stderr.
// Status 0 when the board took it, 1 otherwise.
int sendtoboard(const options& chosen)
{
    std::string problem;
    if (!services::boardallowed(problem)) {
        std::fprintf(stderr, "EV & NEB: %s: name one as [online] board = URL in %s\n", problem.c_str(),
                     services::settingspath().c_str());
        return 1;
    }
    platform::request request;
    if (!chosen.share.empty()) {
        if (!sharestage(chosen.share, request, problem)) {
            std::fprintf(stderr, "EV & NEB: %s is not shared: %s\n", chosen.share.c_str(), problem.c_str());
            return 1;
        }
    } else {
        std::string text;
        services::playerkey key;
        if (!services::readbytes(chosen.submit, services::largestsharedrun, text, problem)) {
            std::fprintf(stderr, "EV & NEB: %s cannot be sent: %s\n", chosen.submit.c_str(), problem.c_str());
            return 1;
        }
        try {
            services::readrecording(text, chosen.submit);
        } catch (const services::badrecording& bad) {
            std::fprintf(stderr, "EV & NEB: %s is not sent: %s\n", chosen.submit.c_str(),
                         static_cast<const std::runtime_error&>(bad).what());
            return 1;
        }
        if (!services::loadplayerkey(key, problem)) {
            std::fprintf(stderr, "EV & NEB: %s is not sent: %s\n", chosen.submit.c_str(), problem.c_str());
            return 1;
        }
        request = services::submitrequest(key, playername(), text);
    }
    const platform::answer answer = platform::await(platform::send(request));
    if (answer.reached) {
        std::fputs(answer.body.c_str(), stdout);
        if (!answer.body.empty() && answer.body.back() != '\n') std::fputc('\n', stdout);
    }
    std::fprintf(stderr, "EV & NEB: %s (%s)\n", boardsaid(answer).c_str(), services::boardaddress().c_str());
    return answer.reached && (answer.status == 200 || answer.status == 202) ? 0 : 1;
}

// The game itself, from the library's start to its end.
int rungame(const options& chosen, const platform::windowchoice& window, const onestage& stage)
{
    const bool verifying = !chosen.verify.empty();
    std::string problem;
    if (!platform::startlibrary(problem)) {
        std::fprintf(stderr, "EV & NEB: %s\n", problem.c_str());
        return 1;
    }
    // Every stage file, picture and sound is checked before a window opens: a
    // broken install says so at once instead of failing in the middle of a stage.
    std::vector<services::stagefile> stages;
    std::vector<std::string> folders;
    try {
        for (int n = 1; n <= 4; ++n) {
            stages.push_back(services::loadstagefile(campaignstagefile(n)));
            folders.emplace_back();
        }
        if (!stage.path.empty()) {
            std::string bytes = stage.bytes;
            stages.push_back(bytes.empty() ? services::loadstagefile(stage.path, bytes)
                                           : services::readstagefile(bytes, stage.path));
            folders.push_back(std::filesystem::path(stage.path).parent_path().string());
            // Its pictures are the file's own: a fault names the line that names them.
            checkpictures(stages.back(), bytes, stage.path, folders.back());
            // What it holds by mistake is said, and it plays as it is.
            if (!verifying)
                for (const std::string& warning : services::stagewarnings(stages.back()))
                    platform::warn("stage file " + stage.path + ": " + warning);
        }
    } catch (const services::badstagefile& bad) {
        reportstagefile(bad);
        platform::stop();
        return 1;
    }
    // A verify shows and plays nothing: its pictures and sounds are neither
    // checked nor read (services::setpicturesunread), the same states and
    // verdicts at a fraction of the start-up.
    std::vector<badfile> bad;
    if (!verifying) {
        for (const std::string& picture : picturesinuse(stages, folders)) {
            std::string why = services::pictureproblem(picture);
            const bool ours = picture.compare(0, 5, "data/") == 0;
            const std::filesystem::path whole(picture);
            if (!why.empty())
                bad.push_back({ours ? services::datafolder() : whole.parent_path().string(),
                               ours ? picture.substr(5) : whole.filename().string(), why});
        }
        for (const char* sound : services::gamesounds) {
            std::string why = services::soundproblem(sound);
            if (!why.empty()) bad.push_back({services::datafolder(), std::string(sound).substr(5), why});
        }
    }
    if (!bad.empty()) {
        reportfiles(bad);
        platform::stop();
        return 1;
    }
    if (!platform::openwindow(window, problem)) {
        std::fprintf(stderr, "EV & NEB: %s\n", problem.c_str());
        platform::stop();
        return 1;
    }
    // The window says when it shows a recording rather than the player's game.
    if (chosen.demo) platform::settitle(std::string(platform::gametitle) + " - demo");
    if (!chosen.replay.empty()) platform::settitle(replaytitle(chosen.replay));
    int status = 0;
    try {
        if (!verifying) {
            platform::setmuted(chosen.mute || services::settingbool("sound", "mute", false));
            platform::settimershown(services::settingbool("practice", "timer", false));
            platform::setvolumes(services::settingint("sound", "effects", platform::defaultvolume, 0, 10),
                                 services::settingint("sound", "music", platform::defaultvolume, 0, 10));
            // No sound device is no fault: the game says so once and plays silently.
            if (!services::startsound(problem)) platform::warn("no sound (" + problem + "); playing silently");
            services::notechoices();
        }
        if (!stage.edit.empty()) {
            // The editor reads its file itself, and says on the screen when it cannot.
            if (!editstage(stage.edit)) status = 1;
        } else if (!stage.practice.empty()) {
            practicestage which;
            practicechoice(stage.path.empty() ? stage.practice : stage.path, which, problem);
            practise(which);
            menuloop();
        } else if (stage.path.empty()) {
            mainmenu();
        } else {
            try {
                playstage(stages.back(), folders.back(), stage.parline);
            } catch (const services::replayended&) {
                // A replay in the window is over: the player plays on from the menu.
                platform::settitle(platform::gametitle);
            }
            menuloop();
        }
    } catch (const platform::closed& end) {
        status = end.status;
    } catch (const services::badpicture& picture) {
        reportfiles({{picture.folder, picture.file, picture.reason}});
        status = 1;
    } catch (const services::badsound& sound) {
        reportfiles({{services::datafolder(), sound.file, sound.reason}});
        status = 1;
    } catch (const services::recordingranout&) {
        status = 0;  // a recording played through to where it has said all it had to
    } catch (const services::badrecording& recording) {
        reportrecording(recording);
        status = 1;
    } catch (const services::badstagefile& file) {
        reportstagefile(file);
        status = 1;
    }
    services::keepchoices();
    services::freeallpictures();
    platform::stop();
    return status;
}

}  // namespace

int runprogram(const std::vector<std::string>& args)
{
    refusal.reset();
    options chosen;
    std::string problem;
    if (!parseoptions(args, chosen, problem)) {
        std::fprintf(stderr, "evneb: %s\n%s", problem.c_str(), usage().c_str());
        return 2;
    }
    if (chosen.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (chosen.version) {
        std::puts(versionline().c_str());
        return 0;
    }
    if (chosen.scores) {
        // Without the library: it needs no display. It only prints: a table
        // it cannot read is named, and left as it is.
        std::string table;
        if (!services::describescores(table)) return 1;
        std::fputs(table.c_str(), stdout);
        return 0;
    }
    platform::windowchoice window;
    // Pictures are read again however this run ends (the tests run the program again and again).
    struct picturesback {
        ~picturesback() { services::setpicturesunread(false); }
    } back;
    services::setpicturesunread(!chosen.verify.empty());
    if (!chosen.verify.empty()) {
        // Nothing of the player's: no window, no settings, no sound.
        platform::runwithoutwindow();
    } else {
        // The command line wins over the settings file, for this run only.
        services::loadsettings();
        services::loadcontrols();
        // Without the library: it needs no display.
        if (chosen.keys) {
            std::fputs(services::describecontrols().c_str(), stdout);
            return 0;
        }
        // What a crash or a kill left behind goes before anything is written.
        services::tidyplayerfolder();
        services::removeunnamedbests();
        if (!services::settingspath().empty())
            services::removeleftovers(std::filesystem::path(services::settingspath()).parent_path().string());
        if (!chosen.share.empty() || !chosen.submit.empty()) return sendtoboard(chosen);
        window.scale = chosen.scale ? chosen.scale : services::settingint("window", "scale", 0, 1, 8);
        window.fullscreen =
            chosen.fullscreen >= 0 ? chosen.fullscreen == 1 : services::settingbool("window", "fullscreen", false);
        // The comfort options; a recording played back brings its own.
        delay = delayforspeed(chosen.speed ? chosen.speed : services::settingint("game", "speed", 4, 1, 9));
        quickretry = chosen.quickretry || services::settingbool("game", "quickretry", false);
    }
    onestage stage;
    stage.edit = chosen.edit;
    if (!chosen.practice.empty()) {
        practicestage which;
        std::string problem;
        if (!practicechoice(chosen.practice, which, problem)) {
            std::fprintf(stderr, "EV & NEB: %s\n", problem.c_str());
            return 2;
        }
        stage.practice = chosen.practice;
        // A stage file's pictures are checked before the window opens, as --stage's are.
        std::error_code error;
        if (which.number == 0) stage.path = std::filesystem::absolute(which.path, error).lexically_normal().string();
    }
    const bool playedback = !chosen.replay.empty() || !chosen.verify.empty();
    if (!chosen.stage.empty()) {
        std::error_code error;
        stage.path = std::filesystem::absolute(chosen.stage, error).lexically_normal().string();
        // With a recording, the file is only where its stage is; the recording says whether it is.
        if (!playedback) {
            try {
                services::loadstagefile(stage.path, stage.bytes);
            } catch (const services::badstagefile& bad) {
                reportstagefile(bad);
                return 1;
            }
            stage.hash = services::contenthash(stage.bytes);
            if (chosen.par && !provestage(stage.path, stage.bytes)) return 1;
        }
    }
    trace traced(chosen);
    if (!traced.open(problem)) {
        std::fprintf(stderr, "evneb: %s\n", problem.c_str());
        return 2;
    }
    int status = startjournal(chosen, stage);
    if (status < 0) {
        if (!stage.path.empty() && stage.practice.empty())
            stage.parline = stage.bytes.empty() ? introparline(stage.path) : introparline(stage.path, stage.bytes);
        status = rungame(chosen, window, stage);
        try {
            services::finishjournal();
        } catch (const services::badrecording& bad) {
            if (status == 0) reportrecording(bad);
            status = status == 0 ? 1 : status;
        }
    }
    traced.close();
    if (!chosen.verify.empty()) tellverdict(chosen, stage.path, status);
    return status;
}

}  // namespace evneb
