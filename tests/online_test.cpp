// Online: the board's stages in the game, downloads checked by their
// SHA-256, ghosts raced once verified, sharing from My stages and runs sent,
// all against the network's double on the virtual clock; and every way an
// answer of a board can be bad.
#include "shell/online.h"
#include "platform/headless.h"
#include "program.h"
#include "services/boardanswers.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/online.h"
#include "services/parfiles.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/scores.h"
#include "services/settings.h"
#include "services/stagefiles.h"
#include "shell/menu.h"
#include "shell/mystages.h"
#include "tests/support.h"

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace evneb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string boardurl = "https://board.test";

json playerjson(const std::string& name)
{
    return {{"key", std::string(64, 'a')}, {"name", name}, {"fingerprint", "139e3940"}};
}

// A stage as the board lists it, with its best run (id `run`, `frames`) by ANN.
json stagejson(const std::string& sha, const std::string& title, int par, long long run, int frames)
{
    json best = nullptr;
    if (run)
        best = {{"run", run},
                {"frames", frames},
                {"deaths", 0},
                {"atpar", frames == par},
                {"verified", "2027-01-01T10:00:00Z"},
                {"player", playerjson("ANN")}};
    return {{"sha256", sha},  {"title", title},    {"campaign", 0}, {"author", playerjson("BEA")},
            {"proven", true}, {"par", par},        {"clears", 3},   {"plays", 4},
            {"listed", "x"},  {"state", "listed"}, {"best", best},  {"url", "/api/v1/stages/" + sha}};
}

std::string listjson(const std::vector<json>& items)
{
    return json{{"items", items}, {"offset", 0}, {"limit", 100}, {"next", nullptr}}.dump();
}

class Online : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        services::setplayerfolder(player.string());
        services::setverifier(EVNEB_PROGRAM);
        extra = fs::path(services::datafolder()) / "stages" / "extra";
        beams = readtext(extra / "beams.stage");
        beamshash = services::contenthash(beams);
    }
    void TearDown() override
    {
        services::resetjournal();
        headlessgame::TearDown();
    }
    void settings(const std::string& text)
    {
        writetext(scratch / "settings.cfg", text);
        services::setsettingspath((scratch / "settings.cfg").string());
        services::loadsettings();
    }
    void withboard(const std::string& submit = "") { settings("[online]\nboard = " + boardurl + "\n" + submit); }
    // beams.stage's winning route as a practice best's recording of it.
    std::string beamsrun() const
    {
        services::stagepar par = services::readparfile(readtext(extra / "beams.par"), "beams.par");
        std::string text = services::headerline({}) + "\n" + services::stageline("beams.stage", beamshash) + "\n" +
                           services::timed(services::enterline("intro1"), 600) + "\n";
        for (const std::string& frame : par.route) text += frame + "\n";
        return text + services::endline(1, "completion", par.frames) + "\n";
    }
    void servebeams(long long run)
    {
        headless::serve("GET", "/api/v1/stages?order=new",
                        {200, listjson({stagejson(beamshash, "beams", 49, run, 49)})});
        headless::serve("GET", "/api/v1/stages/" + beamshash + "/file", {200, beams});
        if (run) headless::serve("GET", "/api/v1/runs/" + std::to_string(run) + "/recording", {200, beamsrun()});
    }
    // Counts the requests sent to a target.
    static int sentto(const std::string& target)
    {
        int n = 0;
        for (const platform::request& r : headless::sent())
            if (services::targetof(r.url).rfind(target, 0) == 0) ++n;
        return n;
    }

    scratchfolder scratch;
    fs::path player = scratch / "evneb";
    fs::path stages = player / "stages";
    fs::path extra;
    std::string beams, beamshash;
};

// The board's own example of a signed upload: the key made from 32 zero
// bytes signs the run's message to the signature the board expects.
TEST_F(Online, SignaturesAreTheBoardsOwn)
{
    services::playerkey key;
    std::string problem;
    ASSERT_TRUE(services::readplayerkey(services::writeplayerkey(std::string(32, '\0')), key, problem)) << problem;
    EXPECT_EQ(key.publickey, "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29");
    EXPECT_EQ(services::keyfingerprint(key.publickey), "139e3940");
    const std::string body = R"({"name":"ANN","recording":"evneb-recording 2 rules 1 game 1.1 speed 4\n"})";
    EXPECT_EQ(services::signedmessage("POST", "/api/v1/runs", body),
              "evneb-board-signature 1\nPOST\n/api/v1/runs\n"
              "77d6794c94381a30782954900402014a9a1720192396567f8c6e48f9cd3b0e58\n");
    const std::vector<std::string> headers = services::signatureheaders(key, "POST", "/api/v1/runs", body);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], "Evneb-Key: " + key.publickey);
    EXPECT_EQ(headers[1],
              "Evneb-Signature: 87586d757edda82c5c11c33a344c4b0d62732285d299a55f8b831bf5cf2a103fc43eeb146"
              "b1dc516d50cf2d8dbb06c848c4bcc7ec293c295e39601eb10177400");
}

// The key pair is made once, kept readable by the player alone, and is the same next time.
TEST_F(Online, PlayersKeyIsMadeOnceAndKeptPrivate)
{
    services::playerkey first, again;
    std::string problem;
    ASSERT_TRUE(services::loadplayerkey(first, problem)) << problem;
    ASSERT_TRUE(services::loadplayerkey(again, problem)) << problem;
    EXPECT_EQ(first.publickey, again.publickey);
    EXPECT_EQ(first.secret, again.secret);
    struct stat info {};
    ASSERT_EQ(stat((player / "online" / "key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((player / "online").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A key file gone bad is put aside with one warning, and a new key made.
    writetext(player / "online" / "key", "evneb-key 1\nseed zz\n");
    ASSERT_TRUE(services::loadplayerkey(again, problem)) << problem;
    EXPECT_NE(again.publickey, first.publickey);
    EXPECT_EQ(headless::warnings().size(), 1u);
}

// Plain HTTP goes only to this machine; HTTPS anywhere; nothing else.
TEST_F(Online, AddressesAreHttpsOrLoopback)
{
    struct row {
        const char* url;
        bool allowed;
    };
    const row rows[] = {
        {"https://board.example.org", true},
        {"HTTPS://board.example.org/evneb", true},
        {"http://127.0.0.1:18100", true},
        {"http://127.9.9.9", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://board.example.org", false},
        {"http://10.0.0.1", false},
        {"http://127.0.0.1.example.org", false},
        {"ftp://board.example.org", false},
        {"file:///etc/passwd", false},
        {"board.example.org", false},
        {"https://", false},
    };
    for (const row& r : rows) {
        std::string problem;
        EXPECT_EQ(platform::addressallowed(r.url, problem), r.allowed) << r.url << ": " << problem;
    }
    // Refused at the seam too: nothing goes out.
    platform::request r;
    r.url = "http://board.example.org/api/v1";
    const platform::answer a = platform::await(platform::send(r));
    EXPECT_FALSE(a.reached);
    EXPECT_NE(a.problem.find("not allowed"), std::string::npos) << a.problem;
}

// The real transfers, on threads of their own: a loopback port where no
// board listens is "the board cannot be reached", within the time limit; an
// address not allowed never leaves; a request abandoned is let go.
TEST_F(Online, RealTransfersSayWhyNoAnswerCame)
{
    headless::realnetwork(true);
    platform::request r;
    r.url = "http://127.0.0.1:18119/api/v1/stages";
    r.timelimit = 3000;
    const platform::answer none = platform::await(platform::send(r));
    EXPECT_FALSE(none.reached);
    EXPECT_EQ(none.problem, "the board cannot be reached");
    r.url = "http://board.example.org/api/v1/stages";
    const platform::answer refused = platform::await(platform::send(r));
    EXPECT_NE(refused.problem.find("not allowed"), std::string::npos) << refused.problem;
    r.url = "http://127.0.0.1:18119/x";
    const int ticket = platform::send(r);
    platform::abandon(ticket);
    platform::answer after;
    EXPECT_FALSE(platform::arrived(ticket, after));
    EXPECT_EQ(headless::waiting(), 0);
    headless::realnetwork(false);
}

// Every way an answer of a board can be bad is refused whole, with why.
TEST_F(Online, BadAnswersAreRefused)
{
    const json good = stagejson(std::string(64, 'b'), "yard", 22, 7, 22);
    auto with = [&](const char* field, const json& value) {
        json s = good;
        s[field] = value;
        return listjson({s});
    };
    struct row {
        const char* what;
        std::string body;
    };
    const row lists[] = {
        {"empty", ""},
        {"not JSON", "{\"items\": [,]}"},
        {"truncated", listjson({good}).substr(0, 60)},
        {"an array", "[]"},
        {"no items", "{\"offset\":0}"},
        {"items not a list", "{\"items\":{}}"},
        {"too many", listjson(std::vector<json>(101, good))},
        {"nested too deep", std::string(100, '[') + std::string(100, ']')},
        {"item not an object", "{\"items\":[3]}"},
        {"bad hash", with("sha256", "../../etc/passwd")},
        {"upper-case hash", with("sha256", std::string(64, 'B'))},
        {"title a number", with("title", 3)},
        {"campaign 9", with("campaign", 9)},
        {"par a text", with("par", "22")},
        {"negative clears", with("clears", -1)},
        {"huge plays", with("plays", 1e15)},
        {"fractional plays", with("plays", 2.5)},
        {"proven not a flag", with("proven", "yes")},
        {"author not a player", with("author", "BEA")},
        {"author's key short", with("author", json{{"key", "ab"}, {"name", "BEA"}, {"fingerprint", "139e3940"}})},
        {"best not a run", with("best", json{{"run", 0}})},
        {"best's recording elsewhere", with("best", json{{"run", 7},
                                                         {"frames", 22},
                                                         {"deaths", 0},
                                                         {"atpar", true},
                                                         {"player", playerjson("ANN")},
                                                         {"recording", "https://elsewhere.example/x"}})},
    };
    for (const row& r : lists) {
        std::vector<services::boardstage> read;
        std::string problem;
        EXPECT_FALSE(services::readstagelist(r.body, read, problem)) << r.what;
        EXPECT_FALSE(problem.empty()) << r.what;
    }
    std::vector<services::boardstage> read;
    std::string problem;
    ASSERT_TRUE(services::readstagelist(listjson({good}), read, problem)) << problem;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].best.recording, "/api/v1/runs/7/recording");

    // A stranger's text is shown as plain ASCII, cut to its length.
    json odd = good;
    odd["title"] = "caf\xc3\xa9\x1b[2J and a title far longer than forty characters";
    ASSERT_TRUE(services::readstagelist(listjson({odd}), read, problem)) << problem;
    EXPECT_EQ(read[0].title, "caf??[2J and a title far longer than for");

    const std::vector<std::string> paths = {"/api/v1/runs/7/recording", "/api/v1/runs/07/recording",
                                            "/api/v1/runs//recording", "/api/v1/runs/7/../../x/recording",
                                            "/api/v1/runs/7/recording?x"};
    const std::vector<bool> allowed = {true, false, false, false, false};
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(services::recordingpath(paths[i]), allowed[i]) << paths[i];

    struct reply {
        int status;
        const char* body;
        bool read;
        const char* said;
    };
    const reply replies[] = {
        {202,
         R"({"stage":")"
         "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
         R"(","state":"proving","run":null})",
         true, "THE BOARD HAS THE STAGE: proving"},
        {202, R"({"run":12,"state":"queued","url":"/api/v1/runs/12"})", true, "THE BOARD HAS THE RUN (12): queued"},
        {409, R"({"error":"notlisted","message":"The stage is not listed."})", true,
         "THE BOARD SAID NO (notlisted): The stage is not listed."},
        {202, R"({"state":"queued"})", false, ""},
        {202, R"({"run":"12","state":"queued"})", false, ""},
        {302, R"({"error":"x","message":"y"})", false, ""},
        {500, "<html>down</html>", false, ""},
        {429, R"({"error":"ratelimited"})", false, ""},
    };
    for (const reply& r : replies) {
        services::boardreply into;
        EXPECT_EQ(services::readboardreply(r.status, r.body, into, problem), r.read) << r.body;
        if (r.read) {
            EXPECT_EQ(into.said, r.said);
        }
    }
}

// With no board set F7 says how to set one, and nothing is sent.
TEST_F(Online, NoBoardSetSaysHowToSetOne)
{
    shot shown;
    shootat(100, shown);
    headless::press(KEY_ESC, 200, 260);
    online();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(showstext(shown, 320 - 4 * 6, 40, "ONLINE"));
    EXPECT_TRUE(showstext(shown, 320 - 4 * 16, 100, "NO BOARD IS SET."));
    EXPECT_TRUE(showstext(shown, 100, 196, "[online]"));
    EXPECT_TRUE(headless::sent().empty());
    // Nor do a practice best or a share send anything.
    offerrun(beamsrun());
    platform::request r;
    std::string problem;
    EXPECT_FALSE(sharestage((extra / "beams.stage").string(), r, problem));
    EXPECT_EQ(problem, "NO BOARD IS SET: F7 SAYS HOW TO SET ONE");
    EXPECT_TRUE(headless::sent().empty());
    EXPECT_FALSE(fs::exists(player / "online"));
}

// The list kept from the last answer shows at once; the board's answer,
// half a second later, replaces it and is kept in turn.
TEST_F(Online, ListShowsAtOnceFromWhatWasKeptThenTheBoardsAnswer)
{
    withboard();
    fs::create_directories(player / "online");
    writetext(player / "online" / "stages-new.json", listjson({stagejson(std::string(64, 'c'), "old yard", 30, 0, 0)}));
    const std::string fresh = listjson({stagejson(beamshash, "beams", 49, 7, 52)});
    headless::serve("GET", "/api/v1/stages?order=new", {200, fresh, 500});
    shot before, after;
    shootat(100, before);
    shootat(700, after);
    headless::press(KEY_ESC, 800, 860);
    online();
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(showstext(before, 20, 96, "old yard"));
    EXPECT_TRUE(showstext(before, 320 - 4 * 19, 420, "ASKING THE BOARD..."));
    EXPECT_TRUE(showstext(after, 20, 96, "beams"));
    EXPECT_TRUE(showstext(after, 220, 96, "BEA 139e"));
    EXPECT_TRUE(showstext(after, 400 - 8 * 2, 96, "49"));
    EXPECT_TRUE(showstext(after, 476, 96, "52 ANN"));
    EXPECT_EQ(readtext(player / "online" / "stages-new.json"), fresh);
    ASSERT_EQ(headless::sent().size(), 1u);
    EXPECT_EQ(headless::sent()[0].url, boardurl + "/api/v1/stages?order=new&limit=100");
    EXPECT_TRUE(headless::sent()[0].headers.empty());  // reading the lists is not signed
}

// Offline the kept list stays, and the game says "offline" once however
// often it asks; each bad kind of answer leaves the kept list as it was.
TEST_F(Online, OfflineOrBadAnswersKeepTheListKeptAndSaySoOnce)
{
    withboard();
    const std::string kept = listjson({stagejson(beamshash, "beams", 49, 0, 0)});
    struct row {
        const char* what;
        headless::reply reply;
        const char* status;
        std::size_t warnings;  // offline is said once; an answer that cannot be read, each time
    };
    const char* const offline = " - THE LIST KEPT FROM BEFORE";
    const row rows[] = {
        {"no board", {0, "", 0, "the board cannot be reached"}, "OFFLINE: THE BOARD CANNOT BE REACHED", 1},
        {"slower than the time limit", {200, kept, 20000}, "OFFLINE: NO ANSWER WITHIN 10 S", 1},
        {"cut short", {200, kept, 0, "", true}, "OFFLINE: THE ANSWER WAS CUT SHORT", 1},
        {"too large", {200, std::string(2 << 20, ' ')}, "OFFLINE: THE ANSWER IS TOO LARGE", 1},
        {"broken", {200, "{\"items\":[{]}"}, "THE BOARD'S ANSWER CANNOT BE READ: THE LIST KEPT", 5},
        {"refused",
         {503, R"({"error":"unavailable","message":"later"})"},
         "THE BOARD'S ANSWER CANNOT BE READ: THE LIST KEPT",
         5},
    };
    for (const row& r : rows) {
        resetheadless();
        services::setplayerfolder(player.string());
        withboard();
        fs::create_directories(player / "online");
        writetext(player / "online" / "stages-new.json", kept);
        headless::setdeadline(10 * 60 * 1000);
        headless::serve("GET", "/api/v1/stages", r.reply);
        shot shown;
        shootat(11000, shown);
        // Left and Right ask again in the other orders, and back.
        headless::press(KEY_RIGHT, 12000, 12050);
        headless::press(KEY_LEFT, 24000, 24050);
        headless::press(KEY_LEFT, 36000, 36050);
        headless::press(KEY_RIGHT, 48000, 48050);
        headless::press(KEY_ESC, 60000, 60050);
        online();
        ASSERT_TRUE(shown) << r.what;
        EXPECT_TRUE(showstext(shown, 20, 96, "beams")) << r.what;
        const std::string status = r.status + std::string(r.warnings == 1 ? offline : "");
        EXPECT_TRUE(showstext(shown, 320 - 4 * static_cast<int>(status.size()), 420, status)) << r.what;
        EXPECT_EQ(readtext(player / "online" / "stages-new.json"), kept) << r.what;
        EXPECT_EQ(headless::warnings().size(), r.warnings) << r.what;
        EXPECT_EQ(sentto("/api/v1/stages"), 5) << r.what;
    }
}

// Enter downloads the chosen stage among the player's own, its SHA-256
// checked, and practises it; a file of other bytes is not kept.
TEST_F(Online, DownloadKeepsTheStageOnlyWhenItsHashIsTheBoards)
{
    withboard();
    servebeams(0);
    shot intro;
    headless::press(KEY_ENTER, 100, 150);
    shootat(1000, intro);
    headless::press(KEY_ENTER, 1200, 1250);
    headless::press(KEY_ESC, 2000, 2100);
    headless::press(KEY_Y, 3000, 3050);
    headless::press(KEY_ESC, 4000, 4050);
    online();
    ASSERT_TRUE(fs::exists(stages / "beams.stage"));
    EXPECT_EQ(readtext(stages / "beams.stage"), beams);
    ASSERT_TRUE(intro);
    EXPECT_FALSE(showstext(intro, 20, 20, "ONLINE"));  // the stage's intro, not the list
    EXPECT_EQ(sentto("/api/v1/stages/" + beamshash + "/file"), 1);

    // Again: the stage is there already, so nothing is downloaded.
    resetheadless();
    services::setplayerfolder(player.string());
    withboard();
    servebeams(0);
    headless::setdeadline(60000);
    headless::press(KEY_ENTER, 100, 150);
    headless::press(KEY_ENTER, 1200, 1250);
    headless::press(KEY_ESC, 2000, 2100);
    headless::press(KEY_Y, 3000, 3050);
    headless::press(KEY_ESC, 4000, 4050);
    online();
    EXPECT_EQ(sentto("/api/v1/stages/" + beamshash + "/file"), 0);

    // Another stage's bytes under beams' name.
    fs::remove_all(stages);
    resetheadless();
    services::setplayerfolder(player.string());
    withboard();
    servebeams(0);
    headless::serve("GET", "/api/v1/stages/" + beamshash + "/file", {200, readtext(extra / "sparks.stage")});
    headless::setdeadline(60000);
    shot refused;
    headless::press(KEY_ENTER, 100, 150);
    shootat(600, refused);
    headless::press(KEY_ESC, 800, 850);
    online();
    ASSERT_TRUE(refused);
    const std::string said = "NOT KEPT: THE BOARD SENT OTHER BYTES THAN IT NAMES (THEIR SHA-256 DIFFERS)";
    EXPECT_TRUE(showstext(refused, 320 - 4 * static_cast<int>(said.size()), 420, said));
    EXPECT_FALSE(fs::exists(stages));
}

// G races the best run's ghost: its recording downloaded, verified by the
// game's own verifier, then drawn from the first frame with its name.
TEST_F(Online, GhostOfTheBestRunIsRacedOnceVerified)
{
    withboard();
    servebeams(7);
    shot firstframe;
    int frames = 0;
    bool left = false;
    headless::press(KEY_G, 100, 150);
    // Enter at the stage's intro (its rest of 500 ms), then three frames, Esc and Y, and Esc on the list.
    headless::onrest([&](int ms) {
        if (ms == 500 && frames == 0) headless::press(KEY_ENTER, headless::now() + 600, headless::now() + 650);
        if (ms != delay) return;
        if (++frames == 3) firstframe = takeshot();
        if (frames == 4 && !left) {
            const long long t = headless::now();
            headless::press(KEY_ESC, t, t + 100);
            headless::press(KEY_Y, t + 1000, t + 1100);
            headless::press(KEY_ESC, t + 3000, t + 3100);
            left = true;
        }
    });
    online();
    EXPECT_TRUE(left);
    ASSERT_TRUE(firstframe);
    EXPECT_TRUE(showstext(firstframe, 635 - 8 * 20, 465, "GHOST: ANN 49 FRAMES"));
    EXPECT_EQ(readtext(player / "online" / "runs" / "7.rec"), beamsrun());
    EXPECT_EQ(sentto("/api/v1/runs/7/recording"), 1);
    EXPECT_TRUE(headless::warnings().empty());
}

// A ghost whose run is of another stage, or does not verify, is not shown.
TEST_F(Online, GhostThatDoesNotCheckOutIsNotShown)
{
    struct row {
        const char* what;
        std::string recording;
        const char* status;
    };
    std::string forged = beamsrun();
    forged.replace(forged.rfind("completion 49"), 13, "completion 12");
    std::string other = beamsrun();
    other.replace(other.find(beamshash), 64, std::string(64, 'd'));
    const row rows[] = {
        {"another stage", other, "THE GHOST'S RUN IS OF ANOTHER STAGE: NOT SHOWN"},
        {"not a recording", "hello", "THE GHOST'S RUN CANNOT BE READ: NOT SHOWN"},
        {"forged", forged, "THE GHOST'S RUN DOES NOT VERIFY HERE: NOT SHOWN"},
    };
    for (const row& r : rows) {
        resetheadless();
        services::setplayerfolder(player.string());
        services::setverifier(EVNEB_PROGRAM);
        withboard();
        servebeams(7);
        headless::serve("GET", "/api/v1/runs/7/recording", {200, r.recording});
        headless::setdeadline(10 * 60 * 1000);
        bool practised = false;
        shot shown;
        headless::onrest([&](int ms) {
            if (ms == delay) practised = true;
            // Once the errand is over the status line stays: look, then leave.
            if (ms == 10 && !shown && headless::now() > 300 &&
                showstext(takeshot(), 320 - 4 * static_cast<int>(std::string(r.status).size()), 420, r.status)) {
                shown = takeshot();
                headless::press(KEY_ESC, headless::now(), headless::now() + 50);
            }
        });
        headless::press(KEY_G, 100, 150);
        online();
        EXPECT_TRUE(shown) << r.what;
        EXPECT_FALSE(practised) << r.what;
    }
}

// S in My stages shares a proven stage: a signed upload with the name and
// the stage, and the board's answer on the list's last line; a stage neither
// proven nor won is not sent.
TEST_F(Online, SharingFromMyStagesSendsAProvenStageAndShowsTheAnswer)
{
    settings("[scores]\nname = BEA\n[online]\nboard = " + boardurl + "\n");
    fs::create_directories(stages);
    fs::copy_file(extra / "beams.stage", stages / "beams.stage");
    fs::copy_file(extra / "beams.par", stages / "beams.par");
    fs::copy_file(extra / "sparks.stage", stages / "sparks.stage");
    headless::serve(
        "POST", "/api/v1/stages",
        {202, json{{"stage", beamshash}, {"state", "proving"}, {"run", nullptr}, {"url", "/x"}}.dump(), 300});
    shot sharing, answered, refused;
    headless::press(KEY_S, 100, 150);
    shootat(250, sharing);
    shootat(700, answered);
    headless::press(KEY_DOWN, 800, 850);
    headless::press(KEY_S, 900, 950);
    shootat(1100, refused);
    headless::press(KEY_ESC, 1200, 1250);
    mystages();
    ASSERT_TRUE(sharing && answered && refused);
    EXPECT_TRUE(showstext(sharing, 320 - 4 * 22, 440, "SHARING beams.stage..."));
    EXPECT_TRUE(showstext(answered, 320 - 4 * 32, 440, "THE BOARD HAS THE STAGE: proving"));
    const std::string no = "NOT SHARED: PROVE IT FIRST (E, THEN C IN THE EDITOR) OR WIN IT IN PRACTICE";
    EXPECT_TRUE(showstext(refused, 320 - 4 * static_cast<int>(no.size()), 440, no));
    ASSERT_EQ(headless::sent().size(), 1u);
    const platform::request& r = headless::sent()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, boardurl + "/api/v1/stages");
    const json body = json::parse(r.body);
    EXPECT_EQ(body["name"], "BEA");
    EXPECT_EQ(body["stage"], beams);
    EXPECT_FALSE(body.contains("run"));
    // Signed by the player's key over this body and target.
    services::playerkey key;
    std::string problem;
    ASSERT_TRUE(services::loadplayerkey(key, problem));
    EXPECT_EQ(std::vector<std::string>(r.headers.begin(), r.headers.begin() + 2),
              services::signatureheaders(key, "POST", "/api/v1/stages", r.body));
    const std::string signature = r.headers[1].substr(std::string("Evneb-Signature: ").size());
    std::string bytes;
    for (std::size_t i = 0; i < signature.size(); i += 2)
        bytes += static_cast<char>(std::stoi(signature.substr(i, 2), nullptr, 16));
    const std::string message = services::signedmessage("POST", "/api/v1/stages", r.body);
    std::string pub;
    for (std::size_t i = 0; i < 64; i += 2)
        pub += static_cast<char>(std::stoi(key.publickey.substr(i, 2), nullptr, 16));
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                          reinterpret_cast<const unsigned char*>(pub.data())),
              0);
}

// The first time a run could go to the board the game asks; N keeps "no"
// and sends nothing, then or after; Y keeps "yes" and sends it.
TEST_F(Online, FirstTimeTheGameAsksBeforeSendingARun)
{
    withboard();
    shot asked;
    shootat(100, asked);
    headless::press(KEY_N, 200, 250);
    offerrun(beamsrun());
    ASSERT_TRUE(asked);
    EXPECT_TRUE(showstext(asked, 320 - 4 * 28, 120, "SEND YOUR RUNS TO THE BOARD?"));
    EXPECT_TRUE(headless::sent().empty());
    EXPECT_NE(readtext(scratch / "settings.cfg").find("submit = no"), std::string::npos);
    const long long t = headless::now();
    offerrun(beamsrun());
    EXPECT_EQ(headless::now(), t);  // not asked again
    EXPECT_TRUE(headless::sent().empty());

    withboard();  // ask again
    headless::press(KEY_Y, headless::now() + 100, headless::now() + 150);
    offerrun(beamsrun());
    EXPECT_NE(readtext(scratch / "settings.cfg").find("submit = yes"), std::string::npos);
    ASSERT_EQ(headless::sent().size(), 1u);
    EXPECT_EQ(json::parse(headless::sent()[0].body)["recording"], beamsrun());

    // Esc is no answer: nothing sent, and asked again next time.
    withboard();
    headless::press(KEY_ESC, headless::now() + 100, headless::now() + 150);
    offerrun(beamsrun());
    EXPECT_EQ(headless::sent().size(), 1u);
    EXPECT_EQ(readtext(scratch / "settings.cfg").find("submit ="), std::string::npos);
}

// A run sent with submit = yes goes without a question or a wait; a board
// that refuses it says why, for a moment.
TEST_F(Online, RunRefusedByTheBoardSaysWhy)
{
    withboard("submit = yes\n");
    headless::serve("POST", "/api/v1/runs",
                    {409, R"({"error":"notlisted","message":"Its stage is not listed."})", 200});
    const long long t = headless::now();
    offerrun(beamsrun());
    EXPECT_EQ(headless::now(), t);
    EXPECT_EQ(boardnews(), "SENDING THE RUN TO THE BOARD...");
    platform::rest(300);
    EXPECT_EQ(boardnews(), "THE BOARD SAID NO (notlisted): Its stage is not listed.");
    platform::rest(5000);
    EXPECT_EQ(boardnews(), "");
    ASSERT_EQ(headless::sent().size(), 1u);
    EXPECT_EQ(headless::sent()[0].url, boardurl + "/api/v1/runs");
}

// While the list's request hangs the screen goes on at its own pace, and a
// stage practised from it plays every frame as it does with no board at all.
TEST_F(Online, HangingRequestChangesNoPace)
{
    fs::create_directories(stages);
    fs::copy_file(extra / "beams.stage", stages / "beams.stage");
    // The virtual time between the starts of the frames of an attempt, and every rest.
    auto pace = [&](const std::function<void()>& from) {
        std::vector<long long> starts;
        headless::onrest([&](int ms) {
            if (ms == delay) starts.push_back(headless::now());
        });
        const long long t = headless::now();
        headless::press(KEY_ENTER, t + 100, t + 150);
        headless::press(KEY_ENTER, t + 1200, t + 1250);
        headless::press(KEY_ESC, t + 5000, t + 5100);
        headless::press(KEY_Y, t + 6000, t + 6050);
        headless::press(KEY_ESC, t + 7000, t + 7050);
        from();
        headless::onrest({});
        std::vector<long long> gaps;
        for (std::size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
        return gaps;
    };
    withboard();
    fs::create_directories(player / "online");
    writetext(player / "online" / "stages-new.json", listjson({stagejson(beamshash, "beams", 49, 0, 0)}));
    headless::serve("GET", "/api/v1/stages", {200, "", headless::hangs});
    const std::vector<long long> online = pace([] { evneb::online(); });
    EXPECT_EQ(headless::waiting(), 0);  // abandoned as the screen closed
    EXPECT_EQ(sentto("/api/v1/stages"), 1);
    for (int ms : headless::rests()) EXPECT_TRUE(ms == 10 || ms == delay || ms == 500 || ms == 2000) << ms;

    settings("");
    const std::vector<long long> offline = pace([&] { mystages(); });
    ASSERT_GT(online.size(), 50u);
    EXPECT_EQ(online, offline);
}

// A recording made while the Online screen was opened holds nothing of it,
// and plays and verifies the same with no board at all.
TEST_F(Online, RecordingMadeOnlineVerifiesOffline)
{
    withboard();
    servebeams(7);
    const std::string recording = (scratch / "game.rec").string();
    // F7 in the menu as the title goes, Esc on the Online screen after 20 of
    // its passes, Enter in the menu; Enter on both stories and the intro;
    // three frames, Esc on the third and Y; Esc in the menu after the game-over picture.
    int passes = 0, waits = 0, frames = 0;
    headless::onrest([&](int ms) {
        const long long now = headless::now();
        if (ms == 10 && ++passes == 20) {
            headless::press(KEY_ESC, now, now + 50);
            headless::press(KEY_ENTER, now + 400, now + 450);
        }
        if (ms == 10) return;
        headless::releaseall();
        if (ms == 3000) headless::press(KEY_F7, now + 3100, now + 3200);
        if (ms == 500 && ++waits <= 4) headless::press(waits == 4 ? KEY_Y : KEY_ENTER, now + 700, now + 750);
        if (ms == delay && ++frames == 3) headless::hold(KEY_ESC, true);
        if (ms == 2000 && hero::level == 0) headless::hold(KEY_ESC, true);
    });
    std::string out, err;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = runprogram({"--record", recording});
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;
    EXPECT_GE(sentto("/api/v1/stages"), 1);
    const std::string text = readtext(recording);
    EXPECT_EQ(text.find("F7"), std::string::npos) << text;

    resetheadless();  // no board, no player
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runprogram({"--verify", recording}), 0);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "stage 1: quit after 3 frames\nquit in stage 1\n") << err;
    EXPECT_TRUE(headless::sent().empty());
}

// --share and --submit print the board's answer; a refusal ends with status 1.
TEST_F(Online, CommandLineSharesAndSubmits)
{
    settings("[scores]\nname = CAL\n[online]\nboard = " + boardurl + "\n");
    const std::string stage = (scratch / "beams.stage").string();
    fs::copy_file(extra / "beams.stage", stage);
    fs::copy_file(extra / "beams.par", scratch / "beams.par");
    const std::string run = (scratch / "run.rec").string();
    writetext(run, beamsrun());
    const std::string taken = json{{"stage", beamshash}, {"state", "listed"}, {"run", nullptr}}.dump();
    headless::serve("POST", "/api/v1/stages", {200, taken});
    headless::serve("POST", "/api/v1/runs", {409, R"({"error":"otherplayer","message":"Another player's run."})"});
    auto run_ = [&](const std::vector<std::string>& args, std::string& out, std::string& err) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The command line reads the settings itself, from the file the test names.
        const int status = runprogram(args);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return status;
    };
    std::string out, err;
    EXPECT_EQ(run_({"--share", stage}, out, err), 0) << err;
    EXPECT_EQ(out, taken + "\n");
    EXPECT_NE(err.find("THE BOARD HAS THE STAGE: listed"), std::string::npos) << err;
    EXPECT_EQ(run_({"--submit", run}, out, err), 1);
    EXPECT_NE(out.find("otherplayer"), std::string::npos);
    EXPECT_NE(err.find("THE BOARD SAID NO (otherplayer)"), std::string::npos) << err;
    EXPECT_EQ(json::parse(headless::sent().back().body)["name"], "CAL");
    writetext(run, "not a recording");
    EXPECT_EQ(run_({"--submit", run}, out, err), 1);
    EXPECT_EQ(headless::sent().size(), 2u);  // nothing sent that is not a recording
    EXPECT_EQ(run_({"--submit", run, "--stage", stage}, out, err), 2);
}

}  // namespace
}  // namespace evneb
