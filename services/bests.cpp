#include "services/bests.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/playerfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace services {

namespace {

namespace fs = std::filesystem;

// Compared whole with the first line, so changing this text makes every file already written count
// as damaged.
const char* const header = "evneb-bests 1";
constexpr std::uintmax_t largestfile = 256 * 1024;
// Far more frames than a stage can take before its player gives up.
constexpr int mostframes = 9999999;

bool text(const std::string& bytes)
{
    // Taken as unsigned, because bytes from 0x80 up would be negative in a signed char and fail
    // the control character test.
    for (unsigned char c : bytes)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}

bool readframes(const std::string& word, int& into, bool zero)
{
    // Seven digits at most, checked before std::stoi, so the conversion can neither throw nor
    // overflow. Leading zeros pass: "0000047" reads as 47.
    if (word.empty() || word.size() > 7 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    into = std::stoi(word);
    return into <= mostframes && (zero || into > 0);
}

bool goodkey(const std::string& key)
{
    if (key.size() == 1) return key[0] >= '1' && key[0] <= '4';
    // Earlier builds keyed a stage file by a 16-digit hash; those bests still read.
    return contenthashword(key) || formerhashword(key);
}

bool goodrun(const std::string& run)
{
    // The name is later joined to the runs folder and that file deleted, so it may hold no slash
    // and not begin with a dot: "../x" is refused.
    if (run.empty() || run.size() > 64 || run[0] == '.') return false;
    return std::all_of(run.begin(), run.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '_';
    });
}

// The bests, read with the lock held. `usable` is false when they must not
// be written: no folder, or a damaged file that could not be put aside.
bests readlocked(bool& usable, bool leave = false)
{
    bests kept;
    playerfile f;
    f.path = bestspath();
    f.largest = largestfile;
    f.header = "evneb-bests";
    f.version = 1;
    f.parse = [&](const std::string& bytes, std::string& problem) {
        bests read;  // a damaged file leaves nothing half-read behind
        if (!readbests(bytes, read, problem)) return false;
        kept = read;
        return true;
    };
    f.what = "the bests";
    f.kept = "they are kept as";
    f.fresh = "and new bests start";
    f.lost = "no best is kept";
    usable = readplayerfile(f, leave);
    return kept;
}

// Writes the bests; false (said in one warning) when they could not be.
bool writelocked(const bests& kept)
{
    std::string problem;
    if (writewhole(bestspath(), writebests(kept), problem)) return true;
    warnunwritable("the bests " + bestspath() + " could not be written (" + problem + "); no best is kept");
    return false;
}

// Reads, changes and writes the bests under the lock; `change` says whether
// it changed anything. True when a change was kept.
bool update(const std::function<bool(bests&)>& change)
{
    playerlock lock("bests.lock");
    bool usable = false;
    bests kept = readlocked(usable);
    if (!usable || !change(kept)) return false;
    return writelocked(kept);
}

// A name in runs/ for a new best of stage `key` that nothing has yet.
std::string newbestrun(const std::string& key)
{
    const std::string stem = "best-" + key.substr(0, 16) + "-" + compactdate();
    for (int count = 1;; ++count) {
        std::string name = stem + (count > 1 ? "-" + std::to_string(count) : "") + ".rec";
        if (!namedthere(runsfolder(), name)) return name;
    }
}

}  // namespace

const stagebest* bests::find(const std::string& key, const std::vector<std::string>& formerkeys) const
{
    std::vector<std::string> keys = {key};
    keys.insert(keys.end(), formerkeys.begin(), formerkeys.end());
    for (const std::string& k : keys)
        for (const stagebest& b : stages)
            if (!k.empty() && b.key == k) return &b;
    return nullptr;
}

stagebest* bests::find(const std::string& key, const std::vector<std::string>& formerkeys)
{
    return const_cast<stagebest*>(static_cast<const bests*>(this)->find(key, formerkeys));
}

bool readbests(const std::string& bytes, bests& into, std::string& problem)
{
    into = bests{};
    if (!text(bytes)) {
        problem = "it is not text";
        return false;
    }
    std::istringstream in(bytes);
    std::string line;
    int number = 0;
    bool campaign = false, segments = false;
    auto bad = [&](const std::string& what) {
        problem = "line " + std::to_string(number) + ": " + what;
        into = bests{};
        return false;
    };
    // The four numbers of a campaign or segments line.
    auto four = [&](std::istringstream& words, std::vector<int>& out, bool zero) {
        out.assign(campaignstages, 0);
        for (int& frames : out) {
            std::string word;
            if (!(words >> word)) return bad("it names fewer than four stages");
            if (!readframes(word, frames, zero)) return bad("'" + shown(word) + "' is not a number of frames");
        }
        std::string more;
        if (words >> more) return bad("'" + shown(more) + "' is more than four stages");
        return true;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line != header) return bad("it does not start with '" + std::string(header) + "'");
            continue;
        }
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        if (kind == "stage") {
            std::string key, frames, run, more;
            if (!(words >> key >> frames >> run)) return bad("a stage's best is cut short");
            if (words >> more) return bad("'" + shown(more) + "' is more than a stage's best");
            stagebest b;
            if (!goodkey(key)) return bad("'" + shown(key) + "' names no stage");
            if (into.find(key)) return bad("stage " + key + " has two bests");
            if (!readframes(frames, b.frames, false)) return bad("'" + shown(frames) + "' is not a number of frames");
            if (run != "-" && !goodrun(run)) return bad("'" + shown(run) + "' is not a run's file");
            if (static_cast<int>(into.stages.size()) == mostbests) return bad("more than 1000 stages");
            b.key = key;
            b.run = run == "-" ? "" : run;
            into.stages.push_back(b);
        } else if (kind == "campaign") {
            if (campaign) return bad("a second campaign");
            campaign = true;
            if (!four(words, into.campaign, false)) return false;
        } else if (kind == "segments") {
            if (segments) return bad("a second line of segments");
            segments = true;
            if (!four(words, into.segments, true)) return false;
        } else {
            return bad("'" + shown(kind) + "' is not stage, campaign or segments");
        }
    }
    if (number == 0) {
        problem = "it is empty";
        return false;
    }
    return true;
}

std::string writebests(const bests& b)
{
    std::string out = std::string(header) + "\n";
    for (const stagebest& s : b.stages)
        out += "stage " + s.key + " " + std::to_string(s.frames) + " " + (s.run.empty() ? "-" : s.run) + "\n";
    auto four = [&out](const char* kind, const std::vector<int>& frames) {
        out += kind;
        for (int f : frames) out += " " + std::to_string(f);
        out += "\n";
    };
    // No campaign means no line, since the reader refuses a campaign with zeros or fewer than four
    // numbers. Segments can be written at once: they start as four zeros, and the reader allows
    // zero there.
    if (!b.campaign.empty()) four("campaign", b.campaign);
    four("segments", b.segments);
    return out;
}

// Without the test, a missing folder would give "/bests.txt", a path at the root.
std::string bestspath() { return playerfolder().empty() ? "" : playerfolder() + "/bests.txt"; }

bests loadbests()
{
    // No bests yet: nothing to read, and nothing made in the player's folder (no lock file either).
    std::error_code error;
    if (bestspath().empty() || !fs::exists(fs::symlink_status(bestspath(), error))) return {};
    playerlock lock("bests.lock");
    bool usable = false;
    return readlocked(usable);
}

bool notepractice(const std::string& key, int frames, const std::string& recording,
                  const std::vector<std::string>& formerkeys)
{
    playerlock lock("bests.lock");
    bool usable = false;
    bests kept = readlocked(usable);
    if (!usable) return false;
    stagebest* old = kept.find(key, formerkeys);
    if (old && old->frames <= frames) return false;
    // A best under an earlier build's key is the stage's, kept under its key from now on.
    if (old) old->key = key;
    const std::string beaten = old ? old->run : "";
    // The new run first, then the bests naming it, and only then the beaten
    // run goes: stopped at any step, the bests name a run that is there.
    std::string run, problem;
    if (!recording.empty()) {
        run = newbestrun(key);
        if (!writewhole(runsfolder() + "/" + run, recording, problem)) {
            warnunwritable("the best attempt " + runsfolder() + "/" + run + " could not be written (" + problem +
                           "); the best kept is the one before");
            return false;
        }
    }
    if (old) {
        old->frames = frames;
        old->run = run;
    } else {
        kept.stages.push_back({key, frames, run});
    }
    if (!writelocked(kept)) {
        if (!run.empty()) removefile(runsfolder() + "/" + run, problem);
        return false;
    }
    // The attempt it beats is no longer anyone's best; one that stays is only litter.
    if (!beaten.empty() && nameproblem(beaten).empty()) removefile(runsfolder() + "/" + beaten, problem);
    return true;
}

void removeunnamedbests()
{
    if (playerfolder().empty()) return;
    playerlock lock("bests.lock");
    bool usable = false;
    const bests kept = readlocked(usable, true);
    if (!usable) return;  // what the bests name is not known: nothing goes
    std::error_code error;
    std::vector<std::string> unnamed;
    for (fs::directory_iterator it(runsfolder(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool named =
            std::any_of(kept.stages.begin(), kept.stages.end(), [&](const stagebest& b) { return b.run == name; });
        if (name.rfind("best-", 0) == 0 && it->path().extension() == ".rec" && !named) unnamed.push_back(name);
    }
    std::string problem;
    for (const std::string& name : unnamed) removefile(runsfolder() + "/" + name, problem);
}

void notesegment(int number, int frames)
{
    // Zero frames stands for a stage not yet completed, so it cannot be noted as a best, and
    // `number` counts from 1.
    if (number < 1 || number > campaignstages || frames <= 0) return;
    update([&](bests& b) {
        int& best = b.segments[static_cast<std::size_t>(number - 1)];
        if (best != 0 && best <= frames) return false;
        best = frames;
        return true;
    });
}

bool notecampaign(const std::vector<int>& splits)
{
    // A list of another length would be written as a campaign line that readbests() refuses,
    // taking the whole file with it.
    if (static_cast<int>(splits.size()) != campaignstages) return false;
    auto total = [](const std::vector<int>& f) {
        long long sum = 0;
        for (int x : f) sum += x;
        return sum;
    };
    return update([&](bests& b) {
        // Only the sums count: with 47 49 76 201 kept (373), 50 49 70 200 (369) replaces it
        // although its first stage was slower. An equal sum keeps the old one.
        if (!b.campaign.empty() && total(b.campaign) <= total(splits)) return false;
        b.campaign = splits;
        return true;
    });
}

}  // namespace services
