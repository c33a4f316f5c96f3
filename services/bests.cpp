#include "services/bests.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/scores.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace services {

namespace {

namespace fs = std::filesystem;

const char* const header = "evneb-bests 1";
constexpr std::uintmax_t largestfile = 256 * 1024;
// Far more frames than a stage can take before its player gives up.
constexpr int mostframes = 9999999;

bool text(const std::string& bytes)
{
    for (unsigned char c : bytes)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}

bool readframes(const std::string& word, int& into, bool zero)
{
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
    if (run.empty() || run.size() > 64 || run[0] == '.') return false;
    return std::all_of(run.begin(), run.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '_';
    });
}

// The bests, read with the lock held. `usable` is false when they must not
// be written: no folder, or a damaged file that could not be put aside.
bests readlocked(bool& usable)
{
    bests kept;
    usable = readplayerfile(
        bestspath(), largestfile,
        [&](const std::string& bytes, std::string& problem) {
            bests read;  // a damaged file leaves nothing half-read behind
            if (!readbests(bytes, read, problem)) return false;
            kept = read;
            return true;
        },
        "the bests", "they are kept as", "and new bests start", "no best is kept");
    return kept;
}

// Reads, changes and writes the bests under the lock; `change` says whether
// it changed anything. True when a change was kept.
bool update(const std::function<bool(bests&)>& change)
{
    playerlock lock("bests.lock");
    bool usable = false;
    bests kept = readlocked(usable);
    if (!usable || !change(kept)) return false;
    std::string problem;
    if (writewhole(bestspath(), writebests(kept), problem)) return true;
    warnunwritable("the bests " + bestspath() + " could not be written (" + problem + "); no best is kept");
    return false;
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
            if (!readframes(word, frames, zero)) return bad("'" + word + "' is not a number of frames");
        }
        std::string more;
        if (words >> more) return bad("'" + more + "' is more than four stages");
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
            if (words >> more) return bad("'" + more + "' is more than a stage's best");
            stagebest b;
            if (!goodkey(key)) return bad("'" + key + "' names no stage");
            if (into.find(key)) return bad("stage " + key + " has two bests");
            if (!readframes(frames, b.frames, false)) return bad("'" + frames + "' is not a number of frames");
            if (run != "-" && !goodrun(run)) return bad("'" + run + "' is not a run's file");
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
            return bad("'" + kind + "' is not stage, campaign or segments");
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
    if (!b.campaign.empty()) four("campaign", b.campaign);
    four("segments", b.segments);
    return out;
}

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
    std::string saved;
    const bool kept = update([&](bests& b) {
        stagebest* old = b.find(key, formerkeys);
        if (old && old->frames <= frames) return false;
        if (old) old->key = key;
        // A run's name keeps a stage file's key short.
        const std::string run = "best-" + key.substr(0, 16) + "-" + compactdate() + ".rec";
        std::string problem;
        if (!recording.empty() && writewhole(runsfolder() + "/" + run, recording, problem)) saved = run;
        if (old) {
            // The attempt it beats is no longer anyone's best.
            std::error_code error;
            if (!old->run.empty() && old->run != saved) fs::remove(runsfolder() + "/" + old->run, error);
            old->frames = frames;
            old->run = saved;
        } else {
            b.stages.push_back({key, frames, saved});
        }
        return true;
    });
    return kept;
}

void notesegment(int number, int frames)
{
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
    if (static_cast<int>(splits.size()) != campaignstages) return false;
    auto total = [](const std::vector<int>& f) {
        long long sum = 0;
        for (int x : f) sum += x;
        return sum;
    };
    return update([&](bests& b) {
        if (!b.campaign.empty() && total(b.campaign) <= total(splits)) return false;
        b.campaign = splits;
        return true;
    });
}

}  // namespace services
