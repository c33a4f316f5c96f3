/*
 * Builds the board's settings from its defaults, its settings file and its command line, and works
 * out the paths that were left empty. A table pairs each section and key of the file with a
 * function that checks the value and stores it; readsettings() looks every line up there.
 * parsecommandline() first collects the options, then reads the file into a fresh settings object
 * and lays the options over it, and hands the whole to the caller only on success. The functions
 * at the end expect settings that have been through it, since it fills in the folder.
 */
#include "board/settings.h"

#include "services/datafiles.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

namespace board {

namespace {

std::string trimmed(const std::string& text)
{
    // The carriage return is among the blanks, so a file with Windows line ends reads the same: "
    // 8080\r" gives "8080". Text of blanks alone gives an empty string.
    std::size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos) return "";
    std::size_t to = text.find_last_not_of(" \t\r");
    return text.substr(from, to - from + 1);
}

bool number(const std::string& text, int low, int high, int& into)
{
    // Nine digits at most, so the largest value, 999999999, fits an int and atoi cannot overflow.
    // Signs and inner blanks are refused, and `into` keeps its old value on any failure.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int value = std::atoi(text.c_str());
    if (value < low || value > high) return false;
    into = value;
    return true;
}

bool decimal(const std::string& text, double low, double high, double& into)
{
    // Only digits and points get through, which shuts out "nan", "inf", "1e3" and negative numbers
    // that strtod would accept.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod stops where the number does: in "1.2.3" it stops at ".3", and in "." at the start, so
    // both are refused.
    if (*end != '\0' || value < low || value > high) return false;
    into = value;
    return true;
}

bool yesno(const std::string& text, bool& into)
{
    // Spelled exactly so, in lower case: "Yes" or "on" is an error, not a no.
    const bool yes = text == "yes" || text == "true" || text == "1";
    const bool no = text == "no" || text == "false" || text == "0";
    if (yes || no) into = yes;
    return yes || no;
}

// Sets `field` to a value that is not empty.
bool nonempty(std::string& field, const std::string& value)
{
    // "listen =" with nothing after it is thus an error; leaving the line out is the way to keep
    // the default.
    if (!value.empty()) field = value;
    return !value.empty();
}

// Says why, for the callers that return false at once.
bool refuse(std::string& problem, const std::string& why)
{
    problem = why;
    return false;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string w; in >> w;) all.push_back(w);
    return all;
}

bool hexkey(const std::string& text)
{
    // 64 hex digits stand for 32 bytes. Capitals are refused, so a key has a single spelling here.
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// One row per setting: its section, its key, and how its value is read.
struct settingrow {
    const char* section;
    const char* key;
    std::function<bool(settings&, const std::string&)> apply;
};

// Makes a row's reader for an int member. The lambda keeps copies of the member pointer and the
// range, and is given the settings object only when a line is applied.
auto integer(int settings::*field, int low, int high)
{
    return [=](settings& s, const std::string& v) { return number(v, low, high, s.*field); };
}
// The same for a member of the sandbox's limits, one level down in the settings.
auto limit(int sandboxlimits::*field, int low, int high)
{
    return [=](settings& s, const std::string& v) { return number(v, low, high, s.sandbox.*field); };
}
auto text(std::string settings::*field)
{
    return [=](settings& s, const std::string& v) { return nonempty(s.*field, v); };
}

const std::vector<settingrow>& settingtable()
{
    // Built at the first call and shared from then on. A new key of the file needs a row here, and
    // its pair of section and key must be unique, as readsettings() would take the last match.
    static const std::vector<settingrow> table = {
        {"board", "listen", text(&settings::listen)},
        {"board", "port", integer(&settings::port, 1, 65535)},
        {"board", "db", text(&settings::db)},
        {"board", "folder", text(&settings::folder)},
        {"board", "workers", integer(&settings::workers, 0, 64)},
        {"board", "threads", integer(&settings::threads, 2, 1024)},
        {"board", "cache", integer(&settings::cachemilliseconds, 0, 3600000)},
        {"board", "trustproxy", [](settings& s, const std::string& v) { return yesno(v, s.trustproxy); }},
        {"board", "web", text(&settings::web)},
        {"programs", "verifier", text(&settings::verifier)},
        {"programs", "prover", text(&settings::prover)},
        {"programs", "picture", text(&settings::picture)},
        {"sandbox", "cpu", limit(&sandboxlimits::cpuseconds, 1, 3600)},
        {"sandbox", "wall", limit(&sandboxlimits::wallseconds, 1, 3600)},
        {"sandbox", "memory", limit(&sandboxlimits::memorymegabytes, 0, 1 << 20)},
        {"sandbox", "files", limit(&sandboxlimits::filemegabytes, 1, 1 << 16)},
        {"sandbox", "processes", limit(&sandboxlimits::processes, 1, 4096)},
        {"sandbox", "user", [](settings& s, const std::string& v) { return nonempty(s.sandbox.user, v); }},
        {"sandbox", "readonly",
         [](settings& s, const std::string& v) {
             // Folders are added to those already there, so several readonly lines add up. A
             // relative path refuses the line, though words before it have been added by then.
             for (const std::string& w : words(v)) {
                 if (w.empty() || w[0] != '/') return false;
                 s.sandbox.readonly.push_back(w);
             }
             return true;
         }},
        {"sandbox", "prove", [](settings& s, const std::string& v) { return decimal(v, 0.01, 3600, s.proveseconds); }},
        {"sandbox", "lease", integer(&settings::leaseseconds, 1, 86400)},
        {"sandbox", "tries", integer(&settings::tries, 1, 100)},
        {"sandbox", "poll", integer(&settings::pollmilliseconds, 10, 60000)},
        {"limits", "uploadsperkey", integer(&settings::uploadsperkey, 1, 1000000)},
        {"limits", "uploadsperaddress", integer(&settings::uploadsperaddress, 1, 1000000)},
        {"limits", "requestsperaddress", integer(&settings::requestsperaddress, 1, 100000000)},
        {"moderators", "key",
         [](settings& s, const std::string& v) {
             std::vector<std::string> w = words(v);
             // One key to a line; more moderators take more lines, each adding to the list.
             if (w.size() != 1 || !hexkey(w[0])) return false;
             s.moderators.push_back(w[0]);
             return true;
         }},
    };
    return table;
}

}  // namespace

bool readsettings(const std::string& text, settings& into, std::string& problem)
{
    std::istringstream in(text);
    std::string line, section;
    for (int number = 1; std::getline(in, line); ++number) {
        // A '#' starts a comment wherever it stands, so no value can contain one: "port = 90 #
        // spare" is read as "port = 90".
        std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trimmed(line);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty()) continue;
        if (line.front() == '[') {
            // A lone "[" is refused here too, as its last character is no "]"; so the line has at
            // least two characters when the name is cut out below. "[board]" has 7, and the 5
            // after the first are the name.
            if (line.back() != ']') return refuse(problem, where + "a section needs its closing ]");
            section = trimmed(line.substr(1, line.size() - 2));
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) return refuse(problem, where + "not a setting (KEY = VALUE)");
        // Split at the first '=', so a value may hold more of them: "db = a=b" gives the key "db"
        // and the value "a=b".
        std::string key = trimmed(line.substr(0, equals)), value = trimmed(line.substr(equals + 1));
        const settingrow* row = nullptr;
        // A setting above the first section has an empty section name, matches no row and is
        // refused.
        for (const settingrow& r : settingtable())
            if (section == r.section && key == r.key) row = &r;
        if (!row) return refuse(problem, where + "[" + section + "] has no setting '" + key + "'");
        // Lines before a bad one have already changed `into`, so after a false it is partly
        // filled. A key given twice keeps its later value, except for the lists, which grow.
        if (!row->apply(into, value)) return refuse(problem, where + "'" + value + "' is no value for " + key);
    }
    return true;
}

namespace {

std::string defaultfolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as not set. Without HOME as well, the folder is
    // under the current one.
    if (data && *data) return std::string(data) + "/evneb-board";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/evneb-board";
}

}  // namespace

bool parsecommandline(const std::vector<std::string>& args, settings& into, std::string& problem)
{
    // The settings file first, so that the command line wins over it.
    settings fromline;
    std::vector<std::pair<std::string, std::string>> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--worker") {
            fromline.worker = true;
            continue;
        }
        static const char* const valued[] = {"--db", "--listen", "--port", "--folder", "--settings", "--workers"};
        bool known = false;
        for (const char* v : valued) known = known || a == v;
        if (!known) return refuse(problem, "unknown option '" + a + "'");
        if (i + 1 >= args.size()) return refuse(problem, a + " needs a value");
        // Options are kept in their order and applied after the file, so the last of a repeated
        // option wins.
        given.emplace_back(a, args[++i]);
    }
    // Worked on apart from `into`, which stays untouched when anything below fails.
    settings s;
    s.worker = fromline.worker;
    std::string file, folder;
    for (const auto& [name, value] : given) {
        if (name == "--settings") file = value;
        if (name == "--folder") folder = value;
    }
    // Without --settings, board.cfg is looked for in the folder of the command line or the default
    // one; a folder set inside the file comes too late to matter here. A missing board.cfg is no
    // error, but a file named by --settings must be readable.
    if (file.empty()) {
        std::string candidate = (folder.empty() ? defaultfolder() : folder) + "/board.cfg";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) file = candidate;
    }
    if (!file.empty()) {
        std::string text, why;
        if (!services::readbytes(file, largestfile, text, why))
            return refuse(problem, "cannot read the settings file " + file);
        if (!readsettings(text, s, problem)) return refuse(problem, "settings file " + file + ", " + problem);
        s.settingsfile = file;
    }
    for (const auto& [name, value] : given) {
        bool good = true;
        if (name == "--db") s.db = value;
        if (name == "--listen") s.listen = value;
        if (name == "--folder") s.folder = value;
        // These ranges repeat those of "port" and "workers" in the table; a change to one belongs
        // in both.
        if (name == "--port") good = number(value, 1, 65535, s.port);
        if (name == "--workers") good = number(value, 0, 64, s.workers);
        // Refuses an empty value for every option, --settings and --folder included, although
        // those two were already used above.
        if (!good || value.empty()) return refuse(problem, name + " cannot be '" + value + "'");
    }
    // Only now, when neither the file nor the command line has named a folder, does the default
    // apply.
    if (s.folder.empty()) s.folder = defaultfolder();
    into = s;
    return true;
}

std::string boardusage()
{
    // keygen, sign and backup are not known to parsecommandline(), which refuses them as unknown
    // options: the caller has to deal with them first. The defaults written here repeat those in
    // the settings struct.
    return "Usage: evneb-board [--settings FILE] [--folder DIR] [--db URL] [--listen ADDRESS] [--port N] "
           "[--workers N]\n"
           "       evneb-board --worker [--settings FILE] [--folder DIR] [--db URL]\n"
           "       evneb-board keygen KEYFILE\n"
           "       evneb-board sign KEYFILE METHOD TARGET BODYFILE\n"
           "       evneb-board backup [--settings FILE] [--folder DIR] [--db URL] FILE\n"
           "The EV & NEB board: players share stages and runs, every run verified by replaying it.\n"
           "  --db URL        sqlite:PATH or postgresql://... (default: sqlite:FOLDER/board.db)\n"
           "  --folder DIR    the board's folder (default: $XDG_DATA_HOME/evneb-board); its board.cfg is read\n"
           "  --listen, --port  where it serves (default 127.0.0.1 8080)\n"
           "  --workers N     workers inside the serving process (default 1; 0 for none)\n"
           "  --worker        run as a worker only: verify runs and prove stages, serve nothing\n"
           "  keygen          make a key pair (for a player or a moderator) and print its public key\n"
           "  sign            print the headers that sign a request (Evneb-Key, Evneb-Signature)\n"
           "  backup          copy the SQLite database, while the board runs, into the new FILE\n";
}

// With the folder /srv/board and no db this gives "sqlite:/srv/board/board.db".
std::string databaseurl(const settings& s) { return s.db.empty() ? "sqlite:" + s.folder + "/board.db" : s.db; }

namespace {

std::string beside(const std::string& self, const char* name)
{
    std::error_code error;
    // canonical follows links, so a board started through a link finds its companions beside the
    // real program, not beside the link. It fails when `self` does not exist as a path; the path
    // is then only made absolute, against the current folder.
    std::filesystem::path me = std::filesystem::canonical(self, error);
    if (error) me = std::filesystem::absolute(self, error);
    return (me.parent_path() / name).string();
}

}  // namespace

std::string verifierprogram(const settings& s, const std::string& self)
{
    // A path from the settings is returned as written, neither checked nor made whole; only the
    // default is worked out from `self`. The three functions below keep the same rule.
    return s.verifier.empty() ? beside(self, "evneb") : s.verifier;
}

std::string proverprogram(const settings& s, const std::string& self)
{
    return s.prover.empty() ? beside(self, "routefinder") : s.prover;
}

std::string pictureprogram(const settings& s, const std::string& self)
{
    return s.picture.empty() ? beside(self, "stagepicture") : s.picture;
}

std::string webfolder(const settings& s, const std::string& self)
{
    return s.web.empty() ? beside(self, "web") : s.web;
}

}  // namespace board
