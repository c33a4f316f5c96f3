/*
 * Turns the command line into an `options` value and prints the help, both from one table.
 * parseoptions() finds each argument's row, gathers its value and lets the row's function write
 * the field. Once every argument is read, fittogether() judges the combination, so the order of
 * the options does not matter to it. usage() walks the same rows, so a new row is parsed and
 * listed at once, but a rule on what it may be combined with must be added to fittogether() by
 * hand.
 */
#include "options.h"

#include "services/version.h"

#include <cstdlib>

namespace evneb {

namespace {

// One row per option: its name, its short name, the name of its value (null
// when it takes none), its help line, and what it does to the options.
struct optionrow {
    const char* name;
    const char* shortname;  // null for none
    // Decides the parsing as well as the help: when set, parseoptions() takes the next argument if
    // no "=" gave the value; when null, "=" is refused.
    const char* value;
    const char* help;
    // Applies the option; false with a reason when its value is bad.
    bool (*apply)(options& o, const std::string& value, std::string& problem);
};

// Digits only, so "+2" and "-1" fail, while "08" reads as 8. The limit of three characters keeps
// atoi() well inside an int. `into` is written before the range test, so a refused 12 for --scale
// is still left in the field.
bool wholenumber(const std::string& text, int low, int high, int& into)
{
    if (text.empty() || text.size() > 3) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    into = std::atoi(text.c_str());
    return into >= low && into <= high;
}

// Refuses the empty value that "--record=" gives. A file whose name does start with a dash can be
// given as ./-name. The file itself is not looked at here.
bool filename(std::string& into, const std::string& value, std::string& problem)
{
    // "--record --force" is a forgotten name, not a file called --force.
    if (value.empty() || value[0] == '-') {
        problem = "a file name is needed, not '" + value + "'";
        return false;
    }
    into = value;
    return true;
}

// The order of the rows is the order of the help. The functions capture nothing, which lets them
// be plain function pointers, and `return o.help = true` both sets the field and reports success.
const optionrow table[] = {
    {"--help", "-h", nullptr, "print this help and exit",
     [](options& o, const std::string&, std::string&) { return o.help = true; }},
    {"--version", "-V", nullptr, "print the program's name and version and exit",
     [](options& o, const std::string&, std::string&) { return o.version = true; }},
    {"--scale", nullptr, "N", "show the picture N times its size, 1 to 8 (default: the largest that fits)",
     [](options& o, const std::string& value, std::string& problem) {
         // The range starts at 1 because 0 in the field means the option was not given.
         if (wholenumber(value, 1, 8, o.scale)) return true;
         problem = "--scale needs a whole number from 1 to 8, not '" + value + "'";
         return false;
     }},
    {"--fullscreen", nullptr, nullptr, "start in full screen (F11 switches at any moment)",
     [](options& o, const std::string&, std::string&) {
         // Shares its field with --windowed, so the later of the two on the command line wins.
         o.fullscreen = 1;
         return true;
     }},
    {"--windowed", nullptr, nullptr, "start in a window",
     [](options& o, const std::string&, std::string&) {
         o.fullscreen = 0;
         // Returned apart from the assignment: `return o.fullscreen = 0` would yield false and be
         // taken as a bad value.
         return true;
     }},
    {"--mute", nullptr, nullptr, "start with all sound off (M switches it at any moment)",
     [](options& o, const std::string&, std::string&) { return o.mute = true; }},
    {"--speed", nullptr, "N", "start at game speed N, 1 to 9 (default 4; F2 in the menu changes it)",
     [](options& o, const std::string& value, std::string& problem) {
         if (wholenumber(value, 1, 9, o.speed)) return true;
         problem = "--speed needs a whole number from 1 to 9, not '" + value + "'";
         return false;
     }},
    {"--quick-retry", nullptr, nullptr,
     "after a death, skip the story screens already seen and show the death card for half a second",
     [](options& o, const std::string&, std::string&) { return o.quickretry = true; }},
    {"--record", nullptr, "FILE", "record the game as it is played into FILE",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.record, value, problem); }},
    {"--force", nullptr, nullptr, "let --record or --trace overwrite FILE",
     [](options& o, const std::string&, std::string&) { return o.force = true; }},
    {"--replay", nullptr, "FILE", "show a recording in the window (Esc ends it)",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.replay, value, problem); }},
    {"--verify", nullptr, "FILE", "play a recording through without a window and print what happened",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.verify, value, problem); }},
    {"--json", nullptr, nullptr, "with --verify: print one JSON object saying what the recording showed",
     [](options& o, const std::string&, std::string&) { return o.json = true; }},
    {"--trace", nullptr, "FILE", "with --verify: write the state of every frame into FILE, one JSON object a line",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.trace, value, problem); }},
    {"--demo", nullptr, nullptr, "show the fastest possible run of the whole campaign",
     [](options& o, const std::string&, std::string&) { return o.demo = true; }},
    {"--stage", nullptr, "FILE",
     "play a stage file as a campaign of one stage, then the menu; with --replay or --verify, the stage file the "
     "recording plays",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.stage, value, problem); }},
    {"--par", nullptr, nullptr, "with --stage: prove the stage first and keep its par beside it",
     [](options& o, const std::string&, std::string&) { return o.par = true; }},
    {"--practice", nullptr, "N|FILE", "practise stage N (1 to 4) or a stage file, then the menu",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.practice, value, problem); }},
    {"--edit", nullptr, "FILE", "open the stage editor on a stage file (a new stage when FILE is not there)",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.edit, value, problem); }},
    {"--share", nullptr, "FILE",
     "share a stage file (proven, or won in practice) on the board the settings name, print its answer and exit",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.share, value, problem); }},
    {"--submit", nullptr, "RUN", "send a recording to the board the settings name, print its answer and exit",
     [](options& o, const std::string& value, std::string& problem) { return filename(o.submit, value, problem); }},
    {"--scores", nullptr, nullptr, "print the high-score table, each entry's run verified, and exit",
     [](options& o, const std::string&, std::string&) { return o.scores = true; }},
    {"--keys", nullptr, nullptr, "print the keys and gamepad buttons in force, the settings file's included, and exit",
     [](options& o, const std::string&, std::string&) { return o.keys = true; }},
};

// Options that make no sense together.
bool fittogether(const options& o, std::string& problem)
{
    // Each test counts as 0 or 1, so --record with --demo makes 2 and is refused. The rules on
    // --practice, --edit and the board use the count again.
    int sources = !o.record.empty() + !o.replay.empty() + !o.verify.empty() + o.demo;
    if (sources > 1) {
        problem = "only one of --record, --replay, --verify and --demo can be given";
        return false;
    }
    // A --trace passes here even without --verify; the next rule catches that.
    if (o.force && o.record.empty() && o.trace.empty()) {
        problem = "--force goes with --record or --trace";
        return false;
    }
    if ((o.json || !o.trace.empty()) && o.verify.empty()) {
        problem = "--json and --trace go with --verify";
        return false;
    }
    // --record is left out of the test, so a stage can be proved first and then recorded.
    if (o.par && (o.stage.empty() || !o.replay.empty() || !o.verify.empty())) {
        problem = "--par goes with --stage, and with no recording played back";
        return false;
    }
    // A speed of 0 means not given. --record is allowed with both options, since it makes a new
    // recording instead of playing one back.
    if ((o.speed || o.quickretry) && (!o.replay.empty() || !o.verify.empty() || o.demo)) {
        problem = "--speed and --quick-retry do not go with a recording: it starts as it was made";
        return false;
    }
    if (!o.stage.empty() && o.demo) {
        problem = "--stage plays a stage file; the demo plays the campaign";
        return false;
    }
    if (!o.practice.empty() && (!o.stage.empty() || sources > 0)) {
        problem = "--practice is kept out of recordings, and plays no other stage";
        return false;
    }
    const bool board = !o.share.empty() || !o.submit.empty();
    // The + binds tighter than the >, so this asks whether both --share and --submit were given.
    // --force, --json and --trace need no test: the rules above tie them to --record or --verify,
    // which `sources` counts.
    if (board && (!o.share.empty() + !o.submit.empty() > 1 || sources > 0 || !o.stage.empty() || !o.practice.empty() ||
                  !o.edit.empty() || o.par)) {
        problem = "--share and --submit go alone: one file to the board";
        return false;
    }
    if (!o.edit.empty() && (!o.stage.empty() || !o.practice.empty() || sources > 0)) {
        problem = "--edit opens the stage editor alone, with no recording and no other stage";
        return false;
    }
    return true;
}

}  // namespace

bool parseoptions(const std::vector<std::string>& args, options& into, std::string& problem)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool inlinevalue = false;
        // --scale=2 is read as --scale 2.
        std::size_t equals = name.find('=');
        // Only long options are split, so "-h=x" stays whole and is unknown. The first "="
        // divides, so "--record=a=b" gives the file name "a=b".
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            inlinevalue = true;
        }
        const optionrow* row = nullptr;
        // Names must match in full; there are no abbreviations, and a bare file name ends up as an
        // unknown option. The null test comes first because a std::string must not be compared
        // with a null pointer.
        for (const optionrow& r : table)
            if (name == r.name || (r.shortname && name == r.shortname)) row = &r;
        if (!row) {
            problem = "unknown option '" + args[i] + "'";
            return false;
        }
        if (row->value && !inlinevalue) {
            if (i + 1 >= args.size()) {
                problem = name + " needs a value (" + row->value + ")";
                return false;
            }
            // Takes the next argument whatever it looks like and steps past it, so the loop does
            // not read it as an option. Refusing "--force" as a file name is left to the row's
            // function.
            value = args[++i];
        } else if (!row->value && inlinevalue) {
            problem = name + " takes no value";
            return false;
        }
        // Writes straight into the caller's options: a repeated option overwrites its earlier
        // value, and after a failure the fields already set stay set.
        if (!row->apply(into, value, problem)) return false;
    }
    return fittogether(into, problem);
}

std::string usage()
{
    std::string text = "Usage: evneb [OPTION]...\nThe EV & NEB platform game.\n\nOptions:\n";
    for (const optionrow& r : table) {
        std::string left = std::string("  ") + (r.shortname ? std::string(r.shortname) + ", " : "") + r.name +
                           (r.value ? std::string(" ") + r.value : "");
        // Help texts start at column 20. "  --practice N|FILE" has 19 characters and gets one
        // space; a left part of 20 or more would get two, so it never runs into its help.
        if (left.size() < 20)
            left.resize(20, ' ');
        else
            left += "  ";
        text += left + r.help + "\n";
    }
    text += "\nThe settings file is $XDG_CONFIG_HOME/evneb/settings.cfg (~/.config/evneb/settings.cfg).\n";
    text += "The high scores and the runs are kept in $XDG_DATA_HOME/evneb/ (~/.local/share/evneb/).\n";
    return text;
}

// The literal is made a std::string first, so that + joins text even if the version is a plain
// character array.
std::string versionline() { return std::string("EV & NEB ") + services::gameversion; }

}  // namespace evneb
