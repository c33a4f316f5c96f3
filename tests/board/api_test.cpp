// The board's API against the real evneb-board on loopback, with two
// evneb-board --worker processes running the real verifier and prover in the
// sandbox: on its SQLite file, or on the PostgreSQL that EVNEB_BOARD_DB
// names (tests/board/postgres.sh starts one). One suite for both.
//
// EVNEB_BOARD_PORTS gives the first of the ports the suite may use.
#include "board/sql.h"
#include "tests/board/boardsupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using boardtest::readtext;
using boardtest::replaced;
using boardtest::source;
using json = nlohmann::json;

// The folder a program lies in. The suite uses it to reach the data kept beside the game's
// program, and to name folders in the sandbox's readonly setting.
std::string folderof(const std::string& program) { return std::filesystem::path(program).parent_path().string(); }

// The board, its two workers and what they share, for the whole suite.
struct boardunder {
    // Declared first, so it is destroyed last: the workers and the server, whose settings, logs
    // and database file may lie in this folder, are destroyed before it.
    boardtest::tempfolder folder;
    int port = 0;
    std::string db;  // the database's URL
    // The public half goes into board.cfg under [moderators]; the whole pair signs the requests
    // that need a moderator.
    board::keypair moderator = board::makekeypair();
    std::unique_ptr<boardtest::process> server;
    // A worker that was killed keeps its entry here, so look at running() before trusting an
    // entry's process id.
    std::vector<std::unique_ptr<boardtest::process>> workers;

    // The server and the workers must be given the same settings, folder and database, since the
    // suite expects a job taken in by the server to be done by a worker.
    std::vector<std::string> common() const
    {
        return {"--settings", folder / "board.cfg", "--folder", folder / "board", "--db", db};
    }
    // Also starts the board again after a kill, on the same port and data. The new process is made
    // before the assignment destroys the old object, so end the old server first or the two would
    // want the same port.
    void startserver()
    {
        std::vector<std::string> argv = {EVNEB_BOARD, "--port", std::to_string(port)};
        for (const std::string& a : common()) argv.push_back(a);
        server = std::make_unique<boardtest::process>(argv, folder / "board.log");
    }
    void startworker()
    {
        std::vector<std::string> argv = {EVNEB_BOARD, "--worker"};
        for (const std::string& a : common()) argv.push_back(a);
        workers.push_back(std::make_unique<boardtest::process>(argv, folder / "workers.log"));
    }
    // Asks up to 400 times with 50 ms between, so some 20 s of waiting, for the board to answer
    // its health path. A server that has already ended gives false at once, without the rest of
    // the wait.
    bool ready()
    {
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 400; ++i) {
            if (auto r = client.Get("/api/v1/health"); r && r->status == 200) return true;
            if (!server->running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// Null until SetUp() runs. The environment object itself is registered during static
// initialization, before main, so nothing may read this pointer at that stage.
boardunder* under = nullptr;

class BoardProgram : public ::testing::Environment {
public:
    // The order matters: the port and database URL are read by startserver() and common(), and the
    // script, the data link and board.cfg must exist before any process is started with them.
    void SetUp() override
    {
        under = new boardunder;
        const char* ports = std::getenv("EVNEB_BOARD_PORTS");
        under->port = ports ? std::atoi(ports) : 18080;
        const char* db = std::getenv("EVNEB_BOARD_DB");
        // A variable that is set but empty counts as not set. The SQLite file then lies in the
        // folder passed as --folder, inside the temporary one, so each run of the suite begins
        // with an empty database.
        under->db = db && *db ? db : "sqlite:" + (under->folder / "board/board.db");
        // The verifier, through a script that makes it slow for a recording
        // that asks (a note "# slow" in it), so a worker can be killed in the
        // middle of a job; the campaign's stages are read beside it.
        const std::string programs = under->folder / "programs";
        std::filesystem::create_directories(programs);
        // exec replaces the shell with the real verifier, so its exit status reaches the caller
        // unchanged, and "$@" hands the arguments on as they came. The 3 s of sleep are long
        // beside the 25 ms steps in which the killing test looks for the running job.
        boardtest::writetext(programs + "/evneb",
                             "#!/bin/sh\n"
                             "if grep -q '^# slow' /job/run.rec 2>/dev/null; then sleep 3; fi\n"
                             "exec " EVNEB_PROGRAM " \"$@\"\n");
        chmod((programs + "/evneb").c_str(), 0755);
        // Users other than the owner must be able to enter the folder and run the script, because
        // the sandbox is given a user number of its own: 64900 plus the port's last two digits, so
        // 64980 for port 18080. Suites side by side on ports that differ in those digits get
        // different users.
        chmod(under->folder.path().c_str(), 0755);
        // A link, not a copy: it leads into the real program's folder, which is why the readonly
        // setting below names that folder as well as the route finder's.
        std::filesystem::create_directory_symlink(folderof(EVNEB_PROGRAM) + "/data", programs + "/data");
        // Sanitized programs reserve more address space than any memory limit
        // allows. The prover's 0.2 s of processor time decide short.stage
        // (0.02 s under the sanitizers) and not cave.stage (3 s).
        boardtest::writetext(under->folder / "board.cfg",
                             "[board]\nworkers = 0\n"
                             "[programs]\nverifier = " +
                                 programs +
                                 "/evneb\nprover = " EVNEB_ROUTEFINDER "\npicture = " EVNEB_STAGEPICTURE
                                 "\n"
                                 "[sandbox]\nmemory = 0\nprove = 0.2\nlease = 8\ntries = 2\npoll = 50\nuser = " +
                                 std::to_string(64900 + under->port % 100) +
                                 "\n"
                                 "readonly = " +
                                 folderof(EVNEB_PROGRAM) + " " + folderof(EVNEB_ROUTEFINDER) +
                                 "\n"
                                 "[limits]\nuploadsperkey = 1000\nuploadsperaddress = 5000\n"
                                 "[moderators]\nkey = " +
                                 under->moderator.publichex + "\n");
        // ready() asks the server alone. A worker that fails to start shows up later, as a job
        // that does not settle, with its output in workers.log.
        under->startserver();
        under->startworker();
        under->startworker();
        // The message is built only on failure, and there end() comes first, so the server has
        // stopped before its log is read. A fatal failure here keeps the tests from running.
        ASSERT_TRUE(under->ready()) << "the board ended with status " << under->server->end(SIGKILL) << ":\n"
                                    << readtext(under->folder / "board.log");
    }
    void TearDown() override
    {
        // The logs must be printed before the delete below, which destroys the folder object they
        // are read through.
        if (::testing::UnitTest::GetInstance()->failed_test_count())
            std::fprintf(stderr, "--- board.log\n%s--- workers.log\n%s", readtext(under->folder / "board.log").c_str(),
                         readtext(under->folder / "workers.log").c_str());
        delete under;
    }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new BoardProgram);

// The implicit move of nlohmann::json is noexcept, which clang-tidy cannot see through.
struct answer {  // NOLINT(bugprone-exception-escape)
    // Stays 0 when no response came, which matches no HTTP status, so a comparison in a test fails
    // with a readable number.
    int status = 0;
    // Null when no response came, and a discarded value when the response is not JSON, as for a
    // page or a picture. Ask is_object() before reading members if either can happen.
    json body;
    std::string raw;
    httplib::Headers headers;
};

// Sends one request on a client of its own, so no connection is carried over a restart of the
// board. With `keys` the request is signed over its method, target and body; the target must be
// the string that is sent, query included. Any method but GET goes out as a POST.
answer request(const std::string& method, const std::string& target, const std::string& body = "",
               const board::keypair* keys = nullptr, httplib::Headers headers = {})
{
    httplib::Client client("127.0.0.1", under->port);
    client.set_read_timeout(30, 0);
    // `headers` is the caller's copy, so the signature's headers are added here without changing
    // what the caller holds.
    if (keys)
        for (const auto& [k, v] : boardtest::signedheaders(*keys, method, target, body)) headers.emplace(k, v);
    httplib::Result r =
        method == "GET" ? client.Get(target, headers) : client.Post(target, headers, body, "application/json");
    answer a;
    if (!r) return a;
    a.status = r->status;
    a.raw = r->body;
    a.headers = r->headers;
    // The false turns exceptions off: a body that is not JSON yields a discarded value instead of
    // throwing, and the raw text stays in `raw`.
    a.body = json::parse(r->body, nullptr, false);
    return a;
}

answer get(const std::string& target) { return request("GET", target); }
// The JSON is turned into text once, and the same text is signed and sent; writing it out twice
// would risk a signature over other bytes.
answer post(const std::string& target, const json& body, const board::keypair& keys)
{
    return request("POST", target, body.dump(), &keys);
}

// Waits for the state of a run or a stage to leave the states of work in hand.
json settled(const std::string& url)
{
    // 1200 rounds of 50 ms give a job about a minute, which must cover a killed worker's job being
    // taken up again.
    for (int i = 0; i < 1200; ++i) {
        answer a = get(url);
        // An answer without a state, such as an error or no response, gives "". That is none of
        // the states of work, so it is returned at once and the caller's own comparison fails,
        // rather than a minute being spent on it.
        std::string state = a.body.is_object() ? a.body.value("state", "") : "";
        if (state != "queued" && state != "waiting" && state != "proving" && state != "verifying") return a.body;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << url << " did not settle";
    return get(url).body;
}

// Despite the name it reads recordings from the same folder too, such as cave.rec.
std::string stagefile(const std::string& name) { return readtext(source("tests/board/stages/" + name)); }

// Uploads a stage and waits for its verdict. The address to ask is worked out from the SHA-256 of
// the stage's own bytes, so the upload's answer is not needed for it.
json uploadstage(const board::keypair& who, const std::string& stage, const std::string& run = "")
{
    json body = {{"name", "ANN"}, {"stage", stage}};
    if (!run.empty()) body["run"] = run;
    answer a = post("/api/v1/stages", body, who);
    // 202 and 200 are both fine: several tests upload short.stage, and after the first of them the
    // board already knows those bytes.
    EXPECT_TRUE(a.status == 202 || a.status == 200) << a.raw;
    return settled("/api/v1/stages/" + board::sha256hex(stage));
}

// Returns the run's id without waiting for its verdict, so a caller can queue several runs or step
// in while one is being verified. An answer without an id gives 0.
long long uploadrun(const board::keypair& who, const std::string& recording, const std::string& name = "ANN")
{
    answer a = post("/api/v1/runs", {{"name", name}, {"recording", recording}}, who);
    EXPECT_TRUE(a.status == 202 || a.status == 200) << a.raw;
    return a.body.is_object() && a.body.contains("run") ? a.body["run"].get<long long>() : 0;
}

TEST(BoardApi, StagesGetWhatTheirUploadDeserves)
{
    board::keypair ann = board::makekeypair();
    // Uploaded without a run, so being listed rests on the prover alone: it finds a win within its
    // 0.2 s, and its route gives the par of 13 frames.
    json proven = uploadstage(ann, stagefile("short.stage"));
    EXPECT_EQ(proven["state"], "listed");
    EXPECT_EQ(proven["proven"], true);
    EXPECT_EQ(proven["par"], 13);
    EXPECT_EQ(proven["author"]["key"], ann.publichex);
    EXPECT_EQ(proven["prover"], "routefinder");

    // A stage shown to be impossible is told apart from one the prover ran out of time on: the
    // verdict here is "cannot", for cave.stage below "undecided", though both stages are refused.
    json cannot = uploadstage(ann, stagefile("noreach.stage"));
    EXPECT_EQ(cannot["state"], "refused");
    EXPECT_EQ(cannot["verdict"], "cannot");
    EXPECT_NE(cannot["reason"].get<std::string>().find("it cannot be won: the hero cannot reach the exit with the key"),
              std::string::npos)
        << cannot["reason"];

    json undecided = uploadstage(ann, stagefile("cave.stage"));
    EXPECT_EQ(undecided["state"], "refused");
    EXPECT_EQ(undecided["verdict"], "undecided");
    EXPECT_NE(undecided["reason"].get<std::string>().find("upload it again with a winning recording"),
              std::string::npos);
    // The same bytes again, with the author's winning run: listed, not proven.
    json listed = uploadstage(ann, stagefile("cave.stage"), stagefile("cave.rec"));
    // A refusal for want of a proof is not final: the same SHA-256 goes from refused to listed.
    // settled() would return the old refusal if the upload were answered before the stage was
    // queued again.
    EXPECT_EQ(listed["state"], "listed") << listed;
    EXPECT_EQ(listed["proven"], false);
    // The 49 frames are the author's own run, a best but not a par: without a proof nothing says
    // that fewer are impossible.
    EXPECT_EQ(listed["par"], nullptr);
    EXPECT_EQ(listed["best"]["frames"], 49);
    EXPECT_EQ(listed["firstclear"]["player"]["key"], ann.publichex);

    // A stage file that the refusals below spoil one way each. The oversized one gets 65536 more
    // bytes, so it is above 64 KiB whatever the file's own length.
    const std::string custom = readtext(source("tests/stagefiles/custom.stage"));
    struct {
        const char* what;
        std::string stage;
        int status;
        const char* error;
    } const refused[] = {
        {"oversized", custom + std::string(64 << 10, '#'), 413, "toolarge"},
        {"not a stage", "evneb-recording 2 rules 1 game 1.1 speed 4\n", 422, "badstage"},
        {"a picture outside the game's",
         replaced(custom, "picture\nhero         H         10   350  neb",
                  "picture\nhero         H         10   350  mine"),
         422, "badstage"},
    };
    for (const auto& r : refused) {
        answer a = post("/api/v1/stages", {{"name", "ANN"}, {"stage", r.stage}}, ann);
        EXPECT_EQ(a.status, r.status) << r.what << ": " << a.raw;
        EXPECT_EQ(a.body["error"], r.error) << r.what;
        // Refused with the upload's own answer, so no stage may be left under its SHA-256, unlike
        // noreach.stage, which was taken in, judged and kept as refused.
        EXPECT_EQ(get("/api/v1/stages/" + board::sha256hex(r.stage)).status, 404) << r.what;
    }
    // The same bytes uploaded twice are one stage, whoever uploads them.
    answer again = post("/api/v1/stages", {{"name", "BOB"}, {"stage", stagefile("short.stage")}}, board::makekeypair());
    // 200 and not 202, though the name and the key are new: the bytes alone decide which stage it
    // is.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body["stage"], board::sha256hex(stagefile("short.stage")));
    answer file = get("/api/v1/stages/" + board::sha256hex(stagefile("short.stage")) + "/file");
    EXPECT_EQ(file.raw, stagefile("short.stage"));
    json list = get("/api/v1/stages?order=par&limit=100").body;
    bool found = false;
    // Looked for by its SHA-256 and not by its place, since the other tests share this database
    // and list stages of their own.
    for (const json& s : list["items"]) found = found || s["sha256"] == proven["sha256"];
    EXPECT_TRUE(found);
}

// What the picture drawer makes of a stage file, run here outside the sandbox.
std::string drawnhere(const std::string& stage)
{
    boardtest::tempfolder here;
    boardtest::writetext(here / "x.stage", stage);
    EXPECT_EQ(
        std::system((std::string(EVNEB_STAGEPICTURE) + " " + (here / "x.stage") + " " + (here / "x.png")).c_str()), 0);
    // The text is read before `here` is destroyed at the return. The tests compare it byte for
    // byte with the board's picture, which works because the same drawer on the same stage must
    // write the same file.
    return readtext(here / "x.png");
}

// The picture of a stage, once the workers have drawn it.
answer picture(const std::string& sha)
{
    // A 404 is taken as not drawn yet and asked again, for about a minute. Any other answer goes
    // back as it is, a failure too, for the caller to check.
    for (int i = 0; i < 1200; ++i) {
        answer a = get("/api/v1/stages/" + sha + "/picture");
        if (a.status != 404) return a;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no picture of " << sha;
    return {};
}

TEST(BoardApi, EveryStageIsDrawnByTheGamesOwnCodeInTheSandboxAndShownOnItsPage)
{
    // The changed title gives the stage other bytes and so another SHA-256. Plain short.stage may
    // have been drawn for an earlier test; this one has to be drawn now.
    const std::string stage = replaced(stagefile("short.stage"), "title        short", "title        short drawn");
    const std::string sha = board::sha256hex(stage);
    uploadstage(board::makekeypair(), stage);
    answer drawn = picture(sha);
    ASSERT_EQ(drawn.status, 200);
    EXPECT_EQ(drawn.headers.find("Content-Type")->second, "image/png");
    EXPECT_EQ(drawn.headers.find("X-Content-Type-Options")->second, "nosniff");
    EXPECT_EQ(drawn.raw, drawnhere(stage));
    // The campaign's stages too, queued as the board started.
    const std::string stage1 = readtext(source("data/stages/stage1.stage"));
    EXPECT_EQ(picture(board::sha256hex(stage1)).raw, drawnhere(stage1));

    answer page = get("/stages/" + sha);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.find("Content-Type")->second, "text/html; charset=utf-8");
    EXPECT_NE(page.raw.find("<img src=\"/api/v1/stages/" + sha + "/picture\""), std::string::npos);
    EXPECT_NE(page.raw.find("<h1>short drawn</h1>"), std::string::npos);
}

TEST(BoardApi, RunsGetWhatTheirUploadDeserves)
{
    board::keypair ann = board::makekeypair(), bob = board::makekeypair();
    // The stage has to be listed first: short.rec and shortslow.rec name their stage by its hash,
    // and a run of a stage the board does not know is refused at once.
    ASSERT_EQ(uploadstage(ann, stagefile("short.stage"))["state"], "listed");
    const std::string demo = readtext(source("data/demo.rec"));
    struct upload {
        const char* what;
        std::string recording;
        const char* state;  // verified or refused
        int line;           // a refusal's
        const char* reason;
    };
    const std::vector<upload> table = {
        {"a campaign", demo, "verified", 0, ""},
        {"a route of stage 1 in the format before", readtext(source("tests/routes/stage1.rec")), "verified", 0, ""},
        {"a stage of a player's at par", stagefile("short.rec"), "verified", 0, ""},
        {"a stage of a player's over par", stagefile("shortslow.rec"), "verified", 0, ""},
        {"a forged score", replaced(demo, "over score 1631", "over score 1632"), "refused", 389, "over score 1632"},
        {"a forged stage end", replaced(demo, "end 1 completion 47", "end 1 completion 46"), "refused", 53,
         "end 1 completion 46"},
        {"a cut recording", demo.substr(0, demo.find("end 2 completion")), "refused", 103, "cut short"},
        {"another rules version", replaced(demo, "rules 1", "rules 9"), "refused", 1, "rules 9"},
    };
    std::vector<long long> ids;
    // Everything is uploaded before any verdict is waited for, so the two workers have several
    // jobs waiting at once. The ids stay in the table's order, whichever run is finished first.
    for (const upload& u : table) ids.push_back(uploadrun(ann, u.recording));
    for (std::size_t i = 0; i < table.size(); ++i) {
        json run = settled("/api/v1/runs/" + std::to_string(ids[i]));
        EXPECT_EQ(run["state"], table[i].state) << table[i].what << ": " << run;
        EXPECT_EQ(run["verifier"], "1.1") << table[i].what;
        if (std::string(table[i].state) == "refused") {
            EXPECT_EQ(run["line"], table[i].line) << table[i].what;
            EXPECT_NE(run["reason"].get<std::string>().find(table[i].reason), std::string::npos) << run["reason"];
            EXPECT_EQ(run["rank"], nullptr);
        } else {
            EXPECT_EQ(run["rules"], 1) << table[i].what;
            EXPECT_EQ(run["clear"], true) << table[i].what;
        }
    }
    // Already settled by the loop above, so this comes back at once.
    json campaign = settled("/api/v1/runs/" + std::to_string(ids[0]));
    EXPECT_EQ(campaign["score"], 1631);
    EXPECT_EQ(campaign["frames"], 373);
    EXPECT_NE(campaign["meaning"].get<std::string>().find("does not prove that a person played it"), std::string::npos);
    json stage1 = settled("/api/v1/runs/" + std::to_string(ids[1]));
    EXPECT_EQ(stage1["frames"], 47);
    EXPECT_EQ(stage1["atpar"], true);
    json stage1board = get("/api/v1/stages/" + stage1["stage"].get<std::string>() + "/board").body;
    // The run at par leads its board, ahead of whatever other tests have put there.
    EXPECT_EQ(stage1board["items"][0]["run"], ids[1]);
    json short_ = settled("/api/v1/runs/" + std::to_string(ids[2]));
    EXPECT_EQ(short_["atpar"], true);
    EXPECT_EQ(short_["rank"], 1);
    EXPECT_EQ(settled("/api/v1/runs/" + std::to_string(ids[3]))["atpar"], false);
    json shortboard = get("/api/v1/stages/" + board::sha256hex(stagefile("short.stage")) + "/board").body;
    // At least two and not exactly two, because ModeratorsHideAndRestoreAndTheAuditSaysWho adds a
    // run to the same stage, and tests can be run in another order. Fewer frames come first: 13,
    // then 14.
    ASSERT_GE(shortboard["items"].size(), 2u);
    EXPECT_EQ(shortboard["items"][0]["frames"], 13);
    EXPECT_EQ(shortboard["items"][1]["frames"], 14);
    json shortstage = get("/api/v1/stages/" + board::sha256hex(stagefile("short.stage"))).body;
    EXPECT_EQ(shortstage["firstpar"]["run"], ids[2]);
    EXPECT_EQ(get("/api/v1/runs/" + std::to_string(ids[0]) + "/recording").raw, demo);

    // What is refused at once keeps nothing.
    const std::string body = json{{"name", "ANN"}, {"recording", demo}}.dump();
    struct {
        const char* what;
        answer a;
        int status;
        // Empty where the upload is accepted and there is no error to compare.
        const char* error;
    } const atonce[] = {
        {"the same run twice", post("/api/v1/runs", {{"name", "ANN"}, {"recording", demo}}, ann), 200, ""},
        {"another player's run", post("/api/v1/runs", {{"name", "BOB"}, {"recording", demo}}, bob), 409, "otherplayer"},
        {"empty", post("/api/v1/runs", {{"name", "ANN"}, {"recording", ""}}, ann), 400, "empty"},
        {"of an unknown stage",
         post("/api/v1/runs",
              {{"name", "ANN"}, {"recording", replaced(stagefile("short.rec"), "67a113c6", "77a113c6")}}, ann),
         422, "unknownstage"},
        {"oversized", post("/api/v1/runs", {{"name", "ANN"}, {"recording", demo + std::string(1 << 20, '#')}}, ann),
         413, "toolarge"},
        {"a body over the cap", request("POST", "/api/v1/runs", std::string(3 << 20, ' ')), 413, "toolarge"},
        {"unsigned", request("POST", "/api/v1/runs", body), 401, "unsigned"},
        {"signed by another key",
         request("POST", "/api/v1/runs", body, nullptr,
                 {{"Evneb-Key", ann.publichex},
                  {"Evneb-Signature", boardtest::signedheaders(bob, "POST", "/api/v1/runs", body)[1].second}}),
         401, "badsignature"},
    };
    // The requests have been made by now, one after another in the order written, while the array
    // was being initialized; this loop just compares the answers.
    for (const auto& c : atonce) {
        EXPECT_EQ(c.a.status, c.status) << c.what << ": " << c.a.raw;
        if (*c.error) {
            EXPECT_EQ(c.a.body["error"], c.error) << c.what;
        }
    }
    EXPECT_EQ(atonce[0].a.body["run"], ids[0]);
    json mine = get("/api/v1/players/" + ann.publichex + "/runs?limit=100").body;
    // The four refused runs count among the player's own, since they were taken in and judged. The
    // repeat and the uploads refused at once add nothing, so the number is that of the table.
    EXPECT_EQ(mine["items"].size(), table.size());
    json player = get("/api/v1/players/" + ann.publichex).body;
    EXPECT_EQ(player["name"], "ANN");
    EXPECT_EQ(player["fingerprint"], board::fingerprint(ann.publichex));
    EXPECT_EQ(player["campaign"]["run"], ids[0]);
    EXPECT_EQ(get("/api/v1/players/" + ann.publichex + "/bests").body["items"].size(), 2u);
}

// Kills the worker that holds a job and follows the job to its second try. The settings allow two
// tries, so the second is also the last one it has.
TEST(BoardApi, AWorkerKilledInTheMiddleOfAJobLeavesItToAnotherWhoVerifiesItOnce)
{
    board::keypair ann = board::makekeypair();
    const std::string demo = readtext(source("data/demo.rec"));
    // Two notes go in before the first menu line: "# slow" makes the verifier's script sleep, and
    // the new public key makes the bytes unlike any other upload. Plain demo.rec may already be on
    // the board under another key, which would be answered 409.
    const std::string slow = replaced(demo, "\nmenu ENTER", "\n# slow\n# " + ann.publichex + "\nmenu ENTER");
    const long long id = uploadrun(ann, slow);
    // The test reads the board's own tables for what it needs here: who holds a job, how many
    // tries it took and how many verdicts were written.
    std::unique_ptr<board::connection> db = board::connect(under->db);
    // The worker that holds the job, by the process id in its name.
    std::string holder;
    // Up to 400 looks, 25 ms apart, so about 10 s for a worker to take the job. Once taken it
    // stays running for at least the script's 3 s, far longer than one step.
    for (int i = 0; i < 400 && holder.empty(); ++i) {
        std::vector<board::row> job =
            db->query("SELECT worker FROM jobs WHERE kind = 'verify' AND target = $1 AND state = 'running'",
                      {std::to_string(id)});
        if (!job.empty()) holder = job[0].text(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(holder.empty()) << "no worker took the job";
    // The worker's name has its process id after a colon; atoi reads the digits from there and
    // stops at the first other character.
    const pid_t pid = std::atoi(holder.substr(holder.find(':') + 1).c_str());
    bool killed = false;
    // running() keeps an entry that ended earlier from matching through a process id used again.
    // end() gives 128 plus the signal for a process that a signal ended, so 137 here; any other
    // status means the worker had stopped by itself.
    for (auto& w : under->workers)
        if (w->id() == pid && w->running()) killed = w->end(SIGKILL) == 128 + SIGKILL;
    ASSERT_TRUE(killed) << holder;
    // Brings the number of workers back to two for the tests that follow.
    under->startworker();

    json run = settled("/api/v1/runs/" + std::to_string(id));
    EXPECT_EQ(run["state"], "verified");
    EXPECT_EQ(run["score"], 1631);
    // Once: one verdict, by another worker, on the job's second try; and no second one after.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<board::row> verdicts =
        db->query("SELECT worker FROM verdicts WHERE kind = 'verify' AND target = $1", {std::to_string(id)});
    ASSERT_EQ(verdicts.size(), 1u);
    // The second after the verdict gives a late duplicate time to appear. Both workers may write
    // verdicts, but the one that was killed must not be the author of this one.
    EXPECT_NE(verdicts[0].text(0), holder);
    std::vector<board::row> job =
        db->query("SELECT tries, state FROM jobs WHERE kind = 'verify' AND target = $1", {std::to_string(id)});
    ASSERT_EQ(job.size(), 1u);
    EXPECT_EQ(job[0].number(0), 2);
    EXPECT_EQ(job[0].text(1), "done");
}

// SIGKILL cannot be caught, so the board gets no chance to save anything on its way out: what is
// there after the restart was stored before the upload was answered.
TEST(BoardApi, ABoardKilledAfterItsAnswerLosesNothingItAccepted)
{
    board::keypair ann = board::makekeypair();
    // The new key in a note makes this run new to the board, so the first answer is for a fresh
    // upload and not for one stored by an earlier test.
    const std::string run =
        replaced(readtext(source("data/demo.rec")), "\nmenu ENTER", "\n# " + ann.publichex + "\nmenu ENTER");
    const long long id = uploadrun(ann, run);
    // uploadrun() returns 0 when the answer held no id, and the comparison after the restart would
    // then mean nothing.
    ASSERT_GT(id, 0);
    EXPECT_EQ(under->server->end(SIGKILL), 128 + SIGKILL);
    under->startserver();
    ASSERT_TRUE(under->ready());
    // The client's retry with the same bytes gets the same id.
    answer again = post("/api/v1/runs", {{"name", "ANN"}, {"recording", run}}, ann);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body["run"], id);
    EXPECT_EQ(settled("/api/v1/runs/" + std::to_string(id))["state"], "verified");
}

TEST(BoardApi, ADatabaseAwayIsAnswered503AndTheBoardRecoversAlone)
{
    // The variable holds the start of a shell command, to which pg_ctl's own stop and start
    // arguments are added. Unset or empty skips the test.
    const char* pgctl = std::getenv("EVNEB_BOARD_PGCTL");
    if (!pgctl || !*pgctl) GTEST_SKIP() << "the board's SQLite is never away";
    board::keypair ann = board::makekeypair();
    const std::string run =
        replaced(readtext(source("data/demo.rec")), "\nmenu ENTER", "\n# away " + ann.publichex + "\nmenu ENTER");
    // Fast mode drops the open connections instead of waiting for them to close; the board holds
    // some, so a gentler stop could wait on it.
    ASSERT_EQ(std::system((std::string(pgctl) + " stop -m fast > /dev/null").c_str()), 0);
    answer list = get("/api/v1/stages");
    EXPECT_EQ(list.status, 503);
    EXPECT_EQ(list.body["error"], "unavailable");
    EXPECT_EQ(list.headers.find("Retry-After")->second, "5");
    // A signed, well-formed upload, so the 503 comes from the database being away and not from the
    // request.
    answer upload = post("/api/v1/runs", {{"name", "ANN"}, {"recording", run}}, ann);
    EXPECT_EQ(upload.status, 503);
    ASSERT_EQ(std::system((std::string(pgctl) + " start > /dev/null").c_str()), 0);
    // Back without a restart: the same bytes are taken now, and verified by the workers.
    EXPECT_EQ(get("/api/v1/stages").status, 200);
    // The same bytes as the upload that got the 503, which must not stand in their way. The
    // verdict then shows that the workers found the database again too.
    const long long id = uploadrun(ann, run);
    EXPECT_EQ(settled("/api/v1/runs/" + std::to_string(id))["state"], "verified");
}

TEST(BoardApi, ModeratorsHideAndRestoreAndTheAuditSaysWho)
{
    board::keypair ann = board::makekeypair(), bob = board::makekeypair();
    // The note with the new key keeps this apart from the plain shortslow.rec that another test
    // uploads under another player's key.
    const std::string run = replaced(stagefile("shortslow.rec"), "\nenter", "\n# " + ann.publichex + "\nenter");
    uploadstage(ann, stagefile("short.stage"));
    const long long id = uploadrun(ann, run);
    ASSERT_EQ(settled("/api/v1/runs/" + std::to_string(id))["state"], "verified");
    answer report = post("/api/v1/reports", {{"what", "run"}, {"id", std::to_string(id)}, {"reason", "odd"}}, bob);
    EXPECT_EQ(report.status, 201) << report.raw;
    // The list of reports is asked for with the moderator's signature, made over an empty body as
    // it is a GET.
    answer reports = request("GET", "/api/v1/reports", "", &under->moderator);
    EXPECT_EQ(reports.status, 200);
    EXPECT_EQ(reports.body["items"][0]["reason"], "odd");
    const json hide = {{"action", "hide"}, {"what", "run"}, {"id", std::to_string(id)}, {"reason", "reported"}};
    // Bob's signature is good, so he gets 403 for what he may not do, where a bad signature gets
    // 401. The same request signed by the moderator is then accepted.
    EXPECT_EQ(post("/api/v1/moderation", hide, bob).status, 403);
    EXPECT_EQ(post("/api/v1/moderation", hide, under->moderator).status, 200);
    // 410 and not 404: the board still knows the run, and the restore below brings back the same
    // id.
    EXPECT_EQ(get("/api/v1/runs/" + std::to_string(id)).status, 410);
    const std::string boardurl = "/api/v1/stages/" + board::sha256hex(stagefile("short.stage")) + "/board?limit=100";
    const json hidden = get(boardurl).body;
    // The board is asked for up to 100 entries, so the hidden run is looked for beyond the first
    // few places.
    for (const json& e : hidden["items"]) EXPECT_NE(e["run"], id);
    EXPECT_EQ(
        post("/api/v1/moderation",
             {{"action", "restore"}, {"what", "run"}, {"id", std::to_string(id)}, {"reason", "fine"}}, under->moderator)
            .status,
        200);
    EXPECT_EQ(get("/api/v1/runs/" + std::to_string(id)).status, 200);
    json audit = get("/api/v1/moderation").body;
    // The audit lists the newest action first, so the restore stands before the hide. Both must be
    // there: undoing an action does not remove it from the record.
    EXPECT_EQ(audit["items"][0]["action"], "restore");
    EXPECT_EQ(audit["items"][1]["action"], "hide");
    EXPECT_EQ(audit["items"][1]["moderator"]["fingerprint"], board::fingerprint(under->moderator.publichex));
}

TEST(BoardApi, SlowClientsAndBadRequestsAreAnsweredInTheApisWords)
{
    answer missing = get("/api/v1/nothing");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body["error"], "nopath");
    answer info = get("/api/v1");
    EXPECT_NE(info.body["verified"].get<std::string>().find("does not prove"), std::string::npos);
    // A client that sends half a request and waits is let go (the board's read timeout is 5 s).
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // A bare socket, because the HTTP client used elsewhere sends whole requests and could not
    // stop halfway.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(under->port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The header promises 100 bytes and 7 follow, so the board is left waiting for the other 93.
    const std::string half = "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"name\"";
    ASSERT_EQ(send(fd, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
    const auto start = std::chrono::steady_clock::now();
    // A limit on this side: if the board kept the connection open without a word, recv would give
    // up after 20 s instead of hanging the suite, and the upper bound below would fail.
    timeval wait{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    // Reads and drops whatever the board says until it closes the connection (0) or the read fails
    // or times out (-1).
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {}
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    // At least 4 s shows that the board waited for the rest instead of turning the request away at
    // once. The upper bound leaves room around its 5 s timeout on a busy machine, yet stays below
    // the 20 s at which this side gives up.
    EXPECT_GE(waited, 4.0);
    EXPECT_LT(waited, 16.0);
}

}  // namespace
