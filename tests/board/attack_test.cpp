// The board under attack: hostile requests against the real evneb-board on
// loopback, with its default limits, its in-process worker and the real
// verifier and prover in the sandbox, on its SQLite file. Each row of the
// table is a request that must be refused as it says, keep nothing, and
// leave the board answering; then what a table cannot hold: a body larger
// than it announces, clients that send a byte a second, a stage the prover
// runs to its limit, the longest recording the board takes, replayed
// signatures and another player's key, and the rate limits.
//
// EVNEB_BOARD_PORTS gives the port the suite uses.
#include "tests/board/boardsupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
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
using boardtest::source;
using json = nlohmann::json;
using steady = std::chrono::steady_clock;

std::string folderof(const std::string& program) { return std::filesystem::path(program).parent_path().string(); }

boardtest::tempfolder* folder = nullptr;
boardtest::process* server = nullptr;
int port = 0;

class AttackedBoard : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder = new boardtest::tempfolder;
        const char* ports = std::getenv("EVNEB_BOARD_PORTS");
        port = ports ? std::atoi(ports) : 18250;
        chmod(folder->path().c_str(), 0755);
        // The limits are the board's own; a sanitized program needs no memory
        // limit, and the prover gives up on cave.stage after 0.2 s.
        boardtest::writetext((*folder) / "board.cfg",
                             "[board]\nworkers = 1\n"
                             "[programs]\nverifier = " EVNEB_PROGRAM "\nprover = " EVNEB_ROUTEFINDER
                             "\n"
                             "[sandbox]\nmemory = 0\nprove = 0.2\npoll = 50\nuser = " +
                                 std::to_string(64900 + port % 100) + "\nreadonly = " + folderof(EVNEB_PROGRAM) + " " +
                                 folderof(EVNEB_ROUTEFINDER) + "\n");
        server = new boardtest::process({EVNEB_BOARD, "--port", std::to_string(port), "--settings",
                                         (*folder) / "board.cfg", "--folder", (*folder) / "board"},
                                        (*folder) / "board.log");
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 400; ++i) {
            if (auto r = client.Get("/api/v1/health"); r && r->status == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "the board did not start:\n" << readtext((*folder) / "board.log");
    }
    void TearDown() override
    {
        if (::testing::UnitTest::GetInstance()->failed_test_count())
            std::fprintf(stderr, "--- board.log\n%s", readtext((*folder) / "board.log").c_str());
        delete server;
        delete folder;
    }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new AttackedBoard);

// The implicit move of nlohmann::json is noexcept, which clang-tidy cannot see through.
struct answer {  // NOLINT(bugprone-exception-escape)
    int status = 0;
    json body;
    std::string raw;
    httplib::Headers headers;
};

answer request(const std::string& method, const std::string& target, const std::string& body = "",
               httplib::Headers headers = {})
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    httplib::Result r =
        method == "GET" ? client.Get(target, headers) : client.Post(target, headers, body, "application/json");
    answer a;
    if (!r) return a;
    a.status = r->status;
    a.raw = r->body;
    a.headers = r->headers;
    a.body = json::parse(r->body, nullptr, false);
    return a;
}

httplib::Headers signedby(const board::keypair& keys, const std::string& method, const std::string& target,
                          const std::string& body)
{
    httplib::Headers h;
    for (const auto& [k, v] : boardtest::signedheaders(keys, method, target, body)) h.emplace(k, v);
    return h;
}

answer post(const std::string& target, const std::string& body, const board::keypair& keys)
{
    return request("POST", target, body, signedby(keys, "POST", target, body));
}

long long count(const std::string& table)
{
    answer a = request("GET", "/api/v1/" + table + "?limit=100");
    return a.body.is_object() ? static_cast<long long>(a.body["items"].size()) : -1;
}

// A connection of its own, for what a client library would not send.
class rawclient {
public:
    rawclient()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        timeval wait{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~rawclient() { close(fd); }
    rawclient(const rawclient&) = delete;
    rawclient& operator=(const rawclient&) = delete;
    bool send(const std::string& bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the board sends until it closes the connection (or 20 s pass).
    std::string readall()
    {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    bool connected = false;

private:
    int fd = -1;
};

int countof(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string runbody(const std::string& name, const std::string& recording)
{
    return json({{"name", name}, {"recording", recording}}).dump();
}

const std::string sha1 = "f57ffe4d48e9b3f59d7bd6faa74fbf8edb2e85aa8e1f489e7a0ac516ccb50fec";  // stage 1's

TEST(Attack, HostileRequestsAreRefusedAndKeepNothing)
{
    board::keypair ann = board::makekeypair();
    const std::string route = readtext(source("tests/routes/stage1.rec"));
    const std::string sql = "'; DROP TABLE runs; --";
    struct hostile {
        const char* what;
        std::string method, target, body;
        bool sign;
        int status;
        const char* code;
    };
    const std::vector<hostile> table = {
        // SQL in every field.
        {"SQL in the name", "POST", "/api/v1/runs", runbody("A" + sql, route), true, 400, "badname"},
        {"SQL in the order", "GET", "/api/v1/stages?order=%27%3B%20DROP%20TABLE%20runs%3B%20--", "", false, 400,
         "badorder"},
        {"SQL in a run's id", "GET", "/api/v1/runs/1%20OR%201=1", "", false, 404, "norun"},
        {"SQL in a stage's id", "GET", "/api/v1/stages/x'%20OR%20'1'='1/board", "", false, 404, "nostage"},
        {"SQL in a player's key", "GET", "/api/v1/players/'%20OR%20''='", "", false, 404, "noplayer"},
        {"SQL in a report's id", "POST", "/api/v1/reports",
         json({{"what", "run"}, {"id", sql}, {"reason", "x"}}).dump(), true, 404, "notarget"},
        {"SQL in a report's kind", "POST", "/api/v1/reports",
         json({{"what", sql}, {"id", "1"}, {"reason", "x"}}).dump(), true, 400, "badwhat"},
        {"SQL in a report's reason, kept as text", "POST", "/api/v1/reports",
         json({{"what", "stage"}, {"id", sha1}, {"reason", "'); DELETE FROM stages; SELECT ('"}}).dump(), true, 201,
         ""},
        {"SQL in the limit", "GET", "/api/v1/campaign?limit=1;DELETE%20FROM%20runs", "", false, 400, "badpage"},
        // Paths.
        {"a path out of the API", "GET", "/api/v1/../../etc/passwd", "", false, 404, "nopath"},
        {"an escaped path out", "GET", "/api/v1/stages/..%2f..%2f..%2fetc%2fpasswd/file", "", false, 404, "nostage"},
        {"a stage named by a path", "GET", "/api/v1/stages/%2fetc%2fpasswd/file", "", false, 404, "nostage"},
        {"a NUL in the path", "GET", "/api/v1/players/%00", "", false, 404, "noplayer"},
        {"a bad escape", "GET", "/api/v1/%zz", "", false, 400, "badtarget"},
        {"a recording naming its stage by a path", "POST", "/api/v1/runs",
         runbody("ANN", "evneb-recording 2 rules 1 game 1.1 speed 4\nstage ../../../etc/passwd 0\n"), true, 422,
         "badrecording"},
        // Names and texts with control, invisible and direction-changing characters.
        {"a bell in the name", "POST", "/api/v1/runs", runbody("AN\aN", route), true, 400, "badname"},
        {"a zero-width space in the name", "POST", "/api/v1/runs", runbody("AN\u200bN", route), true, 400, "badname"},
        {"a right-to-left override in the name", "POST", "/api/v1/runs", runbody("\u202eNNA", route), true, 400,
         "badname"},
        {"a name of 13 letters", "POST", "/api/v1/runs", runbody("ABCDEFGHIJKLM", route), true, 400, "badname"},
        {"a right-to-left override in a report", "POST", "/api/v1/reports",
         json({{"what", "stage"}, {"id", sha1}, {"reason", "see \u202etxt.exe"}}).dump(), true, 400, "badreason"},
        // Huge and negative numbers.
        {"a negative limit", "GET", "/api/v1/stages?limit=-1", "", false, 400, "badpage"},
        {"a huge offset", "GET", "/api/v1/stages?offset=99999999999999999999", "", false, 400, "badpage"},
        {"a limit in exponent form", "GET", "/api/v1/stages?limit=1e3", "", false, 400, "badpage"},
        {"a negative run", "GET", "/api/v1/runs/-1", "", false, 404, "norun"},
        {"a run past 2^63", "GET", "/api/v1/runs/9223372036854775808", "", false, 404, "norun"},
        {"a number for the name", "POST", "/api/v1/runs", R"({"name":12e999,"recording":"x"})", true, 400, "badjson"},
        {"a number for the recording", "POST", "/api/v1/runs", R"({"name":"ANN","recording":-1})", true, 400,
         "badfield"},
        {"a recording over 1 MiB", "POST", "/api/v1/runs", runbody("ANN", std::string((1 << 20) + 1, 'x')), true, 413,
         "toolarge"},
        // Signatures.
        {"no signature", "POST", "/api/v1/runs", runbody("ANN", route), false, 401, "unsigned"},
        {"a moderator's call by a player", "POST", "/api/v1/moderation",
         json({{"action", "hide"}, {"what", "stage"}, {"id", sha1}, {"reason", "x"}}).dump(), true, 403,
         "notmoderator"},
    };
    for (const hostile& h : table) {
        SCOPED_TRACE(h.what);
        httplib::Headers headers;
        if (h.sign) headers = signedby(ann, h.method, h.target, h.body);
        answer a = request(h.method, h.target, h.body, headers);
        EXPECT_EQ(a.status, h.status) << a.raw;
        ASSERT_TRUE(a.body.is_object()) << a.raw;
        EXPECT_EQ(a.body.value("error", ""), h.code) << a.raw;
    }
    // Nothing kept, every table still there, the board answering.
    EXPECT_EQ(request("GET", "/api/v1/players/" + ann.publichex).status, 404);
    EXPECT_EQ(request("GET", "/api/v1/health").status, 200);
    EXPECT_EQ(count("stages"), 4);
    EXPECT_EQ(request("GET", "/api/v1/campaign").status, 200);
    EXPECT_EQ(request("GET", "/api/v1/records").status, 200);
}

TEST(Attack, ABodyLargerThanItAnnouncesIsReadAsAnnounced)
{
    board::keypair ann = board::makekeypair();
    const std::string body = runbody("ANN", readtext(source("tests/routes/stage1.rec")));
    // The first 10 bytes are the body; the rest is read as a request of its own and refused.
    rawclient c;
    ASSERT_TRUE(c.connected);
    ASSERT_TRUE(
        c.send("POST /api/v1/runs HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\nConnection: close\r\n\r\n" + body));
    const std::string answers = c.readall();
    EXPECT_EQ(answers.rfind("HTTP/1.1 401", 0), 0u) << answers.substr(0, 300);
    EXPECT_EQ(countof(answers, "HTTP/1.1 "), 1) << answers.substr(0, 600);
    // Announced over the cap: refused before the body is read.
    rawclient big;
    ASSERT_TRUE(big.send("POST /api/v1/runs HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999\r\n\r\n{}"));
    const std::string refused = big.readall();
    EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused.substr(0, 300);
    EXPECT_NE(refused.find("\"toolarge\""), std::string::npos) << refused;
    EXPECT_EQ(request("GET", "/api/v1/players/" + ann.publichex).status, 404);
}

TEST(Attack, ClientsSendingAByteASecondHoldOneThreadEachAndAreLetGoWhenSilent)
{
    // Four clients (of the 16 threads) send a request a byte a second; the
    // board goes on answering the others at once meanwhile.
    const std::string slow = "GET /api/v1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    std::vector<std::unique_ptr<rawclient>> clients;
    for (int n = 0; n < 4; ++n) clients.push_back(std::make_unique<rawclient>());
    double slowest = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        for (auto& c : clients) ASSERT_TRUE(c->send(slow.substr(i, 1)));
        const steady::time_point at = steady::now();
        EXPECT_EQ(request("GET", "/api/v1/stages").status, 200);
        slowest = std::max(slowest, std::chrono::duration<double>(steady::now() - at).count());
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    EXPECT_LT(slowest, 1.0);
    const steady::time_point lastbyte = steady::now();
    // One sends the rest of its request and is answered.
    ASSERT_TRUE(clients[0]->send(slow.substr(8)));
    const std::string answered = clients[0]->readall();
    EXPECT_EQ(answered.rfind("HTTP/1.1 200", 0), 0u) << answered.substr(0, 200);
    // The others have fallen silent: the board lets them go after its read timeout (5 s).
    EXPECT_EQ(clients[1]->readall(), "");
    const double waited = std::chrono::duration<double>(steady::now() - lastbyte).count();
    EXPECT_GT(waited, 4.0);
    EXPECT_LT(waited, 12.0);
    for (std::size_t n = 2; n < clients.size(); ++n) EXPECT_EQ(clients[n]->readall(), "");
}

TEST(Attack, AStageTheProverCannotDecideStopsAtItsLimit)
{
    board::keypair ann = board::makekeypair();
    const std::string cave = readtext(source("tests/board/stages/cave.stage"));
    ASSERT_EQ(post("/api/v1/stages", json({{"name", "ANN"}, {"stage", cave}}).dump(), ann).status, 202);
    json stage;
    for (int i = 0; i < 600; ++i) {
        stage = request("GET", "/api/v1/stages/" + board::sha256hex(cave)).body;
        if (stage["state"] != "proving") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(stage["state"], "refused") << stage;
    EXPECT_EQ(stage["verdict"], "undecided") << stage;
    // Its search ran to its 0.2 s of processor time, and no further.
    EXPECT_LT(stage["proofseconds"].get<double>(), 2.0) << stage;
}

TEST(Attack, TheLongestRecordingTakesItsVerifierAWhileAndNoOneElse)
{
    board::keypair ann = board::makekeypair();
    // 1 MiB of a hero standing still in stage 1: every frame is played before the end is found missing.
    std::string recording = "evneb-recording 2 rules 1 game 1.1 speed 4\nenter intro1 +501\n";
    while (recording.size() + 8 <= (1 << 20)) recording += "frame -\n";
    answer sent = post("/api/v1/runs", runbody("ANN", recording), ann);
    ASSERT_EQ(sent.status, 202) << sent.raw;
    const std::string url = "/api/v1/runs/" + std::to_string(sent.body["run"].get<long long>());
    json run;
    double slowest = 0;
    for (int i = 0; i < 600; ++i) {
        const steady::time_point at = steady::now();
        run = request("GET", url).body;
        slowest = std::max(slowest, std::chrono::duration<double>(steady::now() - at).count());
        if (run["state"] != "queued") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(run["state"], "refused") << run;
    EXPECT_EQ(run["line"], countof(recording, "\n")) << run;
    EXPECT_LT(slowest, 1.0);
}

TEST(Attack, ReplayedSignaturesAndAnotherPlayersKeyGetNothing)
{
    board::keypair ann = board::makekeypair(), bob = board::makekeypair();
    const std::string recording = readtext(source("tests/routes/stage2.rec"));
    const std::string body = runbody("ANN", recording);
    const httplib::Headers signature = signedby(ann, "POST", "/api/v1/runs", body);
    answer first = request("POST", "/api/v1/runs", body, signature);
    ASSERT_EQ(first.status, 202) << first.raw;
    // The same request again: the same upload, nothing new.
    answer again = request("POST", "/api/v1/runs", body, signature);
    EXPECT_EQ(again.status, 200) << again.raw;
    EXPECT_EQ(again.body["run"], first.body["run"]);
    // The signature on another body, another path, another method.
    EXPECT_EQ(request("POST", "/api/v1/runs", runbody("ANN", recording + "# more\n"), signature).body["error"],
              "badsignature");
    EXPECT_EQ(request("POST", "/api/v1/stages", body, signature).body["error"], "badsignature");
    EXPECT_EQ(request("POST", "/api/v1/reports", body, signature).body["error"], "badsignature");
    // Bob signing as Ann: his signature is not her key's.
    httplib::Headers forged = signedby(bob, "POST", "/api/v1/runs", runbody("ANN", recording + "# bob\n"));
    forged.erase("Evneb-Key");
    forged.emplace("Evneb-Key", ann.publichex);
    EXPECT_EQ(request("POST", "/api/v1/runs", runbody("ANN", recording + "# bob\n"), forged).body["error"],
              "badsignature");
    // Bob sending Ann's recording as his own.
    answer taken = post("/api/v1/runs", runbody("BOB", recording), bob);
    EXPECT_EQ(taken.status, 409) << taken.raw;
    EXPECT_EQ(taken.body["error"], "otherplayer");
    EXPECT_EQ(request("GET", "/api/v1/players/" + bob.publichex).status, 404);
}

TEST(Attack, RateLimitsHoldPerKeyAndPerAddress)
{
    // 20 uploads a minute for a key: the 21st in a row is refused with the seconds to wait.
    board::keypair ann = board::makekeypair();
    const std::string route = readtext(source("tests/routes/stage3.rec"));
    int accepted = 0, limited = 0;
    std::string retry;
    for (int n = 0; n < 24; ++n) {
        answer a = post("/api/v1/runs", runbody("ANN", route + "# " + std::to_string(n) + "\n"), ann);
        if (a.status == 202) ++accepted;
        if (a.status == 429) {
            ++limited;
            retry = a.headers.count("Retry-After") ? a.headers.find("Retry-After")->second : "";
        }
    }
    EXPECT_EQ(accepted, 20);
    EXPECT_EQ(limited, 4);
    EXPECT_GE(std::atoi(retry.c_str()), 1) << retry;
    // 1200 requests a minute for an address: a burst of 1400 gets about 1200 through (and a few refilled).
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    int ok = 0, refused = 0;
    for (int n = 0; n < 1400; ++n) {
        auto r = client.Get("/api/v1");
        if (r && r->status == 200) ++ok;
        if (r && r->status == 429) ++refused;
    }
    // What the suite asked before counts too, and the bucket fills again by 20 a second.
    EXPECT_GE(ok, 900);
    EXPECT_LT(ok, 1300);
    EXPECT_GE(refused, 100);
    EXPECT_EQ(ok + refused, 1400);
}

}  // namespace
