// The high-score table and the runs behind it: files the player owns, in
// the player's data folder (services/playerfolder.h):
//
//   scores.txt     the table, plain text, best first, one entry a line:
//                    evneb-scores 1
//                    1631 4 2025-03-01T14:05 20250301-140211-4242.rec EV AND NEB
//                  score, game speed, date, the run's file in runs/ ("-" for
//                  none), and the name, the rest of the line (1 to 12
//                  letters, digits and spaces)
//   scores.lock    locked (flock) while the table is read and written, so
//                  two copies of the game ending campaigns at once both keep
//                  their entries
//   runs/          every campaign played, one recording each (see
//                  services/recordingformat.h): those of the table are kept,
//                  of the others the last 20
//   verified.txt   what each run verified to, by the run's content hash
//                  ("0123456789abcdef score 1631"), so the table shows at once
//
// The table is kept as the player's folder keeps its files: written through
// a temporary file renamed over it; one that cannot be read renamed aside
// (scores.txt.damaged-DATE) with one warning, and a new table starts; one of
// a later format left as it is; a folder that cannot be written, one
// warning, and the game goes on without keeping the score. The runs the
// table names are read from runs/ alone (services::readnamed).
#pragma once

#include <string>
#include <vector>

namespace services {

// The table holds the ten best; a name is at most this long.
constexpr int tablesize = 10;
constexpr int longestname = 12;
// Runs not in the table that are kept.
constexpr int keptruns = 20;

struct scoreentry {
    int score = 0;
    int speed = 4;     // the game speed the campaign started at, 1 to 9
    std::string date;  // "2025-03-01T14:05"
    std::string run;   // the run's file name in runs/, "" for none
    std::string name;
};

// ---- The table's text

// Reads the text of scores.txt. False, with the line and what is wrong in
// `problem` ("line 3: the name is longer than 12"), when it is not a table.
bool readscores(const std::string& bytes, std::vector<scoreentry>& into, std::string& problem);
// The text of the table.
std::string writescores(const std::vector<scoreentry>& entries);
// Whether the name may be kept: 1 to 12 letters, digits and spaces, with no
// space first or last.
bool goodname(const std::string& name);
// Where a score would stand (0 for first), or -1 when it does not make the
// ten best. An earlier entry of the same score stays ahead of it.
int placefor(const std::vector<scoreentry>& entries, int score);

// ---- In the player's folder

std::string scorespath();
// The table as the file holds it, read under the lock: empty when there is
// no file or no folder; a damaged file is renamed aside with one warning.
std::vector<scoreentry> loadscores();
// Whether a score makes the table as it stands.
bool makestable(int score);
// Puts the entry in its place (read, insert and write under the lock): its
// rank from 1, or 0 when it did not make the table or could not be written
// (one warning).
int addscore(const scoreentry& entry);
// A new run's path in runs/ (named by the date, the process and a count),
// "" when there is no folder.
std::string newrunpath();
// Removes the runs that are neither in the table nor among the newest 20.
void pruneruns();

// ---- Trust

// The program that verifies runs (it is started as `PROGRAM --verify RUN`
// with no window); "" for none, and then no run verifies.
void setverifier(const std::string& program);
// Runs the verifier with `args` after its name, stderr dropped: its exit
// status (-1 when there is none, it could not start or it did not end by
// itself) and what it printed (at most 1 MiB).
int runverifier(const std::vector<std::string>& args, std::string& output);
// What the run in runs/ verifies to: "score N", "quit in stage S", "lost in
// stage S", "ended in a stage", "missing" or "does not verify". Cached by
// the run's content hash in verified.txt.
std::string verification(const std::string& run);
// Whether the entry's run verifies to its own score: the table's mark.
bool proven(const scoreentry& entry);
// Whether the run plays through to a score (it can be watched).
bool watchable(const scoreentry& entry);

// The table as `evneb --scores` prints it, into `out`; false (said in one
// warning) when the table cannot be read, which is left as it is.
bool describescores(std::string& out);

}  // namespace services
