/*
 * Turns a stage's par between its text form and a stagepar, and loads and keeps that text on disk.
 * readparfile is the only way in: it checks the text line by line and throws badparfile at the
 * first thing wrong, so a stagepar it returns has passed every check. loadparfile turns that
 * exception into a false result and a message. keepparfile loads what is already at the path
 * before it lets writeparfile's text replace it. The reader and the writer must agree on the words
 * and the route form, or a kept par could not be read back.
 */
#include "services/parfiles.h"

#include "services/datafiles.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

namespace services {

namespace {

constexpr int formatversion = 1;
// A par file is a few lines and its route; anything much bigger is not one.
constexpr std::uintmax_t largestfile = 128 * 1024;
// A route of 20000 frames, all "LRU", takes 1250 lines and 96250 bytes as writeparfile lays it
// out, so it stays under largestfile. Raising longestroute or widening the layout means checking
// that sum again.
constexpr int routewords = 16;  // frames to a route line

// The keys of a route's frame as its word has them: L, R and U in that order, or "-".
bool routeword(const std::string& word)
{
    static const char* const words[] = {"-", "L", "R", "U", "LR", "LU", "RU", "LRU"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// The checks in readparfile count on this not returning: the code after each one takes its
// condition as met.
[[noreturn]] void bad(const std::string& name, int line, const std::string& what)
{
    throw badparfile{name, line, what};
}

}  // namespace

// The base class gets the whole message, while the member `what` keeps the bare reason and hides
// the inherited what(). loadparfile uses the bare one to build a message without the file's name.
badparfile::badparfile(const std::string& file, int line, const std::string& what)
    : std::runtime_error("par file " + file + (line ? ", line " + std::to_string(line) : "") + ": " + what),
      file(file),
      line(line),
      what(what)
{}

// "a/tower.stage" gives "a/tower.par", but "tower.STAGE" gives "tower.STAGE.par", as the extension
// is compared exactly.
std::string parpath(const std::string& stagepath)
{
    std::filesystem::path path(stagepath);
    if (path.extension() != ".stage") return stagepath + ".par";
    return path.replace_extension(".par").string();
}

stagepar readparfile(const std::string& text, const std::string& name)
{
    // A carriage return passes, and splitting on white space drops it later, so files with CRLF
    // line ends read too.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7f)
            bad(name, 0, "it is not a par file (not plain text)");
    stagepar par;
    bool header = false, hashread = false, parread = false;
    std::istringstream in(text);
    std::string raw;
    for (int line = 1; std::getline(in, raw); ++line) {
        std::istringstream split(raw);
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        // Comments and blank lines may stand before the header, as writeparfile's own first line
        // does. A '#' further along a line is an ordinary word.
        if (words.empty() || words[0][0] == '#') continue;
        if (!header) {
            if (words[0] != "evneb-par") bad(name, line, "it is not a par file (its first line is not 'evneb-par 1')");
            if (words.size() != 2 || words[1] != std::to_string(formatversion)) {
                const std::string& v = words.size() == 2 ? words[1] : "";
                // At most nine digits go to stol, so it cannot overflow even where long has 32
                // bits.
                const bool later = !v.empty() && v.size() <= 9 &&
                                   std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                                   std::stol(v) > formatversion;
                bad(name, line,
                    later ? "it is in par format " + v + ", which a newer EV & NEB wrote (this game reads format 1)"
                          : "it is in a par format this game cannot read (it reads format 1)");
            }
            header = true;
            continue;
        }
        // Taken before the two-word check below, since a route line has a varying number of words.
        if (words[0] == "route") {
            if (words.size() < 2) bad(name, line, "a route line gives the keys of one frame or more");
            for (std::size_t w = 1; w < words.size(); ++w) {
                if (!routeword(words[w]))
                    bad(name, line,
                        "'" + shown(words[w]) + "' is not the keys of a frame (L, R and U in that order, or -)");
                if (par.route.size() >= static_cast<std::size_t>(longestroute))
                    bad(name, line, "the route is longer than " + std::to_string(longestroute) + " frames");
                par.route.push_back("frame " + words[w]);
            }
            continue;
        }
        if (words.size() != 2) bad(name, line, "a line of a par file is 'hash HASH' or 'par FRAMES|cannot'");
        if (words[0] == "hash") {
            if (hashread) bad(name, line, "the hash is given twice");
            // Earlier builds named the stage by a 16-digit hash; those pars still read.
            if (!contenthashword(words[1]) && !formerhashword(words[1]))
                bad(name, line, "the hash is 64 lower-case hexadecimal digits");
            par.hash = words[1];
            hashread = true;
        } else if (words[0] == "par") {
            if (parread) bad(name, line, "the par is given twice");
            const std::string& word = words[1];
            if (word != "cannot") {
                bool digits = word.size() <= 7 &&
                              std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
                // Anything but one to seven digits becomes 0, which the range check then refuses;
                // seven digits fit an int and are enough for 1000000.
                par.frames = digits ? std::stoi(word) : 0;
                if (par.frames < 1 || par.frames > mostparframes)
                    bad(name, line,
                        "the par is 'cannot' or a whole number of frames from 1 to " + std::to_string(mostparframes));
                par.winnable = true;
            }
            parread = true;
        } else {
            bad(name, line, "'" + shown(words[0]) + "' is not a line of a par file");
        }
    }
    if (!header) bad(name, 0, "it is empty");
    if (!hashread) bad(name, 0, "it has no hash line");
    if (!parread) bad(name, 0, "it has no par line");
    // Checked only at the end because route lines may come before the par line. A par of "cannot"
    // may have no route.
    if (!par.route.empty() && (!par.winnable || static_cast<int>(par.route.size()) != par.frames))
        bad(name, 0, "its route does not take the par's frames");
    return par;
}

std::string writeparfile(const stagepar& par, const std::string& stagename)
{
    std::string text = "# The par of " + stagename + ", kept by the route finder.\nevneb-par " +
                       std::to_string(formatversion) + "\nhash         " + par.hash + "\npar          " +
                       (par.winnable ? std::to_string(par.frames) : "cannot") + "\n";
    for (std::size_t at = 0; at < par.route.size(); ++at) {
        text += at % routewords == 0 ? "route       " : "";
        // Drops the "frame " that readparfile put in front: "frame RU" is written as "RU".
        text += " " + par.route[at].substr(par.route[at].find(' ') + 1);
        text += at % routewords == routewords - 1 || at + 1 == par.route.size() ? "\n" : "";
    }
    return text;
}

bool loadparfile(const std::string& path, stagepar& par, std::string& problem)
{
    // `par` is assigned only after the whole text has been read, so a failure leaves the caller's
    // value untouched.
    std::string text;
    problem.clear();
    // Found by the stage file's name, in its folder: never through a link.
    const std::filesystem::path whole(path);
    if (!readnamed(whole.parent_path().string(), whole.filename().string(), largestfile, text, problem)) {
        if (problem == "missing") problem.clear();
        return false;
    }
    try {
        par = readparfile(text, path);
    } catch (const badparfile& b) {
        problem = (b.line ? "line " + std::to_string(b.line) + ": " : "") + b.what;
        return false;
    }
    return true;
}

bool keepparfile(const std::string& path, const stagepar& par, const std::string& stagename, std::string& problem)
{
    stagepar old;
    // The old par is read only to learn whether it can be. A missing file leaves `problem` empty
    // and so does not stop the write.
    if (!loadparfile(path, old, problem) && !problem.empty()) {
        problem = path + " is left as it is: it cannot be read as a par file (" + problem + ")";
        return false;
    }
    if (!writewhole(path, writeparfile(par, stagename), problem)) {
        problem = path + " cannot be written: " + problem;
        return false;
    }
    return true;
}

}  // namespace services
