// A runner's bests: a file the player owns, bests.txt in the player's data
// folder (services/playerfolder.h), plain text, one record a line:
//
//   evneb-bests 1
//   stage 1 47 best-1-20250301-140211.rec
//   stage 0f3e...9a61 53 -
//   campaign 47 49 76 201
//   segments 47 49 80 201
//
//   stage KEY FRAMES RUN  the fewest frames that won a stage in practice: KEY
//                         is a campaign stage's number (1 to 4) or a stage
//                         file's play hash (services::playhash, 64
//                         hexadecimal digits; files of earlier builds name
//                         the SHA-256 of the stage file's bytes, or its
//                         16-digit FNV-1a, still read); RUN the attempt's
//                         recording in runs/ ("-" for none)
//   campaign F1 F2 F3 F4  the personal-best campaign (the won campaign of the
//                         fewest frames): the frames each stage took, its
//                         deaths included
//   segments F1 F2 F3 F4  the fewest frames each stage has taken in any
//                         campaign (0: never completed in one)
//
// Practice writes only stage lines; campaigns only the other two. The file
// is read and written under a lock (bests.lock) through a temporary file
// renamed over it. A file that cannot be read is renamed aside
// (bests.txt.damaged-DATE) with one warning and a new one starts; it is never
// written over, nor is one of a later format (a newer game's).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace services {

constexpr int campaignstages = 4;
// More practice bests than any player keeps; a file with more is not ours.
constexpr int mostbests = 1000;

struct stagebest {
    std::string key;  // "1" to "4", or a stage file's play hash (or an earlier build's key for it)
    int frames = 0;
    std::string run;  // the recording's file name in runs/, "" for none
};

struct bests {
    std::vector<stagebest> stages;
    std::vector<int> campaign;              // the personal best's frames per stage; empty for none
    std::vector<int> segments{0, 0, 0, 0};  // 0: no campaign completed that stage yet
    // The best kept under `key`, or else under the first of `formerkeys`
    // (the keys earlier builds kept it under) that has one.
    const stagebest* find(const std::string& key, const std::vector<std::string>& formerkeys = {}) const;
    stagebest* find(const std::string& key, const std::vector<std::string>& formerkeys = {});
};

// ---- The text

// Reads the text of bests.txt. False, with the line and what is wrong in
// `problem` ("line 3: 'x' is not a number of frames"), when it is not one.
bool readbests(const std::string& bytes, bests& into, std::string& problem);
std::string writebests(const bests& b);

// ---- The player's folder

std::string bestspath();  // "" when there is no player's folder
// The bests as the file holds them (empty with no file or no folder); a
// damaged file is put aside with one warning.
bests loadbests();

// A practice attempt that won stage `key` in `frames` frames. When it beats
// the kept best (or there is none), its recording (`recording`, the text of
// a recording) is saved in runs/ under a name of its own, then bests.txt
// names it, and only then is the beaten best's recording removed. True when
// it became the best and was kept; a write that fails is said in one
// warning and leaves the best before, and its recording, as they were.
// A best kept under one of `formerkeys` (an earlier build's key for the
// stage) counts as the stage's, and is kept under `key` once beaten.
bool notepractice(const std::string& key, int frames, const std::string& recording,
                  const std::vector<std::string>& formerkeys = {});
// Removes the best-*.rec recordings of runs/ that bests.txt does not name
// (a new best's, when the program was stopped before bests.txt named it).
// Nothing goes when bests.txt cannot be read. The program does it as it starts.
void removeunnamedbests();

// A stage of a campaign was completed after `frames` frames (its deaths
// included): the best segment of stage `number` is kept.
void notesegment(int number, int frames);
// A campaign was won with these frames per stage: kept when it is the first
// or takes fewer frames in all than the personal best. True when kept.
bool notecampaign(const std::vector<int>& splits);

}  // namespace services
