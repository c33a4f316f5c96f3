/*
 * Works out where the player's files are kept, locks them, and decides whether each may be
 * written. A caller is meant to hold a playerlock, call readplayerfile(), and write only when that
 * returns true; neither checks that the other was used. The folder is worked out afresh at each
 * call, from the override or the environment, and an empty one means there is nothing to lock,
 * read or tidy. One shared state remembers the override and which once-only warnings were given.
 */
#include "services/playerfolder.h"

#include "platform/platform.h"
#include "services/datafiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

namespace {

namespace fs = std::filesystem;

struct folderstate {
    // Kept apart from the folder because an empty folder is a valid override: it means none at
    // all, not a return to the environment.
    bool overridden = false;
    std::string folder;
    bool warned = false;          // that the folder cannot be written
    bool warnedlink = false;      // that a lock is a link
    std::set<std::string> newer;  // the files a newer game wrote, said once each
};
folderstate state;

bool digitsonly(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---------------------------------------------------------------- the folder

std::string playerfolder()
{
    if (state.overridden) return state.folder;
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative path in the variable is passed over, as the XDG rules ask, and HOME is tried
    // instead.
    if (data && data[0] == '/') return std::string(data) + "/evneb";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share/evneb";
    return "";
}

void setplayerfolder(const std::string& folder)
{
    state.overridden = true;
    state.folder = folder;
    state.warned = false;
    state.warnedlink = false;
    state.newer.clear();
}

std::string runsfolder() { return playerfolder().empty() ? "" : playerfolder() + "/runs"; }
std::string stagesfolder() { return playerfolder().empty() ? "" : playerfolder() + "/stages"; }

void tidyplayerfolder()
{
    const std::string folder = playerfolder();
    if (folder.empty()) return;
    for (const std::string& own : {folder, runsfolder(), stagesfolder()}) removeleftovers(own);
    // A run that holds nothing was cut off at its first line (a crash, a full
    // disk): one of a program still running is being written now.
    std::error_code error;
    // A missing runs folder sets the error, and the loop never starts. increment() sets the error
    // anew, so trouble with one entry does not end the walk.
    for (fs::directory_iterator it(runsfolder(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Takes off ".rec" and splits at the dashes: "20250301-140509-4242.rec" gives the process
        // number 4242. The min() keeps a name shorter than four characters from wrapping the
        // length round, and the limit of nine digits keeps std::stol from overflowing.
        std::istringstream parts(name.substr(0, name.size() - std::min<std::size_t>(name.size(), 4)));
        std::string date, time, pid;
        const bool ours = it->path().extension() == ".rec" && std::getline(parts, date, '-') &&
                          std::getline(parts, time, '-') && std::getline(parts, pid, '-') && digitsonly(date) &&
                          digitsonly(time) && digitsonly(pid) && pid.size() <= 9;
        std::string problem;
        if (ours && it->is_regular_file(error) && it->file_size(error) == 0 && !error && !running(std::stol(pid)))
            removefile(it->path().string(), problem);
    }
}

// ---------------------------------------------------------------- the lock

playerlock::playerlock(const char* name)
{
    if (playerfolder().empty()) return;
    std::error_code error;
    fs::create_directories(playerfolder(), error);
    // O_CLOEXEC keeps a program started from the game from inheriting the descriptor, which would
    // hold the lock after the game closed its own.
    const std::string path = playerfolder() + "/" + name;
    // A link in the lock's place is never followed: its target is not made.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        struct stat there;
        // ELOOP can also come from links in the folders above, so lstat() confirms that the lock
        // itself is one.
        if (errno == ELOOP && lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode) && !state.warnedlink) {
            state.warnedlink = true;
            platform::warn("the lock " + path + " is a link, which the game does not follow; it plays on without it");
        }
        return;
    }
    // Waits as long as another copy holds the lock; a signal that breaks the wait only starts it
    // again.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
}

playerlock::~playerlock()
{
    if (fd >= 0) close(fd);  // closing lets the lock go
}

std::string compactdate()
{
    std::string date = platform::calendar();  // "2025-03-01T14:05:09"
    // The date's own dashes must go before the T becomes one, or that dash would be erased too.
    date.erase(std::remove_if(date.begin(), date.end(), [](char c) { return c == '-' || c == ':'; }), date.end());
    std::replace(date.begin(), date.end(), 'T', '-');
    return date;  // "20250301-140509"
}

// ---------------------------------------------------------------- the files

void warnunwritable(const std::string& what)
{
    if (state.warned) return;
    state.warned = true;
    platform::warn(what);
}

bool readplayerfile(const playerfile& f, bool leave)
{
    if (playerfolder().empty()) return false;
    std::string bytes, problem;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(f.path, error)) && !error) return true;
    const bool read = readbytes(f.path, f.largest, bytes, problem);
    if (!read && problem == "missing") return true;  // a link to nothing: a file yet to be written
    // A later format of the file: a newer game's, which this one neither reads nor touches.
    std::istringstream first(read ? bytes.substr(0, bytes.find('\n')) : "");
    // Exactly two words make a format line: "evneb-scores 2" against version 1 is newer. This
    // comes before parse(), which could call such a file damaged and have it renamed. More than
    // nine digits count as newer without being converted, since the number might not fit.
    std::string header, version, more;
    if (first >> header >> version && !(first >> more) && header == f.header && digitsonly(version) &&
        (version.size() > 9 || std::stol(version) > f.version)) {
        if (state.newer.insert(f.path).second)
            platform::warn(f.what + " " + f.path + " was written by a newer EV & NEB (format " + shown(version) +
                           "; this game reads format " + std::to_string(f.version) + "); it is left as it is, and " +
                           f.lost);
        return false;
    }
    if (read && f.parse(bytes, problem)) return true;
    if (leave) {
        platform::warn(f.what + " " + f.path + " could not be read (" + problem + "); it is left as it is");
        return false;
    }
    const std::string aside = f.path + ".damaged-" + compactdate();
    // Once the file is renamed its path is free, so the caller may write a new one there.
    if (std::rename(f.path.c_str(), aside.c_str()) == 0) {
        platform::warn(f.what + " " + f.path + " could not be read (" + problem + "); " + f.kept + " " + aside + ", " +
                       f.fresh);
        return true;
    }
    warnunwritable(f.what + " " + f.path + " could not be read (" + problem +
                   "), nor put aside: " + std::strerror(errno) + "; " + f.lost);
    return false;
}

}  // namespace services
