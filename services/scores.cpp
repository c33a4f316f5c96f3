/*
 * Reads, checks, writes and prints the high-score table, and finds out whether a recording really
 * plays through to the score claimed for it. Table reads go through readlocked, which expects its
 * caller to hold scores.lock; addscore keeps that lock from the read to the write so the two form
 * one step. Verification is a second path: the recording's bytes are hashed, the hash is looked up
 * in a cache file, and on a miss an outside program is started and its last printed line judged.
 * That program has to be named with setverifier first, or a run the cache does not know does not
 * verify.
 */
#include "services/scores.h"

#include "services/datafiles.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace services {

namespace {

namespace fs = std::filesystem;

// The exact first line readscores asks for and writescores puts out. readlocked gives the same
// word and number apart, as f.header and f.version, so all three change together.
const char* const header = "evneb-scores 1";
// Far more than ten lines of a table; anything bigger is not one.
constexpr std::uintmax_t largesttable = 64 * 1024;
constexpr std::uintmax_t largestcache = 1024 * 1024;
// The cache keeps the results of this many runs, the newest.
constexpr std::size_t cachedruns = 200;

// The program that verifies runs, "" for none.
std::string verifier;

// Empty text is refused, which is what makes readnumber turn down a lone "-".
bool digitsonly(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of at most seven digits, perhaps negative.
bool readnumber(const std::string& text, int& into)
{
    // The minus is taken off for the check alone; atoi gets the whole text, so "-12" is checked as
    // "12" and read as -12. Seven digits reach 9999999, which fits an int, so atoi cannot
    // overflow. On failure `into` keeps its old value.
    std::string digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (!digitsonly(digits) || digits.size() > 7) return false;
    into = std::atoi(text.c_str());
    return true;
}

// "2025-03-01T14:05": the digits and the separators where they belong.
bool gooddate(const std::string& date)
{
    // A 'd' stands for any digit, and the other characters must match themselves. This checks the
    // form, not the calendar.
    const std::string shape = "dddd-dd-ddTdd:dd";
    if (date.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? date[i] < '0' || date[i] > '9' : date[i] != shape[i]) return false;
    return true;
}

// A file name of runs/: plain characters, no folder.
bool goodrun(const std::string& run)
{
    // Refusing a leading dot keeps out "." and "..", and a slash fails the character test below.
    if (run.empty() || run.size() > 64 || run[0] == '.') return false;
    for (char c : run)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

bool text(const std::string& bytes)
{
    // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and count
    // as control characters.
    for (unsigned char c : bytes)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}

// The table, read with the lock held. `usable` is false when it must not be
// written: no folder, a damaged file that could not be put aside (or, with
// `leave`, one left as it is), or a newer game's.
std::vector<scoreentry> readlocked(bool& usable, bool leave = false)
{
    std::vector<scoreentry> entries;
    playerfile f;
    f.path = scorespath();
    f.largest = largesttable;
    f.header = "evneb-scores";
    f.version = 1;
    // Fills `entries` only after the whole text has parsed, so a table that is refused comes back
    // as an empty list.
    f.parse = [&](const std::string& bytes, std::string& problem) {
        std::vector<scoreentry> read;  // a damaged file leaves nothing half-read behind
        if (!readscores(bytes, read, problem)) return false;
        entries = read;
        return true;
    };
    f.what = "the high-score table";
    f.kept = "it is kept as";
    f.fresh = "and a new table starts";
    f.lost = "no score is kept";
    usable = readplayerfile(f, leave);
    return entries;
}

std::string lastline(const std::string& output)
{
    // Blank lines are passed over, so empty lines at the end of the output do not hide the result.
    // No output gives "".
    std::string line, last;
    std::istringstream in(output);
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

// Blocks until the child has closed its output and ended.
int runverifier(const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    if (verifier.empty()) return -1;
    int pipeends[2];
    // Close-on-exec keeps both pipe ends from leaking into the started program. The copy that dup2
    // makes on its stdout does not carry the flag and stays open.
    if (pipe2(pipeends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv points into these strings, so `words` must be complete before the pointers are taken
    // and must outlive the spawn.
    std::vector<std::string> words{verifier};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawn(&child, verifier.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's writing end must go before the loop reads: while it is open, the pipe never
    // reports its end and read would wait forever.
    close(pipeends[1]);
    char buffer[4096];
    for (;;) {
        ssize_t got = read(pipeends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Past the limit the output is still read but dropped; otherwise the child would block on
        // a full pipe and not end.
        if (output.size() < 1024 * 1024) output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeends[0]);
    // Tested after the pipe is closed, so a failed start leaks no descriptor. There is then no
    // child to wait for.
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Runs the verifier on the file: the last line it printed, or "does not
// verify" when it ended with a fault.
std::string runverifier(const std::string& path)
{
    std::string output;
    // The services:: is needed: inside this unnamed namespace the plain name finds the
    // one-argument function and hides the other.
    if (services::runverifier({"--verify", path}, output) != 0) return "does not verify";
    std::string result = lastline(output);
    int number = 0;
    // The number is read just to check its form: "score 1631" is accepted, "score 12x" falls
    // through to "does not verify".
    if (result.compare(0, 6, "score ") == 0 && readnumber(result.substr(6), number)) return result;
    for (const char* ending : {"quit in stage ", "lost in stage "})
        if (result.compare(0, std::strlen(ending), ending) == 0) return result;
    return "does not verify";
}

std::string cachepath() { return playerfolder() + "/verified.txt"; }

// The cache's lines, "HASH RESULT", oldest first; lines that are not of that
// shape are left out.
std::vector<std::pair<std::string, std::string>> readcache()
{
    std::vector<std::pair<std::string, std::string>> results;
    std::string bytes, problem;
    // A cache that is missing, too large or not text counts as empty; the runs are then verified
    // afresh.
    if (!readnamed(playerfolder(), "verified.txt", largestcache, bytes, problem) || !text(bytes)) return results;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        // Lines of earlier builds, keyed by a shorter hash, are verified again.
        const std::size_t space = line.find(' ');
        // Split at the first space, since the result has spaces of its own: "HASH score 1631"
        // gives HASH and "score 1631".
        if (space == std::string::npos || !contenthashword(line.substr(0, space))) continue;
        results.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
    return results;
}

}  // namespace

// ---------------------------------------------------------------- the text

bool goodname(const std::string& name)
{
    if (name.empty() || static_cast<int>(name.size()) > longestname || name.front() == ' ' || name.back() == ' ')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == ' '; });
}

// One bad line refuses the whole table and leaves `into` empty. The order of the scores is not
// checked.
bool readscores(const std::string& bytes, std::vector<scoreentry>& into, std::string& problem)
{
    into.clear();
    if (!text(bytes)) {
        problem = "it is not text";
        return false;
    }
    std::istringstream in(bytes);
    std::string line;
    int number = 0;
    // Returns false so that a check can end with `return bad(...)`. It sees `number` by reference
    // and so names the line being read.
    auto bad = [&](const std::string& what) {
        problem = "line " + std::to_string(number) + ": " + what;
        into.clear();
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Lets a file saved with CR LF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line != header) return bad("it does not start with '" + std::string(header) + "'");
            continue;
        }
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string score, speed, date, run;
        if (!(words >> score >> speed >> date >> run)) return bad("an entry is cut short");
        std::string name;
        // Takes the rest of the line with its separating space, " EV AND NEB". Exactly one space
        // is removed below, so a second one stays in the name and goodname refuses it.
        std::getline(words, name);
        if (name.empty() || name[0] != ' ') return bad("an entry is cut short");
        name.erase(0, 1);
        scoreentry e;
        if (!readnumber(score, e.score)) return bad("'" + shown(score) + "' is not a score");
        if (speed.size() != 1 || speed[0] < '1' || speed[0] > '9') return bad("'" + shown(speed) + "' is not a speed");
        e.speed = speed[0] - '0';
        if (!gooddate(date)) return bad("'" + shown(date) + "' is not a date");
        if (run != "-" && !goodrun(run)) return bad("'" + shown(run) + "' is not a run's file");
        e.date = date;
        e.run = run == "-" ? "" : run;
        // goodname would refuse this too; testing the length first gives the player the more exact
        // message.
        if (static_cast<int>(name.size()) > longestname)
            return bad("the name is longer than " + std::to_string(longestname));
        if (!goodname(name)) return bad("'" + shown(name) + "' is not a name");
        e.name = name;
        if (static_cast<int>(into.size()) == tablesize) return bad("more than ten entries");
        into.push_back(e);
    }
    // A file with no line at all fails, while one with just the header is a valid empty table.
    if (number == 0) {
        problem = "it is empty";
        return false;
    }
    return true;
}

// The inverse of readscores, which must accept what the entries hold. An empty run becomes "-",
// because a gap would shift the words that follow.
std::string writescores(const std::vector<scoreentry>& entries)
{
    std::string out = std::string(header) + "\n";
    for (const scoreentry& e : entries)
        out += std::to_string(e.score) + " " + std::to_string(e.speed) + " " + e.date + " " +
               (e.run.empty() ? "-" : e.run) + " " + e.name + "\n";
    return out;
}

// Equal scores are passed over: with 900, 500, 500, 100 in the table, 500 gets place 3. Ten
// entries at least as high give place 10, hence -1.
int placefor(const std::vector<scoreentry>& entries, int score)
{
    std::size_t place = 0;
    // In the file's order, whatever it is: a new entry goes before the first it beats.
    while (place < entries.size() && entries[place].score >= score) ++place;
    return static_cast<int>(place) < tablesize ? static_cast<int>(place) : -1;
}

// ---------------------------------------------------------------- the folder

std::string scorespath() { return playerfolder().empty() ? "" : playerfolder() + "/scores.txt"; }
std::vector<scoreentry> loadscores()
{
    playerlock lock("scores.lock");
    bool usable = false;
    return readlocked(usable);
}

// The lock is gone once loadscores returns, so the answer can be outdated; addscore decides again
// under its own lock.
bool makestable(int score) { return !playerfolder().empty() && placefor(loadscores(), score) >= 0; }

int addscore(const scoreentry& entry)
{
    playerlock lock("scores.lock");
    bool usable = false;
    std::vector<scoreentry> entries = readlocked(usable);
    const int place = placefor(entries, entry.score);
    // An unusable table must not be overwritten, and a bad name would make readscores refuse the
    // file next time.
    if (!usable || place < 0 || !goodname(entry.name)) return 0;
    entries.insert(entries.begin() + place, entry);
    // With ten entries already there, the insertion makes eleven and the last one drops off.
    if (static_cast<int>(entries.size()) > tablesize) entries.resize(tablesize);
    std::string problem;
    if (!writewhole(scorespath(), writescores(entries), problem)) {
        warnunwritable("the high-score table " + scorespath() + " could not be written (" + problem +
                       "); the score is not kept");
        return 0;
    }
    return place + 1;
}

// The process number separates two games that start a run in the same second, and the count
// separates runs of one process: the second name ends in "-2.rec". The path is returned without
// creating the file.
std::string newrunpath()
{
    if (playerfolder().empty()) return "";
    const std::string stem = runsfolder() + "/" + compactdate() + "-" + std::to_string(getpid());
    for (int count = 1;; ++count) {
        std::string name = fs::path(stem).filename().string() + (count > 1 ? "-" + std::to_string(count) : "") + ".rec";
        if (!namedthere(runsfolder(), name)) return runsfolder() + "/" + name;
    }
}

void pruneruns()
{
    if (playerfolder().empty()) return;
    // Held to the end, so another copy's addscore cannot put a run in the table between the
    // reading and the removing.
    playerlock lock("scores.lock");
    bool usable = false;
    std::set<std::string> intable;
    for (const scoreentry& e : readlocked(usable)) intable.insert(e.run);
    if (!usable) return;  // what the table holds is not known: nothing goes
    std::vector<std::string> others;
    std::error_code error;
    // With the error code a missing or unreadable folder ends the loop instead of throwing.
    for (fs::directory_iterator it(runsfolder(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The recordings of practice bests (services/bests.h) are the bests' own.
        if (it->path().extension() == ".rec" && !intable.count(name) && name.rfind("best-", 0) != 0)
            others.push_back(name);
    }
    std::sort(others.begin(), others.end());  // the names begin with the date
    std::string problem;
    // Written as a sum because others.size() - keptruns would wrap round when there are fewer than
    // 20. With 23 others the oldest three go; a file that cannot be removed does not stop the
    // rest.
    for (std::size_t i = 0; i + keptruns < others.size(); ++i) removefile(runsfolder() + "/" + others[i], problem);
}

// ---------------------------------------------------------------- trust

void setverifier(const std::string& program) { verifier = program; }

// Results are keyed by content, so a changed recording is verified again and a renamed one is not.
// A cached result is returned even when no verifier is set.
std::string verification(const std::string& run)
{
    if (run.empty() || playerfolder().empty()) return "missing";
    const std::string path = runsfolder() + "/" + run;
    std::string bytes, problem;
    if (!readnamed(runsfolder(), run, largestrecording, bytes, problem)) return "missing";
    const std::string hash = contenthash(bytes);
    std::vector<std::pair<std::string, std::string>> cache = readcache();
    for (const auto& [known, result] : cache)
        if (known == hash) return result;
    std::string result = runverifier(path);
    // A program that cannot verify at all says nothing about the run.
    if (verifier.empty()) return result;
    cache.emplace_back(hash, result);
    // New results are added at the back, so the oldest leave from the front.
    if (cache.size() > cachedruns) cache.erase(cache.begin(), cache.end() - cachedruns);
    std::string out;
    for (const auto& [known, said] : cache) out += known + " " + said + "\n";
    writewhole(cachepath(), out, problem);  // a cache that cannot be kept is made again next time
    return result;
}

// Compares whole texts, so a run that verifies to a different score than the entry claims is not
// proven.
bool proven(const scoreentry& entry) { return verification(entry.run) == "score " + std::to_string(entry.score); }

bool watchable(const scoreentry& entry) { return verification(entry.run).compare(0, 6, "score ") == 0; }

bool describescores(std::string& out)
{
    std::vector<scoreentry> entries;
    {
        playerlock lock("scores.lock");
        bool usable = false;
        entries = readlocked(usable, true);
        // A table that cannot be read is said so, and left as it is: printing moves nothing.
        if (!usable && !playerfolder().empty()) return false;
    }
    out.clear();
    if (entries.empty()) {
        out = "The high-score table is empty.\n";
        return true;
    }
    out = "rank  name           score  speed  date              verified\n";
    char line[160];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const scoreentry& e = entries[i];
        // The widths are minimums; a seven-digit score pushes its row to the right rather than
        // being cut.
        std::snprintf(line, sizeof line, "%4zu  %-12s  %6d  %5d  %-16s  %s\n", i + 1, e.name.c_str(), e.score, e.speed,
                      e.date.c_str(), proven(e) ? "yes" : "no");
        out += line;
    }
    return true;
}

}  // namespace services
