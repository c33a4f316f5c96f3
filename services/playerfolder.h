// The player's data folder, $XDG_DATA_HOME/evneb/ (~/.local/share/evneb/
// when the variable is unset), and how the game keeps the files in it: the
// high-score table and its runs (services/scores.h), the bests
// (services/bests.h), the player's own stages in stages/, and what Online
// keeps (services/online.h).
//
// Each file is read with its lock held (a lock file of the folder, flock), so
// two copies of the game never lose each other's writes, and written through
// a temporary file renamed over it (services::writewhole). A file that cannot
// be read is renamed aside (NAME.damaged-DATE) with one warning, and a new one
// starts; one of a later format is a newer game's, left as it is; a folder
// that cannot be written gives one warning, and the game goes on without
// keeping what it would have written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace services {

// The player's data folder, "" for none (then nothing is kept or read).
std::string playerfolder();
// Uses another folder; "" for none at all (tests and tools never touch the
// player's own).
void setplayerfolder(const std::string& folder);
// The folder's runs/ (every campaign played, and the bests' attempts) and
// stages/ (the player's own stage files); "" when there is no folder.
std::string runsfolder();
std::string stagesfolder();

// Holds a lock file of the player's folder (flock) while it lives; with no
// folder to lock in, it holds nothing.
class playerlock {
public:
    explicit playerlock(const char* name);
    ~playerlock();
    playerlock(const playerlock&) = delete;
    playerlock& operator=(const playerlock&) = delete;

private:
    int fd = -1;
};

// The date and time for file names: "20250301-140509".
std::string compactdate();
// One warning, at most once in a program's run, that the player's folder
// cannot be written; the game goes on.
void warnunwritable(const std::string& what);

// One of the player's files, as readplayerfile() reads it: `parse` takes its
// bytes and says why they are bad; `header` and `version` are the first
// line's words in the format this game reads ("evneb-scores", 1).
struct playerfile {
    std::string path;
    std::uintmax_t largest = 0;
    std::string header;
    int version = 1;
    std::function<bool(const std::string& bytes, std::string& problem)> parse;
    // The warnings' words: "WHAT PATH could not be read (WHY); KEPT PATH.damaged-DATE, FRESH", or "...; LOST".
    std::string what, kept, fresh, lost;
};
// Reads one of the player's files with its lock held. A missing file reads
// as empty; a damaged one is put aside as PATH.damaged-DATE with one warning
// (with `leave`, as a command that only prints reads it, left as it is with
// one warning). A file of a later format ("evneb-scores 2") is a newer
// game's: left as it is, said once in a program's run. False when the file
// must not be written: no folder, a newer game's file, a damaged file left
// as it is or that could not be put aside (then LOST ends the warning).
bool readplayerfile(const playerfile& f, bool leave = false);

// Removes what a crash or a kill left in the player's folder, runs/ and
// stages/: the writer's temporaries, and runs that hold nothing, of programs
// no longer running. The program does it as it starts.
void tidyplayerfolder();

}  // namespace services
