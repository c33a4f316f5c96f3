// Stage files: every fault a stage file can hold is refused with one message
// naming its line and word, at the first fault in reading order; the limits
// hold exactly; every built-in stage reads, writes and reads back the same;
// and the program refuses a broken campaign stage before any window opens.
#include "services/stagefiles.h"
#include "program.h"
#include "services/datafiles.h"
#include "services/objectkinds.h"
#include "services/parfiles.h"
#include "tests/support.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace services {

// Two stages are the same when every value the reader gives is.
bool operator==(const stageobject& a, const stageobject& b)
{
    // Equality goes field by field through tied references, so nothing is copied. A field added to
    // stageobject must be added to both ties, or the round trips below would pass while the writer
    // dropped it.
    return std::tie(a.kind, a.name, a.x, a.y, a.x2, a.y2, a.vertical, a.tiles, a.phase, a.picture) ==
           std::tie(b.kind, b.name, b.x, b.y, b.x2, b.y2, b.vertical, b.tiles, b.phase, b.picture);
}
// These operators stand in namespace services so that std::vector's own comparison, used for the
// lists of a stagefile, finds them through the element type.
bool operator==(const enemymove& a, const enemymove& b)
{
    return std::tie(a.name, a.direction, a.extra) == std::tie(b.name, b.direction, b.extra);
}
// The part counts as well as the name: L3.beam and L3.emitters are different steps, though both
// name the same laser.
bool operator==(const drawstep& a, const drawstep& b) { return std::tie(a.name, a.part) == std::tie(b.name, b.part); }
bool operator==(const stagefile& a, const stagefile& b)
{
    // Both ties must list the fields in the same order: two strings swapped on one side would
    // still compile and compare different settings. The lists compare element by element, so order
    // counts too, as it does for the stage.
    return std::tie(a.about, a.number, a.title, a.stagecard, a.levelcard, a.background, a.music, a.lives, a.countdown,
                    a.introline, a.closing, a.objects, a.holdlist, a.holdchain, a.moves, a.hazards, a.lethal, a.draw) ==
           std::tie(b.about, b.number, b.title, b.stagecard, b.levelcard, b.background, b.music, b.lives, b.countdown,
                    b.introline, b.closing, b.objects, b.holdlist, b.holdchain, b.moves, b.hazards, b.lethal, b.draw);
}

}  // namespace services

namespace evneb {
namespace {

namespace fs = std::filesystem;
using services::badstagefile;
using services::readstagefile;

// The data folder is asked for at each call instead of being kept, so after
// services::setdatafolder the same call leads to the new folder.
fs::path stagefolder() { return fs::path(services::datafolder()) / "stages"; }

// The raw text with its comments and spacing, not a parsed stage: the tests edit it by line number
// and compare it byte for byte with the writer's output.
std::string stagetext(int number) { return readtext(stagefolder() / ("stage" + std::to_string(number) + ".stage")); }

// Splits at '\n' and drops it. A line end at the very end adds no empty last line, while blank
// lines in the middle are kept: "a\n\nb\n" gives "a", "" and "b". A carriage return stays in its
// line, and an empty text gives no lines at all.
std::vector<std::string> linesof(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The reverse of linesof for a text that ends in a line end: every line gets one, the last
// included. Comparisons of a joined text with the writer's output depend on that.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Line `line` (from 1) of the text replaced by `now`.
struct edit {
    // A row that gives fewer than three edits leaves the others at this 0, which changed() skips.
    int line = 0;
    // The whole new line, without its line end. The text is borrowed, not copied, so what it
    // points to must live as long as the table does.
    const char* now = nullptr;
};

// One row is one fault: changed() makes the text from `stage` and `edits`, and the test expects
// the reader to throw exactly `line` and `word`, with `says` somewhere in the message.
struct badfile {
    // Shown beside a failed check to tell which row it came from; it plays no part in the
    // comparison.
    const char* fault;
    int stage;      // the campaign stage whose file is changed
    edit edits[3];  // the changed lines (a line of 0: none)
    int line;       // where the message must point (0: the whole file)
    // Compared whole, in the spelling the file has. For something that is missing there is no such
    // word, and the keyword or kind is named instead: 'music' or 'hero'.
    const char* word;
    const char* says;  // the message holds this
};

// 41 letters, one past the title's limit of 40. Both long strings must stay above the table, which
// takes their c_str(): variables of one file are set up in the order they are written.
const std::string longtitle = "title " + std::string(41, 'w');
// 206 characters: "beyond" starts at the 201st.
const std::string longcomment = "# " + std::string(197, '-') + " beyond";

// clang-format off
// Stage 1's lines: 4 evneb-stage, 5-12 the settings, 16 the hero, 17-20 the
// patrollers, 22-24 the lasers, 26-30 the floors, 32 the key, 33 the exit,
// 36 holdlist, 37 holdchain, 39-42 move, 43 hazards, 44 lethal, 45-46 draw.
// Stage 2: 17 the chaser C1, 33 the spike T1, 46 the chaser's move.
// Stage 4: 13 intro, 37 the fading spike S1, 53 draw.
const badfile badfiles[] = {
    // fault                                    stage edits                                                                             line word              says
    // The text itself.
    {"a control byte",                           1, {{6, "title        ware\x01house"}},                                                   6, "0x01",           "not plain text"},
    {"a byte beyond ASCII",                      1, {{6, "title        entrep\xc3\xb4t"}},                                                 6, "0xc3",           "not plain text"},
    {"a carriage return inside a line",          1, {{7, "cards stg1\rlvl1"}},                                                             7, "0x0d",           "not plain text"},
    {"a line over 200 characters",               1, {{14, longcomment.c_str()}},                                                          14, "beyond",         "longer than 200 characters"},
    {"another kind of file",                     1, {{4, "evneb-level 1"}},                                                                4, "evneb-level",    "not an EV & NEB stage file"},
    {"a later format",                           1, {{4, "evneb-stage 2"}},                                                                4, "2",              "format 2"},
    {"a first line without its format",          1, {{4, "evneb-stage"}},                                                                  4, "evneb-stage",    "names no format"},
    {"a first line with more",                   1, {{4, "evneb-stage 1 warehouse"}},                                                      4, "warehouse",      "holds more than 'evneb-stage 1'"},
    {"a line of no known kind",                  1, {{12, "closeing 2000"}},                                                              12, "closeing",       "does not start a line"},
    {"a word after the line's last",             1, {{12, "closing 2000 # ms"}},                                                          12, "#",              "holds more than 'closing MS'"},
    // The settings.
    {"a setting given twice",                    1, {{12, "number 2"}},                                                                   12, "number",         "set twice (line 5"},
    {"a stage number past 4",                    1, {{5, "number 5"}},                                                                     5, "5",              "from 1 to 4"},
    {"a title too long",                         1, {{6, longtitle.c_str()}},                                                              6, "title",          "longer than 40"},
    {"a title of nothing",                       1, {{6, "title   "}},                                                                     6, "title",          "has no text"},
    {"a tab inside the title",                   1, {{6, "title ware\thouse"}},                                                            6, "title",          "plain ASCII"},
    {"an unknown music",                         1, {{9, "music jazz"}},                                                                   9, "jazz",           "one of none, menu"},
    {"a lives name in small letters",            1, {{10, "lives Ev"}},                                                                   10, "Ev",             "capital letters"},
    {"an unknown goal",                          1, {{11, "goal door"}},                                                                  11, "door",           "'exit' or 'countdown N'"},
    {"a countdown from 0",                       1, {{11, "goal countdown 0"}},                                                           11, "0",              "countdown is a whole number from 1 to 9999"},
    {"a countdown with no number",               1, {{11, "goal countdown"}},                                                             11, "goal",           "cut short"},
    {"a huge closing rest",                      1, {{12, "closing 99999999"}},                                                           12, "99999999",       "from 0 to 10000"},
    {"a picture with its extension",             1, {{8, "background warehouse.bmp"}},                                                     8, "warehouse.bmp",  "without .bmp"},
    {"a picture in capitals",                    1, {{7, "cards STG1 lvl1"}},                                                              7, "STG1",           "lower-case"},
    {"cards cut short",                          1, {{7, "cards stg1"}},                                                                   7, "cards",          "cut short"},
    {"an intro too long",                        4, {{13, "intro Survive until backup comes, and then some more, and more, and more!"}},  13, "intro",          "longer than 58"},
    {"a missing setting",                        1, {{9, "# no music"}},                                                                   0, "music",          "no 'music' line"},
    // The objects' lines.
    {"an object line cut short",                 1, {{16, "hero H 10 350"}},                                                              16, "hero",           "cut short (it is 'hero NAME X Y PICTURE')"},
    {"an object line with more",                 1, {{16, "hero H 10 350 ev big"}},                                                       16, "big",            "holds more than"},
    {"a name starting with a digit",             1, {{17, "patroller 1P 550 400 enemy1"}},                                                17, "1P",             "a letter and up to seven"},
    {"a name of nine characters",                1, {{17, "patroller Patroller 550 400 enemy1"}},                                         17, "Patroller",      "a letter and up to seven"},
    {"a name with a dot",                        1, {{17, "patroller P.1 550 400 enemy1"}},                                               17, "P.1",            "a letter and up to seven"},
    {"a list's word as a name",                  1, {{33, "exit fall 440 190 exit"}},                                                     33, "fall",           "word of the lethal list"},
    {"a name used twice",                        1, {{18, "patroller P1 800 320 enemy1"}},                                                18, "P1",             "names two objects (line 17"},
    {"a second hero",                            1, {{19, "hero H2 20 20 neb"}},                                                          19, "H2",             "has a hero already (line 16)"},
    {"a second key",                             1, {{33, "key K2 440 190 key"}},                                                         33, "K2",             "has a key already (line 32)"},
    {"a second exit",                            1, {{32, "exit X0 20 240 exit"}},                                                        33, "X",              "has an exit already (line 32)"},
    {"a hero past its right limit",              1, {{16, "hero H 570 350 ev"}},                                                          16, "570",            "a hero's x is a whole number from -30 to 560"},
    {"a hero below the bottom",                  1, {{16, "hero H 10 481 ev"}},                                                           16, "481",            "a hero's y is a whole number from -480 to 480"},
    {"a patroller beyond a screen away",         1, {{18, "patroller P2 1300 320 enemy1"}},                                               18, "1300",           "a patroller's x is a whole number from -640 to 1280"},
    {"a huge number",                            1, {{18, "patroller P2 99999999999 320 enemy1"}},                                        18, "99999999999",    "whole number"},
    {"a letter in a number",                     1, {{18, "patroller P2 8OO 320 enemy1"}},                                                18, "8OO",            "whole number"},
    {"a plus sign",                              1, {{18, "patroller P2 +800 320 enemy1"}},                                               18, "+800",           "whole number"},
    {"a chaser beyond a screen away",            2, {{17, "chaser C1 610 961 enemy3"}},                                                   17, "961",            "a chaser's y is a whole number from -480 to 960"},
    {"a key off the screen",                     1, {{32, "key K -5 240 key"}},                                                           32, "-5",             "a key's x is a whole number from 0 to 639"},
    {"an exit below the screen",                 1, {{33, "exit X 440 480 exit"}},                                                        33, "480",            "an exit's y is a whole number from 0 to 479"},
    {"a spike off the screen",                   2, {{33, "spike T1 640 200 spike"}},                                                     33, "640",            "a spike's x is a whole number from 0 to 639"},
    {"a fading spike off the screen",            4, {{37, "fadingspike S1 260 -1 30 fadespike"}},                                         37, "-1",             "a fading spike's y"},
    {"a floor of no tiles",                      1, {{26, "floor F1 0 20 400 warehousefloor"}},                                           26, "0",              "a floor's number of tiles is a whole number from 1 to 13"},
    {"a floor of 14 tiles",                      1, {{26, "floor F1 14 20 400 warehousefloor"}},                                          26, "14",             "from 1 to 13"},
    {"a floor whose tiles fall below",           1, {{26, "floor F1 3 20 430 warehousefloor"}},                                           26, "430",            "a floor's y is a whole number from -50 to 429"},
    {"a floor left of the screen",               1, {{26, "floor F1 3 -150 400 warehousefloor"}},                                         26, "-150",           "none of the floor's tiles is on the screen"},
    {"a floor right of the screen",              1, {{26, "floor F1 3 640 400 warehousefloor"}},                                          26, "640",            "a floor's x is a whole number from -640 to 639"},
    {"a laser of neither kind",                  1, {{22, "laser L1 320 200 320 400 diagonal 35"}},                                       22, "diagonal",       "vertical or horizontal"},
    {"a slanting vertical laser",                1, {{22, "laser L1 320 200 330 400 vertical 35"}},                                       22, "330",            "the same x"},
    {"a vertical laser upside down",             1, {{22, "laser L1 320 400 320 200 vertical 35"}},                                       22, "200",            "below its first"},
    {"a vertical laser of no length",            1, {{22, "laser L1 320 200 320 200 vertical 35"}},                                       22, "200",            "below its first"},
    {"a slanting horizontal laser",              1, {{22, "laser L1 100 200 300 210 horizontal 35"}},                                     22, "210",            "the same y"},
    {"a horizontal laser backward",              1, {{22, "laser L1 300 200 100 200 horizontal 35"}},                                     22, "100",            "right of its first"},
    {"a laser right of the screen",              1, {{22, "laser L1 700 200 700 400 vertical 35"}},                                       22, "700",            "starts right of the screen"},
    {"a laser above the screen",                 1, {{22, "laser L1 320 -300 320 -10 vertical 35"}},                                      22, "-10",            "ends above the screen"},
    {"a laser below the screen",                 1, {{22, "laser L1 100 480 300 480 horizontal 35"}},                                     22, "480",            "starts below the screen"},
    {"a laser left of the screen",               1, {{22, "laser L1 -300 200 -1 200 horizontal 35"}},                                     22, "-1",             "ends left of the screen"},
    {"a laser's end past a screen away",         1, {{22, "laser L1 320 -481 320 400 vertical 35"}},                                      22, "-481",           "a laser's y1 is a whole number from -480 to 960"},
    {"a laser's phase of 60",                    1, {{22, "laser L1 320 200 320 400 vertical 60"}},                                       22, "60",             "a laser's phase is a whole number from 0 to 59"},
    {"a fading spike's phase below 0",           4, {{37, "fadingspike S1 260 200 -1 fadespike"}},                                        37, "-1",             "a fading spike's phase is a whole number from 0 to 59"},
    // The lists.
    {"a list naming no object",                  1, {{44, "lethal P1 L2 P9"}},                                                            44, "P9",             "no object is called 'P9'"},
    {"a list naming an object before its line",  1, {{14, "hazards L1"}},                                                                 14, "L1",             "named before its own line (line 22)"},
    {"a list naming nothing",                    1, {{43, "hazards"}},                                                                    43, "hazards",        "names nothing"},
    {"a key held as a floor",                    1, {{36, "holdlist F2 F1 K"}},                                                           36, "K",              "'K' is a key, and holdlist names only floors"},
    {"a patroller as a hazard",                  1, {{43, "hazards L1 P1"}},                                                              43, "P1",             "names only lasers and fading spikes"},
    {"a floor in the lethal chain",              1, {{44, "lethal P1 F1"}},                                                               44, "F1",             "names only what kills"},
    {"the fall in the holding chain",            1, {{37, "holdchain F1 fall"}},                                                          37, "fall",           "stands only in the lethal list"},
    {"a floor moved",                            1, {{39, "move F1 left 0"}},                                                             39, "F1",             "names only patrollers and chasers"},
    {"a patroller moved sideways",               1, {{39, "move P1 sideways 0"}},                                                         39, "sideways",       "left, up, right or down"},
    {"a patroller's extra speed past 50",        1, {{42, "move P4 left 51"}},                                                            42, "51",             "extra speed is a whole number from 0 to 50"},
    {"a patroller moved without its extra",      1, {{39, "move P1 left"}},                                                               39, "move",           "cut short"},
    {"a chaser moved in a direction",            2, {{46, "move C1 left 0"}},                                                             46, "left",           "holds more than 'move CHASER'"},
    {"a laser drawn whole",                      1, {{46, "draw L3 lives"}},                                                              46, "L3",             "drawn in two steps, L3.beam and L3.emitters"},
    {"a laser's unknown part",                   1, {{46, "draw L3.glow lives"}},                                                         46, "L3.glow",        "drawn in two steps"},
    {"a part of the hero",                       1, {{46, "draw L3.emitters H.beam"}},                                                    46, "H.beam",         "only a laser is drawn in parts"},
    {"a part of nothing",                        1, {{46, "draw L3.emitters .beam"}},                                                     46, ".beam",          "names an object or one of shield, lives and distance"},
    {"the lives in parts",                       1, {{46, "draw L3.emitters lives.beam"}},                                                46, "lives.beam",     "drawn whole"},
    {"the fall drawn",                           1, {{46, "draw L3.emitters fall"}},                                                      46, "fall",           "stands only in the lethal list"},
    {"the backup distance in an exit stage",     1, {{46, "draw L3.emitters lives distance"}},                                            46, "distance",       "won at its exit has no backup distance"},
    {"a shield in a countdown stage",            4, {{53, "draw H shield lives distance"}},                                               53, "shield",         "won by its countdown has no shield"},
    // The stage as a whole.
    {"no hero",                                  1, {{16, "#"}, {45, "draw F1 K X P1"}},                                                   0, "hero",           "the stage has no hero"},
    {"a key without an exit",                    1, {{33, "#"}, {45, "draw K H"}},                                                        32, "K",              "a key but no exit"},
    {"an exit without a key",                    1, {{32, "#"}, {45, "draw X H"}},                                                        33, "X",              "an exit but no key"},
    {"neither an exit nor a countdown",          1, {{32, "#"}, {33, "#"}, {45, "draw H"}},                                               11, "exit",           "neither an exit nor a countdown"},
    {"a countdown stage with a key",             1, {{11, "goal countdown 200"}},                                                         32, "K",              "won by its countdown has no key"},
    {"a countdown stage with an exit",           1, {{11, "goal countdown 200"}, {32, "#"}, {45, "draw X H"}},                            33, "X",              "won by its countdown has no exit"},
};
// clang-format on

std::string changed(const badfile& b)
{
    // Lines are replaced and not taken out, so the lines after an edit keep their numbers and a
    // row can name them as they stand in the campaign file. This is why a row removes an object by
    // putting "#" in its place.
    std::vector<std::string> lines = linesof(stagetext(b.stage));
    // Edits are independent of each other and count from 1. Should a campaign file become shorter
    // than a row expects, at() throws and the test fails instead of writing past the end.
    for (const edit& e : b.edits)
        if (e.line) lines.at(e.line - 1) = e.now;
    // The joined text goes straight to the reader, so no changed file is written to disk.
    return joined(lines);
}

// The rows also fix which fault wins when an edit causes several: a stage without its hero must
// not also draw it, or the draw line would be reported first. Any other exception than
// badstagefile ends the test as a failure.
TEST(StageFile, EachFaultNamesItsLineAndWord)
{
    for (const badfile& b : badfiles) {
        // Adds the row's description to each failure below, since the checks themselves stand on
        // the same source lines for the whole table.
        SCOPED_TRACE(b.fault);
        try {
            readstagefile(changed(b), "my.stage");
            // Reached when the reader accepts the text. The failure does not end the test, so the
            // remaining rows are still tried.
            ADD_FAILURE() << "the file was read";
        } catch (const badstagefile& bad) {
            // The name handed in comes back unchanged in the fault, which is how the program can
            // tell the player which file to open.
            EXPECT_EQ(bad.file, "my.stage");
            EXPECT_EQ(bad.line, b.line) << bad.what;
            EXPECT_EQ(bad.word, b.word) << bad.what;
            // A part of the message is enough here, so the wording around it may change without
            // touching the table: "from 1 to 4" is all that the row for stage number 5 asks for.
            EXPECT_NE(bad.what.find(b.says), std::string::npos) << bad.what;
            // One plain sentence, to follow the file, the line and the word.
            EXPECT_EQ(bad.what.find('\n'), std::string::npos) << bad.what;
            // The message follows "line N, at 'WORD': ", so it starts with a small letter or a
            // quoted word and has no full stop. The cast is needed because islower is undefined
            // for a negative char. For an empty message what[0] is the null terminator, which
            // fails the first half, so back() is not reached.
            EXPECT_TRUE((std::islower(static_cast<unsigned char>(bad.what[0])) || bad.what[0] == '\'') &&
                        bad.what.back() != '.')
                << bad.what;
        }
    }
}

// These texts give the reader no line to blame, so the line is 0 and the message is compared
// whole. The second case has a comment and a blank line: text that is not empty, yet holds no
// first line of the format.
TEST(StageFile, EmptyAndHeaderlessFilesAreRefusedAsWholes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "the file is empty"},
        {"# a stage to come\n\n", "the file has no 'evneb-stage 1' line"},
    };
    for (auto [text, says] : cases) {
        try {
            readstagefile(text, "my.stage");
            ADD_FAILURE() << "read: " << text;
        } catch (const badstagefile& bad) {
            EXPECT_EQ(bad.line, 0);
            EXPECT_EQ(bad.what, says);
        }
    }
}

// A fault as "line N at 'WORD': WHAT"; "" when the text is read.
std::string fault(const std::string& text)
{
    // Puts line, word and message into one string, so that a limit can be tested with a single
    // comparison on each side: "" just inside it, the full fault just outside.
    try {
        readstagefile(text, "my.stage");
    } catch (const badstagefile& bad) {
        return "line " + std::to_string(bad.line) + " at '" + bad.word + "': " + bad.what;
    }
    return "";
}

// Each limit is tried at its last allowed value and one past it, so a comparison that is off by
// one fails on one side or the other.
TEST(StageFile, TheLimitsHoldExactly)
{
    const std::vector<std::string> stage1 = linesof(stagetext(1));
    // `after` is the number of lines kept in front, so the first inserted line gets the number
    // after + 1: with(13, ...) puts its line at 14.
    auto with = [&](int after, const std::vector<std::string>& more) {
        // A fresh copy for each call; the insertions of one case do not reach the next.
        std::vector<std::string> lines = stage1;
        lines.insert(lines.begin() + after, more.begin(), more.end());
        return joined(lines);
    };
    // Stage 1 has 15 objects: 49 spikes make 64, the 50th is one too many.
    std::vector<std::string> spikes;
    // The names T1 to T50 are all different and none is used in stage 1, so the count of objects
    // is the one thing that can be refused.
    for (int i = 1; i <= 50; ++i) spikes.push_back("spike T" + std::to_string(i) + " 300 300 spike");
    EXPECT_EQ(fault(with(33, std::vector<std::string>(spikes.begin(), spikes.end() - 1))), "");
    EXPECT_EQ(fault(with(33, spikes)), "line 83 at 'T50': a stage holds at most 64 objects");

    // 256 names in one list, over several lines, and one more: stage 1's
    // three hazards and 63 lines more.
    std::vector<std::string> hazards(63, "hazards L1 L2 L3 L1");
    // The list has 3 names from stage 1 and 63 x 4 = 252 from the new lines, 255 together; this
    // one makes it 256. Names may repeat in a list, which lets three lasers fill it.
    hazards.back() += " L1";
    EXPECT_EQ(fault(with(43, hazards)), "");
    // The 257th name is L2 while the 256th is L1, so the word in the fault shows that the limit
    // was not applied one name early.
    hazards.back() += " L2";
    EXPECT_EQ(fault(with(43, hazards)), "line 106 at 'L2': the hazards list names at most 256 steps");

    // A line of 200 characters, with a line end of either kind, and one of 201.
    EXPECT_EQ(fault(with(13, {"#" + std::string(199, '-')})), "");
    // The line is 201 bytes long with its carriage return, yet it is read: a carriage return that
    // belongs to the line end does not count towards the 200.
    EXPECT_EQ(fault(with(13, {"#" + std::string(199, '-') + "\r"})), "");
    // The word at fault is the one that reaches past the 200th character, here the whole line of
    // 201. The message quotes its first 32 characters, '#' and 31 dashes, so a fault stays
    // readable however long the word is.
    EXPECT_EQ(fault(with(13, {"#" + std::string(200, '-')})),
              "line 14 at '#" + std::string(31, '-') + "': the line is longer than 200 characters");

    // No file over 64 KiB is a stage file.
    std::string big = stagetext(1) + "#" + std::string(64 * 1024, '\n');
    EXPECT_EQ(fault(big), "line 0 at '': it is too large to be a stage file");
}

TEST(StageFile, CarriageReturnLineEndsReadAsPlainOnes)
{
    std::string text = stagetext(3), crlf;
    // Every '\n' becomes "\r\n" and the other characters are copied as they are. Both branches
    // build a string because the two sides of ?: need a common type.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The two names differ on purpose: they serve for messages and are not part of the stage, so
    // equality must not depend on them.
    EXPECT_TRUE(readstagefile(crlf, "crlf.stage") == readstagefile(text, "lf.stage"));
}

// Every stage the game ships: the campaign's four and the examples beside them.
std::vector<fs::path> builtinstages()
{
    // The walk goes into subfolders too, so a stage added anywhere below the folder is tested
    // without being listed here. A missing folder makes the iterator throw.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(stagefolder()))
        if (entry.path().extension() == ".stage") files.push_back(entry.path());
    // Directory order is not specified; sorting gives the same order of failures on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

// Two properties are tested: writing loses nothing the reader gives, and the writer's text is a
// fixed point, so reading and writing it again changes no byte. The files themselves need not be
// in the writer's layout here; the next test asks that of the campaign.
TEST(StageFile, EveryBuiltInStageReadsBackTheSameAfterWriting)
{
    std::vector<fs::path> files = builtinstages();
    // Without this an empty folder would pass, as the loop would have nothing to check.
    ASSERT_GE(files.size(), 4u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const services::stagefile first = services::loadstagefile(file.string());
        const std::string written = services::writestagefile(first);
        // The comparison is as strict as the operators at the top of the file: a value they leave
        // out could be lost in writing without being noticed.
        EXPECT_TRUE(readstagefile(written, "written") == first);
        // A stage that came from the reader must have no problem, or the two checks would disagree
        // about the same rules.
        EXPECT_EQ(services::stageproblem(first), "");
        EXPECT_EQ(services::writestagefile(readstagefile(written, "written")), written);
    }
}

// Stricter than the round trip above: the shipped text itself must match the writer byte for byte,
// with its comments, column rows and spacing. A campaign file edited by hand therefore has to keep
// the writer's layout.
TEST(StageFile, TheCampaignFilesAreWhatTheWriterWrites)
{
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE("stage " + std::to_string(number));
        const std::string text = stagetext(number);
        EXPECT_EQ(services::writestagefile(readstagefile(text, "campaign")), text);
    }
}

// The cards may be left out (the intro then shows the title): read as none,
// and written back without the line.
TEST(StageFile, TheCardsMayBeLeftOut)
{
    std::vector<std::string> lines = linesof(stagetext(1));
    ASSERT_EQ(lines.at(6), "cards        stg1 lvl1");
    lines.erase(lines.begin() + 6);
    const std::string text = joined(lines);
    const services::stagefile s = readstagefile(text, "no cards");
    EXPECT_EQ(s.stagecard, "");
    EXPECT_EQ(s.levelcard, "");
    // Holds because the campaign file is already in the writer's layout: with the one line gone,
    // the rest must come out unchanged, with neither an empty cards line nor a gap.
    EXPECT_EQ(services::writestagefile(s), text);
}

// Objects a list leaves out by mistake are named, with the list; the game's
// own stages have none.
TEST(StageFile, ObjectsAListLeavesOutAreWarnedAbout)
{
    // An empty list is expected, so a stage shipped with a forgotten name fails here, and so does
    // a new warning that is too eager.
    for (const fs::path& file : builtinstages())
        EXPECT_EQ(services::stagewarnings(services::loadstagefile(file.string())), std::vector<std::string>{}) << file;
    // Settings and the four objects that the rows share, but no lists. A row adds its own objects
    // first and then its lists, because a list may not name an object before that object's line.
    const std::string head =
        "evneb-stage 1\nnumber 1\ntitle mistakes\nbackground warehouse\nmusic none\nlives EV\ngoal exit\n"
        "hero H 20 350 ev\nfloor F1 12 0 400 warehousefloor\nkey K 300 400 key\nexit X 500 350 exit\n";
    struct mistake {
        // Serves twice: as the file name given to the reader and as the label of a failed row.
        const char* name;
        std::string rest;
        // The warnings in the order expected. The comparison is exact, so an extra warning fails
        // as much as a missing one.
        std::vector<std::string> said;
    };
    // The first row is the control: with complete lists nothing is said, so in the other rows the
    // warning comes from what the row changed. It also shows that a floor needs just one of the
    // two holding lists, as F1 is in holdchain alone.
    const mistake table[] = {
        {"none", "holdchain F1\nlethal fall\ndraw F1 K X H lives\n", {}},
        {"a patroller that cannot hurt",
         "patroller P1 400 350 enemy1\nholdchain F1\nmove P1 left 0\nlethal fall\ndraw F1 K X H P1 lives\n",
         {"P1, a patroller, is not in the lethal list: it cannot hurt the hero"}},
        {"an invisible key",
         "holdchain F1\nlethal fall\ndraw F1 X H lives\n",
         {"K, a key, is not in the draw list: it is never drawn"}},
        {"an enemy standing still",
         "chaser C1 400 100 enemy3\nholdchain F1\nlethal fall C1\ndraw F1 K X H C1 lives\n",
         {"C1, a chaser, has no move line: it never moves"}},
        {"a floor that holds nothing",
         "floor F2 2 100 250 warehousefloor\nholdchain F1\nlethal fall\ndraw F1 F2 K X H lives\n",
         {"F2, a floor, is in neither the holdlist nor the holdchain: it holds nothing, and the hero falls through "
          "it"}},
        {"one object, two mistakes, in the order of the lists",
         "spike T1 200 300 spike\nholdchain F1\nlethal fall\ndraw F1 K X H lives\n",
         {"T1, a spike, is not in the lethal list: it cannot hurt the hero",
          "T1, a spike, is not in the draw list: it is never drawn"}},
    };
    // The read must succeed in each row: such a stage is legal and only warned about. If the
    // reader refused one, its exception would fail the test.
    for (const mistake& m : table)
        EXPECT_EQ(services::stagewarnings(readstagefile(head + m.rest, m.name)), m.said) << m.name;
}

// One object of every kind of the catalog (services/objectkinds.h) that a
// stage may have several of, named by no order: each is written in its
// kind's columns under their column row, reads back the same, and is warned
// of each order its kind joins, in the order of the lists.
TEST(StageFile, EveryKindIsWrittenInItsColumnsAndWarnedOfItsOrders)
{
    // Complete in its own lists, like the row "none" of the test before, so the warnings expected
    // at the end all come from the objects added below.
    services::stagefile s = readstagefile(
        "evneb-stage 1\nnumber 1\ntitle kinds\nbackground warehouse\nmusic none\nlives EV\ngoal exit\n"
        "hero H 20 350 ev\nfloor F1 12 0 400 warehousefloor\nkey K 300 400 key\nexit X 500 350 exit\n"
        "holdchain F1\nlethal fall\ndraw F1 K X H lives\n",
        "kinds");
    // The kinds come from the catalog and not from a list in the test, so a kind added there is
    // tried too and asks for its own lines in the warnings below.
    for (const services::kindrow& row : services::catalog()) {
        // A kind a stage may hold one of would be refused as a second one, since the stage above
        // already has its hero, key and exit.
        if (row.single) continue;
        // Only the values the kind has columns for are set; the others keep their defaults. The
        // writer has no column for them, so a value set there would be lost and the stage would
        // not read back the same.
        services::stageobject o;
        o.kind = row.kind;
        // The kind's prefix and a 9: P9 for a patroller, F9 for a floor. The 9 keeps the new floor
        // apart from F1.
        o.name = row.prefix + std::string("9");
        o.x = o.y = 100;
        auto has = [&row](const char* column) { return services::hascolumn(row.kind, column); };
        // Ends at (100, 250), straight below the start at (100, 100), as a vertical laser must.
        // `vertical` keeps its default, and the expected row shows the laser written as vertical.
        if (has("x2")) std::tie(o.x2, o.y2) = std::pair(100, 250);
        if (has("tiles")) o.tiles = 2;
        if (has("phase")) o.phase = 7;
        // One name serves all the kinds: the picture is just a word to the reader and the writer,
        // and is not loaded here.
        if (has("picture")) o.picture = "spike";
        s.objects.push_back(o);
    }
    // The stage was put together in memory and not read, so this also tests the writer on objects
    // that no file held before.
    const std::string text = services::writestagefile(s);
    EXPECT_TRUE(readstagefile(text, "written") == s) << text;
    // Each block is looked for by itself, which leaves the text between blocks free. Inside a
    // block the lines must follow each other directly: patroller and chaser share their columns
    // and so one column row, while a kind with other columns gets a row of its own.
    for (const char* table : {
             "patroller    P9       100   100  spike\n"
             "chaser       C9       100   100  spike\n",
             "#            name      x1    y1    x2    y2  kind      phase\n"
             "laser        L9       100   100   100   250  vertical      7\n"
             "#            name       x     y  picture\n"
             "spike        S9       100   100  spike\n"
             "#            name       x     y phase  picture\n"
             "fadingspike  D9       100   100     7  spike\n"
             "#            name   tiles     x     y  picture\n"
             "floor        F9         2   100   100  spike\n",
         })
        EXPECT_NE(text.find(table), std::string::npos) << table << "in\n" << text;
    // The order is object by object as they were added, and within an object lethal, move, draw.
    // It also fixes who is spared: lasers and spikes get no move warning, and a floor is warned
    // about holding instead of hurting.
    EXPECT_EQ(services::stagewarnings(s), (std::vector<std::string>{
                                              "P9, a patroller, is not in the lethal list: it cannot hurt the hero",
                                              "P9, a patroller, has no move line: it never moves",
                                              "P9, a patroller, is not in the draw list: it is never drawn",
                                              "C9, a chaser, is not in the lethal list: it cannot hurt the hero",
                                              "C9, a chaser, has no move line: it never moves",
                                              "C9, a chaser, is not in the draw list: it is never drawn",
                                              "L9, a laser, is not in the lethal list: it cannot hurt the hero",
                                              "L9, a laser, is not in the draw list: it is never drawn",
                                              "S9, a spike, is not in the lethal list: it cannot hurt the hero",
                                              "S9, a spike, is not in the draw list: it is never drawn",
                                              "D9, a fading spike, is not in the lethal list: it cannot hurt the hero",
                                              "D9, a fading spike, is not in the draw list: it is never drawn",
                                              std::string("F9, a floor, is in neither the holdlist nor the "
                                                          "holdchain: it holds nothing, and the hero falls through it"),
                                              "F9, a floor, is not in the draw list: it is never drawn",
                                          }));
}

// What decides play, in its canonical text: the number, the goal, the
// objects with their places and parameters, and the orders; a change to any
// other line leaves it, and so the play hash, as it was.
TEST(StageFile, ThePlayTextHoldsWhatDecidesPlayAndNothingElse)
{
    // As short as a stage can well be, yet with a comment, every kind of setting the play text
    // must drop, and both holding lists, so that one replacement in it is enough for each row
    // below.
    const std::string small =
        "# a small stage\nevneb-stage 1\nnumber 1\ntitle small\ncards stg1 lvl1\nbackground warehouse\nmusic none\n"
        "lives EV\ngoal exit\nhero H 20 400 ev\nfloor F1 12 20 400 warehousefloor\nkey K 300 400 key\n"
        "exit X 500 350 exit\nholdlist F1\nholdchain F1\nlethal fall\ndraw F1 K X H lives\n";
    const services::stagefile s = readstagefile(small, "small");
    // Gone are the comment, the title, the cards, the background, the music, the lives name and
    // the objects' pictures. The word hazards stands although the stage has no such line: an empty
    // list is still written, so its absence has one fixed form.
    EXPECT_EQ(services::playtext(s),
              "evneb-play 1\nnumber 1\ngoal exit\nhero H 20 400\nfloor F1 12 20 400\nkey K 300 400\n"
              "exit X 500 350\nholdlist F1\nholdchain F1\nhazards\nlethal fall\ndraw F1 K X H lives\n");
    // The play hash is nothing more than the content hash of the play text, so whatever alters
    // that text by a byte makes it a different stage to play.
    EXPECT_EQ(services::playhash(s), services::contenthash(services::playtext(s)));
    struct change {
        const char* from;
        const char* to;
        bool plays;  // the change decides play
    };
    // Some rows come in pairs on the same line, such as the hero with another picture (no change)
    // and the hero one pixel further right (a change). The last row alters nothing but the order
    // of drawing, and that counts as play.
    const change changes[] = {
        {"# a small stage", "# another comment", false},
        {"title small", "title Big One", false},
        {"cards stg1 lvl1\n", "", false},
        {"background warehouse", "background cave", false},
        {"music none", "music safe", false},
        {"lives EV", "lives NEB", false},
        {"goal exit\n", "goal exit\nintro Go on\nclosing 2000\n", false},
        {"hero H 20 400 ev", "hero H 20 400 neb", false},
        {"floor F1 12 20 400 warehousefloor", "floor F1 12 20 400 cavefloor", false},
        {"number 1", "number 2", true},
        {"hero H 20 400 ev", "hero H 21 400 ev", true},
        {"floor F1 12 20 400", "floor F1 11 20 400", true},
        {"key K 300 400", "key K 300 390", true},
        {"holdlist F1\n", "", true},
        {"draw F1 K X H lives", "draw F1 K X lives H", true},
    };
    for (const change& c : changes) {
        std::string text = small;
        // Replaces the first place where `from` occurs. It has to occur: otherwise find gives npos
        // and replace throws. Where a line is to vanish, `from` includes its line end, so no blank
        // line stays behind.
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        // Tests both directions at once: the hashes must differ when the change decides play and
        // must be equal when it does not. The changed text goes through the reader, so each row
        // also has to remain a valid stage.
        EXPECT_EQ(services::playhash(readstagefile(text, "changed")) != services::playhash(s), c.plays)
            << c.from << " -> " << c.to;
    }
}

// stageproblem judges a stage held in memory, which may have been changed after it was read. It
// must give the reader's own words, so the same rule has the same message in both places.
TEST(StageFile, StageProblemSaysWhatTheReaderWouldRefuse)
{
    services::stagefile s = readstagefile(stagetext(1), "stage1");
    s.objects[0].x = 600;
    EXPECT_NE(services::stageproblem(s).find("a hero's x is a whole number from -30 to 560"), std::string::npos);
    // Read afresh to undo the first change; otherwise the hero would still be at fault and hide
    // the draw step.
    s = readstagefile(stagetext(1), "stage1");
    // An empty part means the object is drawn whole. The name belongs to no object of stage 1.
    s.draw.push_back({"P9", ""});
    EXPECT_NE(services::stageproblem(s).find("no object is called 'P9'"), std::string::npos);
}

using StageFileProgram = headlessgame;

// Runs the program; its status, or -1 when it went on past the check.
int rununtilwindow(const std::vector<std::string>& args, std::string& message)
{
    // With the deadline at 0 the headless clock throws outofscript as soon as the program waits
    // for anything, so a run that passes the check ends at once instead of playing.
    headless::setdeadline(0);  // no time passes before the check
    testing::internal::CaptureStderr();
    int status = -1;
    try {
        status = runprogram(args);
    } catch (const headless::outofscript&) {
        // Not a failure in itself: callers that expect a refusal compare with 1, and the one that
        // expects the stage to play compares with -1.
        status = -1;
    }
    // Fetched on both ways out, because Google Test allows one capture of a stream at a time and
    // the next run starts its own.
    message = testing::internal::GetCapturedStderr();
    return status;
}

// Runs the program to its end; stdout and stderr go to `out` and `err`.
int runcaptured(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // No deadline is set here and outofscript is not caught, so the caller must supply all the
    // keys the run needs, or a command that needs none.
    const int status = runprogram(args);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return status;
}

// The second stage is the broken one: the refusal shows that all is checked at the start, and not
// when the player gets to a stage.
TEST_F(StageFileProgram, ABrokenCampaignStageStopsTheProgramBeforeAnyWindow)
{
    scratchdata data;
    const fs::path file = data.folder / "stages" / "stage2.stage";
    std::vector<std::string> lines = linesof(readtext(file));
    lines.at(24) = "floor        F4         0    20   360  cavefloor";  // line 25: a floor of no tiles
    // The stream is a temporary, closed at the end of the statement, so the whole text is on disk
    // before the program starts.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << joined(lines);
    // From here on the program finds the campaign in the scratch folder, with the broken stage in
    // it.
    services::setdatafolder(data.folder.string());

    std::string message;
    EXPECT_EQ(rununtilwindow({}, message), 1) << "the program went on";
    // Compared whole: the file with its path, the line, the word, then the reader's sentence,
    // closed by one line end.
    EXPECT_EQ(message, "EV & NEB: stage file " + file.string() +
                           ", line 25, at '0': a floor's number of tiles is a whole number from 1 to 13\n");
    EXPECT_FALSE(headless::windowopened());
    EXPECT_EQ(headless::rests(), std::vector<int>{}) << "the title was shown";
    EXPECT_EQ(services::livepictures(), 0);
}

TEST_F(StageFileProgram, ABrokenStageOfThePlayersOwnStopsTheProgramBeforeAnyWindow)
{
    scratchfolder folder;
    const fs::path file = folder / "mine.stage";
    std::vector<std::string> lines = linesof(stagetext(1));
    lines.at(15) = "#";  // no hero
    lines.at(44) = "draw F1 F2 F3 F4 F5 K X P1 P2 P3 P4 L2.beam L1.beam L3.beam L2.emitters L1.emitters";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << joined(lines);

    std::string message;
    EXPECT_EQ(rununtilwindow({"--stage", file.string()}, message), 1) << "the program went on";
    // The message names no line: the fault belongs to the whole stage, and a line of 0 is left out
    // instead of printed.
    EXPECT_EQ(message, "EV & NEB: stage file " + file.string() + ", at 'hero': the stage has no hero\n");
    EXPECT_FALSE(headless::windowopened());
    EXPECT_EQ(services::livepictures(), 0);
}

// A picture a stage file names that cannot be drawn is a fault of the file:
// its line and word, and where it was looked for, beside the file first.
TEST_F(StageFileProgram, APictureThatCannotBeDrawnNamesItsLineAndWhereItWasLookedFor)
{
    scratchfolder folder;
    const fs::path file = folder / "mine.stage";
    const std::string data = services::datafolder();
    struct row {
        int line;            // from 1, replaced
        const char* text;    // the line
        const char* beside;  // a file of that name put beside the stage, its text ("" for none)
        std::string said;    // after "line N, at 'WORD': "
    };
    // The first picture is in neither place, so both folders are named in the order they are
    // searched. The second lies beside the stage but is no BMP; the message is about that file
    // alone, so a broken picture there is an error and does not send the search on to the data
    // folder.
    const row rows[] = {
        {8, "background   nosuch", "",
         "at 'nosuch': the picture nosuch.bmp is neither beside the stage file (in " + folder.path().string() +
             ") nor in the data folder (" + data + ")"},
        {16, "hero         H         10   350  mine", "not a picture",
         "at 'mine': the picture " + (folder / "mine.bmp").string() + " beside the stage file is not a BMP picture"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Both rows use the same folder, so what one row left there must not be found by the next.
        folder.clear();
        std::vector<std::string> lines = linesof(stagetext(1));
        lines.at(static_cast<std::size_t>(r.line - 1)) = r.text;
        writetext(file, joined(lines));
        // The file is called mine.bmp whatever the row, and matches the picture that the second
        // row's hero names.
        if (*r.beside) writetext(folder / "mine.bmp", r.beside);
        std::string message;
        EXPECT_EQ(rununtilwindow({"--stage", file.string()}, message), 1) << "the program went on";
        EXPECT_EQ(message,
                  "EV & NEB: stage file " + file.string() + ", line " + std::to_string(r.line) + ", " + r.said + "\n");
        EXPECT_FALSE(headless::windowopened());
    }
}

// A stage that holds a mistake plays, after a warning that names it.
TEST_F(StageFileProgram, AStageWithAnObjectAListLeavesOutPlaysAfterAWarning)
{
    scratchfolder folder;
    const fs::path file = folder / "mine.stage";
    std::string text = stagetext(1);
    // Takes P1 out of the lethal list: 15 characters ("lethal", seven spaces, "P1") give way to
    // 12, and the space that followed P1 restores the column. The patroller keeps its other lines,
    // so exactly one warning is due.
    text.replace(text.find("lethal       P1"), 15, "lethal      ");
    writetext(file, text);
    std::string message;
    // -1 is the success here: the program went past its checks and began to wait, so the warning
    // did not stop it.
    EXPECT_EQ(rununtilwindow({"--stage", file.string()}, message), -1) << message;
    EXPECT_EQ(headless::warnings(), std::vector<std::string>{"stage file " + file.string() +
                                                             ": P1, a patroller, is not in the lethal list: it "
                                                             "cannot hurt the hero"});
}

// The stage of the tests' own, played with --stage: its winning script,
// a death and then a win, and the state golden the replay tool checks
// (tests/golden.sh).
fs::path customfolder() { return fs::path(__FILE__).parent_path() / "stagefiles"; }

// The frame lines of each attempt in a script, and its end lines.
struct attemptlines {
    // One script for each finished attempt, in order. It is a deque so that it can be handed to
    // liveplayer as it is.
    std::deque<script> frames;
    std::vector<std::string> ends;
};
// Cuts a recorded script at its end lines. Two frames, an end, three frames and an end give
// scripts of two and three lines and two ends. Lines that start with neither word are passed over.
attemptlines attemptsof(const script& lines)
{
    // Starts with one empty attempt, so that back() is valid for the first frame line.
    attemptlines a{{script{}}, {}};
    for (const std::string& line : lines)
        if (line.rfind("frame", 0) == 0) {
            a.frames.back().push_back(line);
        } else if (line.rfind("end ", 0) == 0) {
            a.ends.push_back(line);
            a.frames.emplace_back();
        }
    // Every end line opens a new attempt, so one is left over after the last. Dropping it makes
    // the attempts as many as the ends; frames after the last end would go with it.
    a.frames.pop_back();
    return a;
}

// The lines of a file that start with `word`.
std::vector<std::string> lineswith(const std::string& text, const std::string& word)
{
    // rfind with position 0 looks at the start of the line and nowhere else, which makes it a test
    // for a prefix. The callers pass "end " with its space, so a longer word that begins with end
    // does not match.
    std::vector<std::string> found;
    for (const std::string& line : linesof(text))
        if (line.rfind(word, 0) == 0) found.push_back(line);
    return found;
}

// One recording taken through its whole life: made by live play, compared with the stored script,
// verified, and refused after the stage file changes. The work is done on a copy in the scratch
// folder, as the last step alters the file.
TEST_F(StageFileProgram, CustomStageIsRecordedVerifiedAndRefusedOnceChanged)
{
    scratchfolder folder;
    const fs::path stage = folder / "custom.stage", recording = folder / "custom.rec";
    fs::copy_file(customfolder() / "custom.stage", stage);
    std::ifstream in(customfolder() / "custom.rec");
    const attemptlines golden = attemptsof(readscript(in));
    ASSERT_EQ(golden.ends.size(), 2u);
    // The state golden ends its attempts where the script says.
    std::vector<std::string> ends;
    // Takes the ends out of the state golden without a JSON reader. Lines that hold no end as text
    // are skipped.
    for (const std::string& line : linesof(readtext(customfolder() / ".." / "golden" / "custom.jsonl"))) {
        std::size_t at = line.find("\"end\":\"");
        if (at == std::string::npos) continue;
        // The searched key is seven characters long, so the value begins at at + 7 and runs up to
        // the next quote.
        std::string how = line.substr(at + 7, line.find('"', at + 7) - at - 7);
        // The frame number starts after the line's first nine characters and stops before the
        // first comma. This holds only while the number is the first value of the line.
        std::string frame = line.substr(9, line.find(',') - 9);
        ends.push_back("end 2 " + how + " " + frame);
    }
    EXPECT_EQ(ends, golden.ends);

    // Played at the keyboard: Enter in the menu, Enter on the intro, a
    // death, Enter on the intro again, a win; Enter on the score.
    liveplayer live;
    live.answers = {KEY_ENTER, KEY_ENTER, KEY_ENTER};
    live.attempts = golden.frames;
    // The answers and the attempts are filled in before the player is attached, so they are in
    // place when the program starts asking for keys.
    live.attach();
    std::string out, err;
    ASSERT_EQ(runcaptured({"--stage", stage.string(), "--record", recording.string()}, out, err), 0) << err;
    const std::string recorded = readtext(recording);
    // The hash of the file's bytes, taken while the copy is still unchanged. Unlike the play hash
    // it covers comments and pictures too.
    const std::string hash = services::filehash(stage.string());
    // The file's own name and its hash: where the player keeps it goes nowhere.
    EXPECT_EQ(linesof(recorded).at(1), "stage custom.stage " + hash);
    EXPECT_EQ(lineswith(recorded, "end "), golden.ends);
    // The recording holds both attempts in one run of lines, so the golden frames are put end to
    // end before they are compared.
    script frames;
    for (const script& attempt : golden.frames) frames.insert(frames.end(), attempt.begin(), attempt.end());
    EXPECT_EQ(lineswith(recorded, "frame"), frames);

    // Verifying starts from a fresh headless platform and attaches no player: the keys come from
    // the recording.
    evneb::resetheadless();
    EXPECT_EQ(runcaptured({"--verify", recording.string()}, out, err), 0) << err;
    // The score agrees with a time bonus of 2000 that loses one for each frame except the last of
    // an attempt: 5 for the death, 25 for the win, and 2000 - 30 = 1970.
    EXPECT_EQ(out, "stage 2: death after 6 frames\nstage 2: completion after 26 frames\nscore 1970\n");
    EXPECT_EQ(err, "");

    // One byte of a comment changed: the file is another, and the recording is refused.
    std::vector<char> bytes = readall(stage);
    // Makes sure that the byte to be changed is the letter meant, in the comment on the first
    // line, before anything is written back.
    ASSERT_EQ(bytes.at(2), 'A');
    // A comment is not in the play text, so the stage would play just the same; the refusal must
    // therefore come from the hash of the whole file.
    bytes.at(2) = 'a';
    writeall(stage, bytes);
    evneb::resetheadless();
    EXPECT_EQ(runcaptured({"--verify", recording.string()}, out, err), 1);
    EXPECT_EQ(out, "");
    // Compared as a prefix, since the message goes on with the places searched. The file keeps its
    // name and place, so it is found and refused for its content, not reported as missing.
    EXPECT_EQ(err.rfind("EV & NEB: recording " + recording.string() +
                            ", line 2: it plays the stage file custom.stage, which has changed since the recording "
                            "was made (looked for in ",
                        0),
              0u)
        << err;
    EXPECT_FALSE(headless::windowopened());
}

// How many times the stage file was read whole since the last reset.
long readsof(const fs::path& file)
{
    // Both paths are normalised, so one file spelled in two ways, as with "./" in the middle,
    // counts as the same. This works on the text alone: a relative path and an absolute one remain
    // different.
    const std::vector<std::string> read = headless::filesread();
    return std::count_if(read.begin(), read.end(), [&](const std::string& path) {
        return fs::path(path).lexically_normal() == file.lexically_normal();
    });
}

// The file is read once as the program starts: what the game checks,
// hashes, records, shows the par of and plays are those bytes.
TEST_F(StageFileProgram, StageFileIsReadOnceAStart)
{
    scratchfolder folder;
    const fs::path stage = folder / "custom.stage", recording = folder / "custom.rec";
    fs::copy_file(customfolder() / "custom.stage", stage);
    std::ifstream in(customfolder() / "custom.rec");
    const attemptlines golden = attemptsof(readscript(in));
    // A par beside it, so that the intro looks for one.
    services::stagepar par;
    // The par carries the play hash of this very stage, which ties it to the content it was made
    // for.
    par.hash = services::playhash(services::loadstagefile(stage.string()));
    par.winnable = true;
    par.frames = 26;
    std::string problem;
    ASSERT_TRUE(services::keepparfile(services::parpath(stage.string()), par, "custom.stage", problem)) << problem;

    // Working out the par has read the stage file too. The reset clears the list of files read, so
    // that what is counted afterwards is the program's own reading.
    evneb::resetheadless();
    liveplayer live;
    live.answers = {KEY_ENTER, KEY_ENTER, KEY_ENTER};
    live.attempts = golden.frames;
    live.attach();
    std::string out, err;
    ASSERT_EQ(runcaptured({"--stage", stage.string(), "--record", recording.string()}, out, err), 0) << err;
    EXPECT_EQ(readsof(stage), 1);
    // Shows that the run got through both attempts, so the single read was enough for a whole game
    // and not for a start that broke off.
    EXPECT_EQ(lineswith(readtext(recording), "end "), golden.ends);

    // Verified, it is the file the recording finds beside it, read once too.
    evneb::resetheadless();
    EXPECT_EQ(runcaptured({"--verify", recording.string()}, out, err), 0) << err;
    // Counted from the reset before this run, so the read made while recording is not included.
    EXPECT_EQ(readsof(stage), 1);
}

}  // namespace
}  // namespace evneb
