// The board in-process: the signatures, the checks of uploads, the readers
// of the children's answers, the handlers on a real SQLite file with a clock
// of the test's, the workers with a double of the sandboxed child, and the
// real sandbox's limits on small programs of the system.
#include "board/api.h"
#include "board/backup.h"
#include "board/front.h"
#include "board/jobs.h"
#include "board/sandbox.h"
#include "board/schema.h"
#include "board/settings.h"
#include "board/signing.h"
#include "board/uploads.h"
#include "board/verdicts.h"
#include "tests/board/boardsupport.h"
#include "tests/board/fixture.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using boardtest::Board;
using boardtest::customstage;
using boardtest::exited;
using boardtest::fakechild;
using boardtest::proofof;
using boardtest::readtext;
using boardtest::replaced;
using boardtest::source;
using boardtest::stagerecording;
using boardtest::stageverdict;
using boardtest::verifiedcampaign;
using json = nlohmann::json;

// ------------------------------------------------------------ signatures

TEST(Signing, BindsTheMethodTheTargetAndTheBody)
{
    board::keypair keys = board::makekeypair(), other = board::makekeypair();
    const std::string message = board::signedmessage("POST", "/api/v1/runs", "{\"name\":\"ANN\"}");
    const std::string signature = board::sign(keys.secrethex, message);
    EXPECT_EQ(signature.size(), 128u);
    EXPECT_TRUE(board::goodsignature(keys.publichex, signature, message));
    EXPECT_FALSE(board::goodsignature(keys.publichex, signature,
                                      board::signedmessage("POST", "/api/v1/runs", "{\"name\":\"BOB\"}")));
    EXPECT_FALSE(board::goodsignature(keys.publichex, signature,
                                      board::signedmessage("POST", "/api/v1/reports", "{\"name\":\"ANN\"}")));
    EXPECT_FALSE(board::goodsignature(keys.publichex, signature,
                                      board::signedmessage("PUT", "/api/v1/runs", "{\"name\":\"ANN\"}")));
    EXPECT_FALSE(board::goodsignature(other.publichex, signature, message));
    EXPECT_FALSE(board::goodsignature(keys.publichex, signature.substr(2), message));
    EXPECT_FALSE(board::goodsignature("zz" + keys.publichex.substr(2), signature, message));
    EXPECT_EQ(board::publicof(keys.secrethex), keys.publichex);
}

// The example of docs/board.md, made from the key pair whose 32-byte seed is
// 32 zero bytes: a client that makes the message as the document says gets
// these bytes, and libsodium's signature of them.
TEST(Signing, MatchesTheDocumentsExample)
{
    unsigned char seed[crypto_sign_SEEDBYTES] = {}, pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    const std::string publichex = board::tohex(std::string(reinterpret_cast<char*>(pk), sizeof pk));
    const std::string secrethex = board::tohex(std::string(reinterpret_cast<char*>(sk), sizeof sk));
    EXPECT_EQ(publichex, "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29");
    EXPECT_EQ(board::publicof(secrethex), publichex);
    const std::string body = R"({"name":"ANN","recording":"evneb-recording 2 rules 1 game 1.1 speed 4\n"})";
    const std::string message = board::signedmessage("POST", "/api/v1/runs", body);
    EXPECT_EQ(message,
              "evneb-board-signature 1\nPOST\n/api/v1/runs\n"
              "77d6794c94381a30782954900402014a9a1720192396567f8c6e48f9cd3b0e58\n");
    const std::string signature = board::sign(secrethex, message);
    EXPECT_TRUE(board::goodsignature(publichex, signature, message));
    EXPECT_EQ(board::fingerprint(publichex), "139e3940");
    // The document shows them all.
    const std::string docs = readtext(source("docs/board.md"));
    for (const std::string& shown :
         {publichex, body, signature, std::string("77d6794c94381a30782954900402014a9a1720192396567f8c6e48f9cd3b0e58"),
          std::string("139e3940")})
        EXPECT_NE(docs.find(shown), std::string::npos) << "docs/board.md lacks " << shown;
    EXPECT_EQ(board::fingerprint(std::string(64, '0')), "66687aad");
}

// ------------------------------------------------------------ checks

TEST(Uploads, NamesAreWhatTheHighScoreTableShows)
{
    struct {
        const char* name;
        bool good;
    } const cases[] = {
        {"EV AND NEB", true},
        {"ann", true},
        {"X", true},
        {"ABCDEFGHIJKL", true},
        {"", false},
        {"ABCDEFGHIJKLM", false},
        {" ANN", false},
        {"ANN ", false},
        {"AN\tN", false},
        {"ANN\n", false},
        {"ANN\xe2\x80\x8b", false},
        {"\xc3\x89VE", false},
        {"A'; DROP", false},
        {"A/B", false},
    };
    for (const auto& c : cases) EXPECT_EQ(board::nameproblem(c.name).empty(), c.good) << "'" << c.name << "'";
}

TEST(Uploads, TextHasNoControlInvisibleOrTurningCharacters)
{
    struct {
        std::string text;
        bool good;
    } const cases[] = {
        {"it copies another run", true},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", true},
        {"bell\x07", false},
        {"line\nbreak", false},
        {"zero\xe2\x80\x8bwidth", false},
        {"turn \xe2\x80\xae around", false},
        {"isolate \xe2\x81\xa6 x", false},
        {"bom\xef\xbb\xbf", false},
        {"soft\xc2\xadhyphen", false},
        {"C1 \xc2\x85", false},
        {"bad \xff utf8", false},
        {"overlong \xc0\xaf", false},
        {"cut \xe2\x80", false},
        {"surrogate \xed\xa0\x80", false},
        {std::string(501, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(board::textproblem(c.text, 500).empty(), c.good) << c.text;
}

TEST(Uploads, AStageIsOneTheGameReadsWithTheGamesPicturesOnly)
{
    const std::string custom = readtext(source("tests/stagefiles/custom.stage"));
    board::stagecheck good = board::checkstage(custom);
    EXPECT_EQ(good.problem, "");
    EXPECT_EQ(good.title, "test yard");
    struct {
        std::string bytes, problem;
    } const bad[] = {
        {"", "empty"},
        {"hello, board\n", "first line"},
        {replaced(custom, "background   cave", "background   mine"), "'mine', which is not one of the game's own"},
        {replaced(custom, "hero         H         10   350  neb", "hero         H         10   350  myhero"),
         "'myhero'"},
        {replaced(custom, "cards        stg2 lvl2", "cards        ../../etc lvl2"), ""},
        {custom + std::string(64 << 10, '#'), "at most 65536 bytes"},
        {replaced(custom, "hero         H", "hero         P1"), "line"},
    };
    for (const auto& c : bad) {
        board::stagecheck check = board::checkstage(c.bytes);
        EXPECT_NE(check.problem, "") << c.bytes.substr(0, 60);
        EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
    }
}

TEST(Uploads, ARecordingNamesItsStageByItsSha256)
{
    const std::string hash(64, 'a');
    struct {
        std::string recording, stage;
        bool fault;
    } const cases[] = {
        {readtext(source("data/demo.rec")), "", false},
        {readtext(source("tests/routes/stage1.rec")), "", false},
        {"evneb-recording 2 rules 1 game 1.1 speed 4\nstage tower.stage " + hash + "\nenter intro1 +500\n", hash,
         false},
        {"evneb-recording 2 rules 1 game 1.1 speed 4\n# a note\nstage x.stage " + std::string(64, 'A') + "\n", hash,
         false},
        {"evneb-recording 1 game 1.1 speed 4\nstage /home/me/tower.stage 9c0e7a1d3f5b2e48\n", "", true},
        {"evneb-recording 2 rules 1 game 1.1 speed 4\nstage x.stage " + hash + " more\n", "", true},
        {"", "", false},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(board::recordedstage(c.recording, problem), c.stage) << c.recording.substr(0, 80);
        EXPECT_EQ(!problem.empty(), c.fault) << c.recording.substr(0, 80);
    }
}

// ------------------------------------------------------------ the children's answers

TEST(Verdicts, TheVerifiersAnswerIsReadStrictly)
{
    board::runverdict v;
    std::string fault;
    ASSERT_TRUE(board::readrunverdict(exited(0, verifiedcampaign), v, fault)) << fault;
    EXPECT_TRUE(v.verified);
    EXPECT_TRUE(v.clear());
    EXPECT_EQ(*v.score, 1631);
    EXPECT_EQ(v.frames, 373);
    EXPECT_EQ(v.verifier, "1.1");
    ASSERT_TRUE(board::readrunverdict(
        exited(1, R"({"verified":false,"line":12,"reason":"a forged score","verifier":"1.1","rules":1})"), v, fault));
    EXPECT_FALSE(v.verified);
    EXPECT_EQ(v.line, 12);
    EXPECT_EQ(v.reason, "a forged score");

    board::childresult killed;
    killed.how = board::childresult::end::signalled;
    killed.status = SIGXCPU;
    board::childresult late;
    late.how = board::childresult::end::outoftime;
    const board::childresult faults[] = {
        exited(2, R"({"verified":false,"line":0,"reason":"bad command line","verifier":"1.1"})"),
        exited(1, verifiedcampaign),  // against its status
        exited(0, R"({"verified":false,"line":3,"reason":"x","verifier":"1.1"})"),
        exited(0, "score 1631\n"),
        exited(0, ""),
        exited(0, R"({"verified":true,"recording":"campaign","outcome":"won","score":1631,"verifier":"1.1"})"),
        exited(0, replaced(verifiedcampaign, R"("recording":"campaign")", R"("recording":"movie")")),
        exited(0, replaced(verifiedcampaign, R"("frames":373)", R"("frames":-5)")),
        exited(0, std::string(verifiedcampaign) + "\n{}"),
        exited(139, ""),
        killed,
        late,
    };
    for (const board::childresult& f : faults) EXPECT_FALSE(board::readrunverdict(f, v, fault)) << f.out;
}

TEST(Verdicts, TheProversAnswerIsReadStrictly)
{
    const std::string won = R"({"stage":"/job/stage.stage","sha256":"ab","verdict":"won","frames":22,)"
                            R"("proof":"every state was searched","seconds":0.01,"replayed":true})";
    board::stageproof p;
    std::string fault;
    ASSERT_TRUE(board::readstageproof(exited(0, won), p, fault)) << fault;
    EXPECT_EQ(p.verdict, "won");
    EXPECT_EQ(p.frames, 22);
    EXPECT_EQ(p.sha256, "ab");
    ASSERT_TRUE(board::readstageproof(
        exited(1, replaced(replaced(won, "\"won\"", "\"undecided\""), ",\"replayed\":true", "")), p, fault));
    EXPECT_EQ(p.verdict, "undecided");
    ASSERT_TRUE(board::readstageproof(
        exited(0, replaced(replaced(won, "\"won\"", "\"cannot\""), ",\"replayed\":true", "")), p, fault));
    const board::childresult faults[] = {
        exited(0, replaced(won, "true}", "false}")),  // the route does not replay
        exited(1, won),
        exited(0, replaced(won, "\"won\"", "\"undecided\"")),
        exited(1, R"({"stage":"/job/stage.stage","error":"it is not an EV & NEB stage file"})"),
        exited(0, replaced(won, "\"won\"", "\"maybe\"")),
        exited(2, ""),
    };
    for (const board::childresult& f : faults) EXPECT_FALSE(board::readstageproof(f, p, fault)) << f.out;
}

// ------------------------------------------------------------ settings

TEST(Settings, TheFileIsReadAndItsFaultsNamed)
{
    board::settings s;
    std::string problem;
    const std::string key(64, 'a');
    ASSERT_TRUE(
        board::readsettings("# the board\n[board]\nport = 9000   # a comment\nworkers = 0\n"
                            "[sandbox]\nmemory = 0\nreadonly = /opt/one /opt/two\n"
                            "[moderators]\nkey = " +
                                key + "\n",
                            s, problem))
        << problem;
    EXPECT_EQ(s.port, 9000);
    EXPECT_EQ(s.workers, 0);
    EXPECT_EQ(s.sandbox.memorymegabytes, 0);
    EXPECT_EQ(s.sandbox.readonly, (std::vector<std::string>{"/opt/one", "/opt/two"}));
    EXPECT_EQ(s.moderators, std::vector<std::string>{key});
    struct {
        const char* text;
        const char* problem;
    } const bad[] = {
        {"[board]\nport = 0\n", "line 2: '0' is no value for port"},
        {"[board]\nprot = 80\n", "line 2: [board] has no setting 'prot'"},
        {"port = 80\n", "line 1: [] has no setting 'port'"},
        {"[board\n", "line 1: a section needs its closing ]"},
        {"[moderators]\nkey = ABC\n", "line 2"},
        {"[sandbox]\nreadonly = relative/path\n", "line 2"},
        {"[board]\njust words\n", "line 2: not a setting"},
    };
    for (const auto& c : bad) {
        board::settings t;
        EXPECT_FALSE(board::readsettings(c.text, t, problem)) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// ------------------------------------------------------------ handlers and workers

TEST_F(Board, InfoSaysWhatVerifiedMeans)
{
    json info = get("/api/v1");
    EXPECT_NE(info["verified"].get<std::string>().find("does not prove that a person played it"), std::string::npos);
    EXPECT_EQ(info["limits"]["stagebytes"], 65536);
    EXPECT_EQ(get("/api/v1/")["api"], 1);
}

TEST_F(Board, PathsAndMethodsTheApiDoesNotHaveAreRefused)
{
    struct {
        const char* method;
        const char* target;
        int status;
        const char* error;
    } const cases[] = {
        {"GET", "/api", 404, "nopath"},
        {"GET", "/api/v2/stages", 404, "nopath"},
        {"GET", "/api/v1/stages/../../etc/passwd", 404, "nopath"},
        {"GET", "/api/v1/stages/..%2f..%2fetc%2fpasswd", 404, "nostage"},
        {"GET", "/api/v1/stages/%zz", 400, "badtarget"},
        {"GET", "/api/v1/runs/-1", 404, "norun"},
        {"GET", "/api/v1/runs/99999999999999999999", 404, "norun"},
        {"GET", "/api/v1/runs/1%20OR%201=1", 404, "norun"},
        {"GET", "/api/v1/stages?limit=0", 400, "badpage"},
        {"GET", "/api/v1/stages?limit=101", 400, "badpage"},
        {"GET", "/api/v1/stages?offset=-3", 400, "badpage"},
        {"GET", "/api/v1/stages?order=sha256;DROP%20TABLE%20runs", 400, "badorder"},
        {"DELETE", "/api/v1/stages", 405, "badmethod"},
        {"POST", "/api/v1/campaign", 405, "badmethod"},
        {"GET", "/api/v1/players/nobody", 404, "noplayer"},
    };
    for (const auto& c : cases) {
        board::response r = send(c.method, c.target);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(json::parse(r.body)["error"], c.error) << c.target;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
    EXPECT_EQ(get("/api/v1/stages")["items"].size(), 4u);
}

TEST_F(Board, UploadsThatAreRefusedAtOnceKeepNothing)
{
    const std::string custom = customstage(), demo = readtext(source("data/demo.rec"));
    const std::string stage1 = get("/api/v1/stages?order=par")["items"][0]["sha256"];
    auto body = [](const std::string& field, const std::string& text) {
        return json{{"name", "ANN"}, {field, text}}.dump();
    };
    struct upload {
        const char* what;
        std::string target, body;
        const board::keypair* keys;
        int status;
        const char* error;
        std::vector<std::pair<std::string, std::string>> headers;  // in place of the signature, when given
    };
    const std::vector<upload> cases = {
        {"unsigned", "/api/v1/runs", body("recording", demo), nullptr, 401, "unsigned", {}},
        {"signed by another key",
         "/api/v1/runs",
         body("recording", demo),
         nullptr,
         401,
         "badsignature",
         {{"Evneb-Key", ann.publichex},
          {"Evneb-Signature",
           boardtest::signedheaders(bob, "POST", "/api/v1/runs", body("recording", demo))[1].second}}},
        {"signed for another body", "/api/v1/runs", body("recording", demo), nullptr, 401, "badsignature",
         boardtest::signedheaders(ann, "POST", "/api/v1/runs", body("recording", demo + "\n"))},
        {"signed for another call", "/api/v1/runs", body("recording", demo), nullptr, 401, "badsignature",
         boardtest::signedheaders(ann, "POST", "/api/v1/stages", body("recording", demo))},
        {"not JSON", "/api/v1/runs", "recording=yes", &ann, 400, "badjson", {}},
        {"no recording", "/api/v1/runs", json{{"name", "ANN"}}.dump(), &ann, 400, "missing", {}},
        {"a recording that is not a string",
         "/api/v1/runs",
         json{{"name", "ANN"}, {"recording", 5}}.dump(),
         &ann,
         400,
         "badfield",
         {}},
        {"a bad name",
         "/api/v1/runs",
         json{{"name", "ANN\xe2\x80\xae"}, {"recording", demo}}.dump(),
         &ann,
         400,
         "badname",
         {}},
        {"an empty run", "/api/v1/runs", body("recording", ""), &ann, 400, "empty", {}},
        {"an oversized run",
         "/api/v1/runs",
         body("recording", std::string((1 << 20) + 1, '-')),
         &ann,
         413,
         "toolarge",
         {}},
        {"an oversized body", "/api/v1/runs", std::string(board::largestbody + 1, ' '), &ann, 413, "toolarge", {}},
        {"a run of an unknown stage",
         "/api/v1/runs",
         body("recording", stagerecording(std::string(64, 'b'))),
         &ann,
         422,
         "unknownstage",
         {}},
        {"a run naming its stage the old way",
         "/api/v1/runs",
         body("recording", "evneb-recording 1 game 1.1 speed 4\nstage /home/me/x.stage 9c0e7a1d3f5b2e48\n"),
         &ann,
         422,
         "badrecording",
         {}},
        {"an oversized stage",
         "/api/v1/stages",
         body("stage", custom + std::string(64 << 10, '#')),
         &ann,
         413,
         "toolarge",
         {}},
        {"not a stage", "/api/v1/stages", body("stage", "hello, board\n"), &ann, 422, "badstage", {}},
        {"a stage with a picture outside the game's",
         "/api/v1/stages",
         body("stage", replaced(custom, "background   cave", "background   mine")),
         &ann,
         422,
         "badstage",
         {}},
        {"a stage's run of another stage",
         "/api/v1/stages",
         json{{"name", "ANN"}, {"stage", custom}, {"run", stagerecording(stage1)}}.dump(),
         &ann,
         422,
         "otherstage",
         {}},
    };
    for (const upload& u : cases) {
        board::request r{"POST", u.target, u.headers, u.body, "192.0.2.1"};
        if (u.keys) r.headers = boardtest::signedheaders(*u.keys, "POST", u.target, u.body);
        board::response a = board::handle(r, *context);
        EXPECT_EQ(a.status, u.status) << u.what << ": " << a.body;
        EXPECT_EQ(json::parse(a.body)["error"], u.error) << u.what;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stages"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM players"), 0);
}

TEST_F(Board, TheSameBytesAreTheSameUploadAndAnotherPlayersAreNotTaken)
{
    const json run = {{"name", "ANN"}, {"recording", readtext(source("data/demo.rec"))}};
    board::response first = post("/api/v1/runs", run, ann);
    ASSERT_EQ(first.status, 202) << first.body;
    board::response again = post("/api/v1/runs", run, ann);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(json::parse(again.body)["run"], json::parse(first.body)["run"]);
    // A later upload under a new name does not take the name back when the old one is sent again.
    ASSERT_EQ(
        post("/api/v1/runs", {{"name", "ANNA"}, {"recording", "evneb-recording 1 game 1.1 speed 4\n"}}, ann).status,
        202);
    post("/api/v1/runs", run, ann);
    EXPECT_EQ(get("/api/v1/players/" + ann.publichex)["name"], "ANNA");
    board::response theirs = post("/api/v1/runs", {{"name", "BOB"}, {"recording", run["recording"]}}, bob);
    EXPECT_EQ(theirs.status, 409);
    EXPECT_EQ(json::parse(theirs.body)["error"], "otherplayer");
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 2);

    const json stage = {{"name", "ANN"}, {"stage", customstage()}};
    board::response s1 = post("/api/v1/stages", stage, ann);
    board::response s2 = post("/api/v1/stages", {{"name", "BOB"}, {"stage", customstage()}}, bob);
    EXPECT_EQ(s1.status, 202);
    EXPECT_EQ(s2.status, 200);
    EXPECT_EQ(json::parse(s1.body)["stage"], board::sha256hex(customstage()));
    EXPECT_EQ(json::parse(s2.body)["stage"], json::parse(s1.body)["stage"]);
    EXPECT_EQ(get("/api/v1/stages/" + board::sha256hex(customstage()))["author"]["name"], "ANN");
}

TEST_F(Board, RateLimitsAnswer429WithRetryAfterPerKeyAndPerAddress)
{
    config.uploadsperkey = 2;
    config.uploadsperaddress = 4;
    auto upload = [&](const board::keypair& k, int n) {
        return post("/api/v1/runs", {{"name", "ANN"}, {"recording", "evneb-recording 1 " + std::to_string(n)}}, k);
    };
    EXPECT_EQ(upload(ann, 1).status, 202);
    EXPECT_EQ(upload(ann, 2).status, 202);
    board::response third = upload(ann, 3);
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.headers, (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "30"}}));
    // Another key from the same address has its own allowance, up to the address's (which every upload counts).
    EXPECT_EQ(upload(bob, 4).status, 202);
    EXPECT_EQ(upload(bob, 5).status, 429);
    clock += 60000;
    EXPECT_EQ(upload(ann, 6).status, 202);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 4);
    config.requestsperaddress = 1;
    EXPECT_EQ(send("GET", "/api/v1").status, 200);
    EXPECT_EQ(send("GET", "/api/v1").status, 429);
}

TEST_F(Board, ADatabaseAwayIsAnswered503WithRetryAfter)
{
    board::pool away("postgresql://127.0.0.1:1/none?connect_timeout=2");
    board::boardcontext off(config, away, [this] { return clock; });
    board::request r{"GET", "/api/v1/stages", {}, "", "192.0.2.1"};
    board::response a = board::handle(r, off);
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(json::parse(a.body)["error"], "unavailable");
    EXPECT_EQ(a.headers, (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "5"}}));
}

TEST_F(Board, EachStageSharedGetsItsPictureDrawnOnceInTheSandbox)
{
    const std::string custom = customstage(), sha = board::sha256hex(custom);
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", custom}}, ann).status, 202);
    json none = get("/api/v1/stages/" + sha + "/picture", 404);
    EXPECT_EQ(none["error"], "nopicture");
    EXPECT_EQ(get("/api/v1/stages/" + sha)["picture"], nullptr);
    child.answer = [&](const fakechild::seen&) { return exited(0, proofof(sha, "won", 22)); };
    work();
    ASSERT_EQ(child.pictures.size(), 1u);
    EXPECT_EQ(child.pictures[0].job.program, "/drawer/stagepicture");
    EXPECT_EQ(child.pictures[0].job.args, (std::vector<std::string>{"/job/stage.stage"}));
    EXPECT_EQ(child.pictures[0].stage, custom);
    board::response picture = send("GET", "/api/v1/stages/" + sha + "/picture");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.type, "image/png");
    EXPECT_EQ(picture.body, boardtest::framepngstart + "the picture of " + sha);
    EXPECT_EQ(get("/api/v1/stages/" + sha)["picture"], "/api/v1/stages/" + sha + "/picture");
    EXPECT_EQ(get("/api/v1/stages?order=new")["items"][0]["picture"], "/api/v1/stages/" + sha + "/picture");
    // Sent again, it is the same stage, drawn already.
    post("/api/v1/stages", {{"name", "BOB"}, {"stage", custom}}, bob);
    work();
    EXPECT_EQ(child.pictures.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pictures"), 1);
}

TEST_F(Board, APictureThatCannotBeDrawnLeavesItsStageAsItIs)
{
    const std::string custom = customstage();
    const std::vector<board::childresult> bad = {
        exited(1, ""),
        exited(0, "not a picture"),
        exited(0, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x40\0\0\x00\xf0", 24) + "a 320x240 one"),
    };
    for (const board::childresult& answer : bad) {
        child.drawn = [&](const fakechild::seen&) { return answer; };
        const std::string stage =
            replaced(custom, "title        test yard", "title        test yard " + std::to_string(answer.out.size()));
        ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", stage}}, ann).status, 202);
        const std::string id = board::sha256hex(stage);
        child.answer = [&](const fakechild::seen&) { return exited(0, proofof(id, "won", 22)); };
        for (int i = 0; i < 4; ++i) {
            work();
            clock += 5000;  // past each try's wait
        }
        EXPECT_EQ(get("/api/v1/stages/" + id)["state"], "listed");
        EXPECT_EQ(get("/api/v1/stages/" + id + "/picture", 404)["error"], "nopicture");
        board::pool::lease c = db->take();
        std::vector<board::row> job =
            c->query("SELECT state, tries FROM jobs WHERE kind = 'picture' AND target = $1", {id});
        ASSERT_EQ(job.size(), 1u);
        EXPECT_EQ(job[0].text(0), "fault");
        EXPECT_EQ(job[0].number(1), config.tries);
    }
}

TEST_F(Board, ADatabaseOfTheFirstSchemaGainsPicturesAndTheirJobs)
{
    {
        board::pool::lease c = db->take();
        c->query("DROP TABLE pictures");
        c->query("UPDATE boardschema SET version = 1");
        board::createschema(*c);
        EXPECT_EQ(c->query("SELECT version FROM boardschema")[0].number(0), board::schemaversion);
        board::queuepictures(*c, clock);
        board::queuepictures(*c, clock);  // a second process's start queues nothing more
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM stages"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind = 'picture' AND state = 'queued'"), 4);
    work();
    EXPECT_EQ(child.pictures.size(), 4u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pictures"), 4);
    board::pool::lease c = db->take();
    board::queuepictures(*c, clock);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE state = 'queued'"), 0);
    // A database of a newer board is left alone.
    c->query("UPDATE boardschema SET version = 99");
    EXPECT_THROW(board::createschema(*c), std::runtime_error);
}

TEST_F(Board, AProvenStageIsListedWithItsParAndItsRunsRanked)
{
    const std::string custom = customstage(), sha = board::sha256hex(custom);
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", custom}}, ann).status, 202);
    EXPECT_EQ(get("/api/v1/stages/" + sha)["state"], "proving");
    child.answer = [&](const fakechild::seen&) { return exited(0, proofof(sha, "won", 22)); };
    work();
    ASSERT_EQ(child.jobs.size(), 1u);
    EXPECT_EQ(child.jobs[0].job.program, "/prover/routefinder");
    EXPECT_EQ(child.jobs[0].job.args, (std::vector<std::string>{"/job/stage.stage", "--json", "--seconds", "10"}));
    EXPECT_EQ(child.jobs[0].stage, custom);
    json stage = get("/api/v1/stages/" + sha);
    EXPECT_EQ(stage["state"], "listed");
    EXPECT_EQ(stage["proven"], true);
    EXPECT_EQ(stage["par"], 22);
    EXPECT_EQ(stage["proof"], "the proof's sentence");
    EXPECT_EQ(readtext(source("tests/stagefiles/custom.stage")), send("GET", "/api/v1/stages/" + sha + "/file").body);

    // Three runs: one over par first, then two at par; a refused one keeps its reason.
    int frames = 0;
    child.answer = [&](const fakechild::seen& s) {
        if (s.run.find("forged") != std::string::npos)
            return exited(1, R"({"verified":false,"line":5,"reason":"a forged stage end","verifier":"1.1"})");
        return exited(0, stageverdict(sha, frames));
    };
    std::vector<long long> ids;
    for (auto [who, n, tail] : {std::tuple{&ann, 30, "a"}, std::tuple{&bob, 22, "b"}, std::tuple{&ann, 22, "c"},
                                std::tuple{&bob, 20, "forged"}}) {
        board::response r = post("/api/v1/runs",
                                 {{"name", who == &ann ? "ANN" : "BOB"},
                                  {"recording", stagerecording(sha, std::string("# ") + tail + "\n")}},
                                 *who);
        ASSERT_EQ(r.status, 202) << r.body;
        ids.push_back(json::parse(r.body)["run"]);
        frames = n;
        clock += 1000;
        work();
    }
    EXPECT_EQ(child.jobs[1].job.program, "/verifier/evneb");
    EXPECT_EQ(child.jobs[1].job.args,
              (std::vector<std::string>{"--verify", "/job/run.rec", "--json", "--stage", "/job/stage.stage"}));
    EXPECT_EQ(child.jobs[1].stage, custom);
    json board = get("/api/v1/stages/" + sha + "/board");
    ASSERT_EQ(board["items"].size(), 3u);
    EXPECT_EQ(board["items"][0]["run"], ids[1]);  // 22 frames, verified first
    EXPECT_EQ(board["items"][0]["atpar"], true);
    EXPECT_EQ(board["items"][0]["player"]["name"], "BOB");
    EXPECT_EQ(board["items"][0]["player"]["fingerprint"], board::fingerprint(bob.publichex));
    EXPECT_EQ(board["items"][1]["run"], ids[2]);
    EXPECT_EQ(board["items"][2]["run"], ids[0]);
    EXPECT_EQ(board["items"][2]["atpar"], false);
    stage = get("/api/v1/stages/" + sha);
    EXPECT_EQ(stage["firstclear"]["run"], ids[0]);
    EXPECT_EQ(stage["firstpar"]["run"], ids[1]);
    EXPECT_EQ(stage["best"]["run"], ids[1]);
    EXPECT_EQ(stage["clears"], 3);
    EXPECT_EQ(stage["plays"], 3);
    json refused = get("/api/v1/runs/" + std::to_string(ids[3]));
    EXPECT_EQ(refused["state"], "refused");
    EXPECT_EQ(refused["line"], 5);
    EXPECT_EQ(refused["reason"], "a forged stage end");
    EXPECT_EQ(refused["rank"], nullptr);
    EXPECT_EQ(get("/api/v1/runs/" + std::to_string(ids[2]))["rank"], 2);
    // The records: each run that was the best when it was verified, latest first.
    json records = get("/api/v1/records");
    ASSERT_EQ(records["items"].size(), 2u);
    EXPECT_EQ(records["items"][0]["run"], ids[1]);
    EXPECT_EQ(records["items"][1]["run"], ids[0]);
    json bests = get("/api/v1/players/" + ann.publichex + "/bests");
    ASSERT_EQ(bests["items"].size(), 1u);
    EXPECT_EQ(bests["items"][0]["run"], ids[2]);
    EXPECT_EQ(get("/api/v1/players/" + ann.publichex + "/stages")["items"][0]["sha256"], sha);
    // Paging: one a page.
    json page = get("/api/v1/stages/" + sha + "/board?limit=1&offset=1");
    EXPECT_EQ(page["items"][0]["rank"], 2);
    EXPECT_EQ(page["next"], 2);
    EXPECT_EQ(get("/api/v1/stages/" + sha + "/board?limit=1&offset=2")["next"], nullptr);
}

TEST_F(Board, UnwinnableAndUndecidedStagesAreRefusedUnlessTheAuthorsRunWins)
{
    const std::string custom = customstage();
    const std::string cannot = replaced(custom, "title        test yard", "title        no way"),
                      open = replaced(custom, "title        test yard", "title        open"),
                      alone = replaced(custom, "title        test yard", "title        alone");
    const std::string cannotsha = board::sha256hex(cannot), opensha = board::sha256hex(open),
                      alonesha = board::sha256hex(alone);
    child.answer = [&](const fakechild::seen& s) {
        if (s.job.program == "/verifier/evneb") return exited(0, stageverdict(opensha, 40));
        std::string sha = board::sha256hex(s.stage);
        return sha == cannotsha ? exited(0, proofof(sha, "cannot", 0)) : exited(1, proofof(sha, "undecided", 0));
    };
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", cannot}}, ann).status, 202);
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", alone}}, ann).status, 202);
    board::response withrun =
        post("/api/v1/stages", {{"name", "ANN"}, {"stage", open}, {"run", stagerecording(opensha)}}, ann);
    ASSERT_EQ(withrun.status, 202) << withrun.body;
    EXPECT_EQ(get("/api/v1/runs/" + std::to_string(json::parse(withrun.body)["run"].get<long long>()))["state"],
              "waiting");
    work();
    json no = get("/api/v1/stages/" + cannotsha);
    EXPECT_EQ(no["state"], "refused");
    EXPECT_EQ(no["reason"], "it cannot be won: the proof's sentence");
    json undecided = get("/api/v1/stages/" + alonesha);
    EXPECT_EQ(undecided["state"], "refused");
    EXPECT_NE(undecided["reason"].get<std::string>().find("upload it again with a winning recording"),
              std::string::npos);
    json listed = get("/api/v1/stages/" + opensha);
    EXPECT_EQ(listed["state"], "listed");
    EXPECT_EQ(listed["proven"], false);
    EXPECT_EQ(listed["par"], nullptr);
    EXPECT_EQ(listed["best"]["frames"], 40);
    json list = get("/api/v1/stages?order=new");
    EXPECT_EQ(list["items"].size(), 5u);
    EXPECT_EQ(list["items"][0]["sha256"], opensha);

    // The undecided one comes back with its author's run, but not with another's.
    board::response notyours =
        post("/api/v1/stages", {{"name", "BOB"}, {"stage", alone}, {"run", stagerecording(alonesha)}}, bob);
    EXPECT_EQ(notyours.status, 409);
    child.answer = [&](const fakechild::seen&) {
        return exited(1, R"({"verified":false,"line":4,"reason":"it ends in a death","verifier":"1.1"})");
    };
    board::response again =
        post("/api/v1/stages", {{"name", "ANN"}, {"stage", alone}, {"run", stagerecording(alonesha)}}, ann);
    EXPECT_EQ(again.status, 202) << again.body;
    EXPECT_EQ(json::parse(again.body)["state"], "verifying");
    work();
    json still = get("/api/v1/stages/" + alonesha);
    EXPECT_EQ(still["state"], "refused");
    EXPECT_NE(still["reason"].get<std::string>().find("does not verify: it ends in a death"), std::string::npos);
}

TEST_F(Board, ACampaignIsRankedByItsScoreAndTheVerdictNamesItsBuild)
{
    child.answer = [&](const fakechild::seen& s) {
        return exited(0, replaced(verifiedcampaign, "1631", s.run.find("slow") != std::string::npos ? "1500" : "1631"));
    };
    board::response slow =
        post("/api/v1/runs", {{"name", "BOB"}, {"recording", readtext(source("data/demo.rec")) + "# slow\n"}}, bob);
    board::response best =
        post("/api/v1/runs", {{"name", "ANN"}, {"recording", readtext(source("data/demo.rec"))}}, ann);
    work();
    EXPECT_EQ(child.jobs[0].job.args, (std::vector<std::string>{"--verify", "/job/run.rec", "--json"}));
    json campaign = get("/api/v1/campaign");
    ASSERT_EQ(campaign["items"].size(), 2u);
    EXPECT_EQ(campaign["items"][0]["run"], json::parse(best.body)["run"]);
    EXPECT_EQ(campaign["items"][0]["score"], 1631);
    EXPECT_EQ(campaign["items"][1]["run"], json::parse(slow.body)["run"]);
    json run = get("/api/v1/runs/" + std::to_string(json::parse(best.body)["run"].get<long long>()));
    EXPECT_EQ(run["verifier"], "1.1");
    EXPECT_EQ(run["rules"], 1);
    EXPECT_EQ(run["rank"], 1);
    EXPECT_NE(run["meaning"].get<std::string>().find("does not prove"), std::string::npos);
    EXPECT_EQ(get("/api/v1/players/" + ann.publichex)["campaign"]["score"], 1631);
    EXPECT_EQ(count("SELECT COUNT(*) FROM verdicts WHERE kind = 'verify' AND build = '1.1'"), 2);
}

TEST_F(Board, AJobThatFailsEveryTryIsTheVerifiersFaultNotThePlayers)
{
    config.tries = 3;
    board::response r = post("/api/v1/runs", {{"name", "ANN"}, {"recording", readtext(source("data/demo.rec"))}}, ann);
    const std::string url = "/api/v1/runs/" + std::to_string(json::parse(r.body)["run"].get<long long>());
    child.answer = [](const fakechild::seen&) {
        board::childresult crash;
        crash.how = board::childresult::end::signalled;
        crash.status = SIGSEGV;
        return crash;
    };
    board::worker w = makeworker("w1");
    for (int tried = 1; tried <= 3; ++tried) {
        ASSERT_TRUE(w.once());
        EXPECT_EQ(get(url)["state"], tried < 3 ? "queued" : "fault");
        // A try again waits a second a try.
        EXPECT_FALSE(w.once());
        clock += 1000 * tried;
    }
    EXPECT_EQ(child.jobs.size(), 3u);
    json fault = get(url);
    EXPECT_NE(fault["reason"].get<std::string>().find("a fault of its verifier, not of the upload"), std::string::npos);
    EXPECT_EQ(fault["rank"], nullptr);
}

TEST_F(Board, AVerdictAfterTheLeaseEndedIsNotKeptAndTheJobIsDoneOnce)
{
    board::response r = post("/api/v1/runs", {{"name", "ANN"}, {"recording", readtext(source("data/demo.rec"))}}, ann);
    const long long id = json::parse(r.body)["run"];
    board::worker slow = makeworker("slow"), quick = makeworker("quick");
    bool inside = false;
    child.answer = [](const fakechild::seen&) { return exited(0, verifiedcampaign); };
    // While the slow worker's child runs, its lease ends and the quick one does the job.
    child.during = [&] {
        if (inside) return;
        inside = true;
        clock += (config.leaseseconds + 1) * 1000LL;
        EXPECT_TRUE(quick.once());
    };
    EXPECT_TRUE(slow.once());
    EXPECT_EQ(child.jobs.size(), 2u);
    EXPECT_EQ(get("/api/v1/runs/" + std::to_string(id))["state"], "verified");
    board::pool::lease c = db->take();
    std::vector<board::row> verdicts = c->query("SELECT worker FROM verdicts WHERE target = $1", {std::to_string(id)});
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].text(0), "quick");
    EXPECT_EQ(c->query("SELECT tries, worker, state FROM jobs")[0].text(1), "quick");
    EXPECT_EQ(get("/api/v1/stages?order=par")["items"].size(), 4u);
    EXPECT_EQ(get("/api/v1/campaign")["items"].size(), 1u);
}

// Reads are answered again from memory while the database is as it was:
// a commit on another connection or in another process (another pool on the
// same file), or one of the board's own, is seen by the next read at once.
TEST_F(Board, AReadIsAnsweredAgainOnlyWhileTheDatabaseIsUnchanged)
{
    const std::string custom = customstage(), sha = board::sha256hex(custom);
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", custom}}, ann).status, 202);
    child.answer = [&](const fakechild::seen&) { return exited(0, proofof(sha, "won", 22)); };
    work();
    child.answer = [&](const fakechild::seen&) { return exited(0, stageverdict(sha, 22)); };
    ASSERT_EQ(post("/api/v1/runs", {{"name", "ANN"}, {"recording", stagerecording(sha)}}, ann).status, 202);
    work();
    const std::string target = "/api/v1/stages/" + sha + "/board";
    const std::string first = send("GET", target).body;
    EXPECT_EQ(send("GET", target).body, first);
    EXPECT_EQ(json::parse(first)["items"][0]["player"]["name"], "ANN");

    board::pool other("sqlite:" + (folder / "board.db"));
    other.take()->query("UPDATE players SET name = 'ANNA' WHERE key = $1", {ann.publichex});
    EXPECT_EQ(get(target)["items"][0]["player"]["name"], "ANNA");
    db->take()->query("UPDATE players SET name = 'ANNE' WHERE key = $1", {ann.publichex});
    EXPECT_EQ(get(target)["items"][0]["player"]["name"], "ANNE");
    // The board's own upload and verdict.
    ASSERT_EQ(post("/api/v1/runs", {{"name", "BOB"}, {"recording", stagerecording(sha, "# b\n")}}, bob).status, 202);
    work();
    EXPECT_EQ(get(target)["items"].size(), 2u);
    // Without the cache the answers are the same.
    config.cachemilliseconds = 0;
    EXPECT_EQ(get(target)["items"].size(), 2u);
}

// A backup while the board runs: a copy of one moment, standing alone, put
// in place only where nothing is; a PostgreSQL board is pg_dump's.
TEST_F(Board, ABackupIsAWholeCopyWhileTheBoardRunsAndNeverOverAFile)
{
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", customstage()}}, ann).status, 202);
    // A read held open by the board meanwhile, as its threads hold them.
    board::pool::lease reading = db->take();
    reading->query("BEGIN");
    reading->query("SELECT COUNT(*) FROM stages");
    const std::string copy = folder / "copy.db";
    std::string problem;
    ASSERT_TRUE(board::backup("sqlite:" + (folder / "board.db"), copy, problem)) << problem;
    reading->query("COMMIT");
    // One file, with nothing beside it.
    EXPECT_FALSE(std::filesystem::exists(copy + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(copy + ".part"));
    // The board goes on writing; the copy stays as it was.
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", customstage() + "# another\n"}}, ann).status, 202);
    std::unique_ptr<board::connection> c = board::connect("sqlite:" + copy);
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM stages")[0].number(0), 5);
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM jobs WHERE kind = 'prove'")[0].number(0), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stages"), 6);

    const std::string before = readtext(copy);
    EXPECT_FALSE(board::backup("sqlite:" + (folder / "board.db"), copy, problem));
    EXPECT_EQ(problem, copy + " is there already; a backup never goes over a file");
    EXPECT_EQ(readtext(copy), before);
    EXPECT_FALSE(board::backup("postgresql://board@db.example/board", folder / "pg.db", problem));
    EXPECT_NE(problem.find("pg_dump"), std::string::npos) << problem;
    EXPECT_FALSE(board::backup("sqlite:" + (folder / "none.db"), folder / "none-copy.db", problem));
    EXPECT_FALSE(std::filesystem::exists(folder / "none-copy.db"));
}

// Backups taken while uploads are written: each copy opens, checks out and
// holds every upload answered before it began, each with its job (one
// transaction's rows are in a copy together or not at all).
TEST_F(Board, ABackupTakenWhileTheBoardIsWrittenHoldsEveryAnsweredRow)
{
    config.uploadsperkey = config.uploadsperaddress = config.requestsperaddress = 1000000;
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop && i < 5000; ++i)
            if (post("/api/v1/stages", {{"name", "ANN"}, {"stage", customstage() + "# " + std::to_string(i) + "\n"}},
                     ann)
                    .status == 202)
                ++answered;
    });
    for (int copyno = 0; copyno < 3; ++copyno) {
        while (answered < 10 * (copyno + 1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int before = answered;
        const std::string copy = folder / ("copy" + std::to_string(copyno) + ".db");
        std::string problem;
        ASSERT_TRUE(board::backup("sqlite:" + (folder / "board.db"), copy, problem)) << problem;
        const int after = answered;
        std::unique_ptr<board::connection> c = board::connect("sqlite:" + copy);
        EXPECT_EQ(c->query("PRAGMA integrity_check")[0].text(0), "ok");
        const long long stages = c->query("SELECT COUNT(*) FROM stages")[0].number(0) - 4;
        EXPECT_GE(stages, before);
        EXPECT_LE(stages, after + 1);  // one more may be written but not yet answered
        EXPECT_EQ(c->query("SELECT COUNT(*) FROM jobs WHERE kind = 'prove'")[0].number(0), stages);
        EXPECT_EQ(c->query("SELECT COUNT(*) FROM jobs WHERE target NOT IN (SELECT sha256 FROM stages)")[0].number(0),
                  0);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(count("SELECT COUNT(*) FROM stages") - 4, answered);
}

TEST_F(Board, ModeratorsHideAndRestoreWithAnAuditAndPlayersReport)
{
    child.answer = [](const fakechild::seen&) { return exited(0, verifiedcampaign); };
    board::response r = post("/api/v1/runs", {{"name", "ANN"}, {"recording", readtext(source("data/demo.rec"))}}, ann);
    const std::string id = std::to_string(json::parse(r.body)["run"].get<long long>());
    work();
    ASSERT_EQ(get("/api/v1/campaign")["items"].size(), 1u);

    board::response report = post("/api/v1/reports", {{"what", "run"}, {"id", id}, {"reason", "too good"}}, bob);
    EXPECT_EQ(report.status, 201) << report.body;
    EXPECT_EQ(post("/api/v1/reports", {{"what", "run"}, {"id", "424242"}, {"reason", "x"}}, bob).status, 404);
    EXPECT_EQ(post("/api/v1/reports", {{"what", "run"}, {"id", id}, {"reason", "a\xe2\x80\xae"}}, bob).status, 400);
    EXPECT_EQ(send("GET", "/api/v1/reports", "", &bob).status, 403);
    EXPECT_EQ(send("GET", "/api/v1/reports").status, 401);
    board::response reports = send("GET", "/api/v1/reports", "", &mod);
    ASSERT_EQ(reports.status, 200);
    EXPECT_EQ(json::parse(reports.body)["items"][0]["reason"], "too good");

    const json hide = {{"action", "hide"}, {"what", "run"}, {"id", id}, {"reason", "reported"}};
    EXPECT_EQ(post("/api/v1/moderation", hide, bob).status, 403);
    EXPECT_EQ(post("/api/v1/moderation", hide, mod).status, 200);
    EXPECT_EQ(get("/api/v1/campaign")["items"].size(), 0u);
    get("/api/v1/runs/" + id, 410);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 1);  // the row is kept
    EXPECT_EQ(post("/api/v1/moderation", {{"action", "restore"}, {"what", "run"}, {"id", id}, {"reason", "fine"}}, mod)
                  .status,
              200);
    EXPECT_EQ(get("/api/v1/campaign")["items"].size(), 1u);
    EXPECT_EQ(post("/api/v1/moderation",
                   {{"action", "hide"}, {"what", "player"}, {"id", ann.publichex}, {"reason", "a rude name"}}, mod)
                  .status,
              200);
    json hidden = get("/api/v1/campaign")["items"][0]["player"];
    EXPECT_EQ(hidden["name"], nullptr);
    EXPECT_EQ(hidden["fingerprint"], board::fingerprint(ann.publichex));
    json audit = get("/api/v1/moderation");
    ASSERT_EQ(audit["items"].size(), 3u);
    EXPECT_EQ(audit["items"][0]["what"], "player");
    EXPECT_EQ(audit["items"][2]["action"], "hide");
    EXPECT_EQ(audit["items"][2]["reason"], "reported");
    EXPECT_EQ(audit["items"][2]["moderator"]["key"], mod.publichex);
    EXPECT_EQ(
        post("/api/v1/moderation", {{"action", "delete"}, {"what", "run"}, {"id", id}, {"reason", ""}}, mod).status,
        400);
}

// A board and its workers started at once on a new database each open it and
// turn it to WAL; none fails for the others holding it meanwhile.
TEST(Sql, ConnectionsOpeningANewDatabaseAtOnceAllOpenIt)
{
    boardtest::tempfolder folder;
    for (int round = 0; round < 20; ++round) {
        const std::string url = "sqlite:" + (folder / ("new" + std::to_string(round) + ".db"));
        std::atomic<int> failed{0};
        std::vector<std::thread> openers;
        for (int n = 0; n < 4; ++n)
            openers.emplace_back([&] {
                try {
                    std::unique_ptr<board::connection> c = board::connect(url);
                    c->query("SELECT 1");
                } catch (const board::dberror& e) {
                    ++failed;
                    ADD_FAILURE() << e.what();
                }
            });
        for (std::thread& t : openers) t.join();
        ASSERT_EQ(failed, 0) << "round " << round;
    }
}

TEST(Sql, EveryValueIsBoundAndComesBackAsItWent)
{
    boardtest::tempfolder folder;
    std::unique_ptr<board::connection> c = board::connect("sqlite:" + (folder / "x.db"));
    c->query("CREATE TABLE t (a TEXT, b BLOB, n BIGINT)");
    const std::string hostile = "x'); DROP TABLE t; --", bytes("a\0b\xff", 4);
    c->query("INSERT INTO t (a, b, n) VALUES ($1, $2, $3)", {hostile, board::param::bytes(bytes), 1LL << 40});
    c->query("INSERT INTO t (a, b, n) VALUES ($2, NULL, $1)", {7, "second"});
    std::vector<board::row> rows = c->query("SELECT a, b, n FROM t ORDER BY n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text(0), "second");
    EXPECT_TRUE(rows[0].null(1));
    EXPECT_EQ(rows[0].number(2), 7);
    EXPECT_EQ(rows[1].text(0), hostile);
    EXPECT_EQ(rows[1].text(1), bytes);
    EXPECT_EQ(rows[1].number(2), 1LL << 40);
    // A transaction that throws keeps nothing.
    EXPECT_THROW(board::transaction(*c,
                                    [&] {
                                        c->query("INSERT INTO t (a) VALUES ('gone')");
                                        throw std::runtime_error("no");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM t")[0].number(0), 2);
    EXPECT_EQ(board::redacted("postgresql://board:secret@db.example/board"), "postgresql://board@db.example/board");
    EXPECT_EQ(board::redacted("host=db password=secret dbname=board"), "host=db dbname=board");
}

// ------------------------------------------------------------ the real sandbox

class Sandbox : public ::testing::Test {
protected:
    boardtest::tempfolder job;
    board::sandboxlimits limits;
    void SetUp() override
    {
        // The child may run as another user: it reads the job's folder, as the worker's own is made.
        chmod(job.path().c_str(), 0755);
        // A user id of these tests' own, so that no other process counts against the process limit.
        limits.user = "64991";
    }
    board::childresult shell(const std::string& script, const std::string& program = "/usr/bin/bash")
    {
        board::sandbox box(limits);
        return box.run({program, {"-c", script}, job.path()});
    }
};

TEST_F(Sandbox, TheChildSeesItsJobAndTheSystemReadOnlyAndNoNetwork)
{
    boardtest::writetext(job / "run.rec", "the run\n");
    // A port of the host's that the child must not reach.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(18099);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int opt = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &opt, sizeof opt);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(listener, 1);
    board::childresult r = shell(
        "cat /job/run.rec; pwd; echo home=$HOME;"
        "echo x > /job/new 2>/dev/null && echo wrote-job;"
        "echo x > /usr/new 2>/dev/null && echo wrote-usr;"
        "echo x > $HOME/mine && echo wrote-home;"
        "test -e /etc/passwd && echo sees-passwd; test -e /home && echo sees-home;"
        "test -e /work && echo sees-work; test -e /root && echo sees-root;"
        "(exec 3<>/dev/tcp/127.0.0.1/18099) 2>/dev/null && echo reached-host;"
        "id -u");
    close(listener);
    ASSERT_EQ(r.how, board::childresult::end::exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = "the run\n/job\nhome=/tmp/home\nwrote-home\n";
    expected += geteuid() == 0 ? "64991\n" : std::to_string(geteuid()) + "\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(Sandbox, ItsLimitsEndAChildThatGoesBeyondThem)
{
    limits.cpuseconds = 1;
    limits.wallseconds = 3;
    limits.memorymegabytes = 64;
    limits.filemegabytes = 1;
    // The process limit counts every process of the user the child runs as:
    // as root it runs as a user id of its own, which has no others.
    limits.processes = geteuid() == 0 ? 8 : 4096;

    board::childresult busy = shell("while :; do :; done");
    EXPECT_EQ(busy.how, board::childresult::end::exited) << board::describe(busy);
    // bubblewrap passes on the signal that ended its child: the limit's SIGKILL (or its SIGXCPU first).
    EXPECT_TRUE(busy.status == 128 + SIGKILL || busy.status == 128 + SIGXCPU) << busy.status;
    EXPECT_GE(busy.seconds, 0.9);
    EXPECT_LT(busy.seconds, 2.9);

    board::childresult sleepy = shell("sleep 20");
    EXPECT_EQ(sleepy.how, board::childresult::end::outoftime);
    EXPECT_GE(sleepy.seconds, 3.0);
    EXPECT_LT(sleepy.seconds, 5.0);

    board::childresult greedy = shell("x=$(head -c 100M /dev/zero | tr '\\0' a); echo ${#x}");
    EXPECT_EQ(greedy.out.find("104857600"), std::string::npos) << "100 MB held in 64 MB";
    EXPECT_NE(greedy.err.find("allocate"), std::string::npos) << greedy.err;

    board::childresult large = shell("head -c 3M /dev/zero > $HOME/big; echo $?; wc -c < $HOME/big");
    EXPECT_EQ(large.out, std::to_string(128 + SIGXFSZ) + "\n1048576\n");

    if (geteuid() == 0) {
        board::childresult many =
            shell("for i in 1 2 3 4 5 6 7 8 9 10; do sleep 1 & done; echo started; wait", "/usr/bin/dash");
        EXPECT_EQ(many.how, board::childresult::end::exited) << board::describe(many);
        EXPECT_NE(many.err.find("fork"), std::string::npos) << many.err;
    }
}

}  // namespace
