// The game online against the real evneb-board on loopback, started here on
// its SQLite file with a worker running the real verifier and prover in its
// sandbox. The game is headless, its requests sent for real through libcurl
// (headless::realnetwork): one player shares a proven stage from My stages
// and sends a run of it; a second player, in a folder of their own,
// downloads the stage from the Online screen, races the first player's
// ghost, and sends a run; the board's API then shows both.
//
// EVNEB_BOARD_PORTS gives the port (18100 by default).
#include "services/online.h"
#include "platform/headless.h"
#include "program.h"
#include "services/datafiles.h"
#include "services/journal.h"
#include "services/parfiles.h"
#include "services/playerfolder.h"
#include "services/scores.h"
#include "services/settings.h"
#include "shell/mystages.h"
#include "shell/online.h"
#include "stages/routefinder.h"
#include "stages/routepars.h"
#include "tests/support.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace evneb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

int boardport()
{
    const char* ports = std::getenv("EVNEB_BOARD_PORTS");
    return ports ? std::atoi(ports) : 18100;
}

// evneb-board, started for the suite and ended by its process id.
class boardprogram {
public:
    explicit boardprogram(const fs::path& folder) : port(boardport())
    {
        fs::create_directories(folder / "board");
        chmod(folder.c_str(), 0755);
        const std::string programs = fs::path(EVNEB_PROGRAM).parent_path().string();
        // Sanitized programs reserve more address space than any memory limit allows.
        writetext(folder / "board.cfg", "[board]\nworkers = 1\n[programs]\nverifier = " EVNEB_PROGRAM
                                        "\nprover = " EVNEB_ROUTEFINDER
                                        "\n[sandbox]\nmemory = 0\nprove = 5\n"
                                        "poll = 50\nuser = " +
                                            std::to_string(64900 + port % 100) + "\nreadonly = " + programs +
                                            "\n[limits]\nuploadsperkey = 1000\nuploadsperaddress = 5000\n");
        const std::string log = (folder / "board.log").string();
        const std::vector<std::string> argv = {EVNEB_BOARD,
                                               "--port",
                                               std::to_string(port),
                                               "--settings",
                                               (folder / "board.cfg").string(),
                                               "--folder",
                                               (folder / "board").string()};
        pid = fork();
        if (pid == 0) {
            // A test that dies takes its board with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~boardprogram()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    boardprogram(const boardprogram&) = delete;
    boardprogram& operator=(const boardprogram&) = delete;

    bool ready() const
    {
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 400; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return false;
            if (auto r = client.Get("/api/v1/health"); r && r->status == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    json get(const std::string& target) const
    {
        httplib::Client client("127.0.0.1", port);
        auto r = client.Get(target);
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    // Waits until the thing at `target` has left the states of work in hand.
    json settled(const std::string& target) const
    {
        for (int i = 0; i < 1200; ++i) {
            json a = get(target);
            const std::string state = a.is_object() ? a.value("state", "") : "";
            if (state != "queued" && state != "waiting" && state != "proving" && state != "verifying") return a;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << target << " did not settle";
        return get(target);
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }

    const int port;

private:
    pid_t pid = -1;
};

class OnlineBoard : public headlessgame {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        ASSERT_TRUE(board.ready()) << readtext(scratch / "board.log");
        services::setverifier(EVNEB_PROGRAM);
    }
    void TearDown() override
    {
        headless::realnetwork(false);
        services::resetjournal();
        headlessgame::TearDown();
        if (HasFailure()) std::fprintf(stderr, "--- board.log\n%s", readtext(scratch / "board.log").c_str());
    }
    // The player in `folder` named `name`, sending their runs to the board.
    void becomeplayer(const fs::path& folder, const std::string& name)
    {
        resetheadless();
        headless::setdeadline(10 * 60 * 1000);
        headless::realnetwork(true);
        services::setverifier(EVNEB_PROGRAM);
        services::setplayerfolder(folder.string());
        fs::create_directories(folder);
        writetext(folder / "settings.cfg",
                  "[scores]\nname = " + name + "\n[online]\nboard = " + board.address() + "\nsubmit = yes\n");
        services::setsettingspath((folder / "settings.cfg").string());
        services::loadsettings();
    }
    std::string key() const
    {
        services::playerkey k;
        std::string problem;
        EXPECT_TRUE(services::loadplayerkey(k, problem)) << problem;
        return k.publickey;
    }

    scratchfolder scratch;
    boardprogram board{scratch.path()};
    const std::string stage = readtext(std::string(EVNEB_SOURCE) + "/tests/board/stages/short.stage");
    const std::string run = readtext(std::string(EVNEB_SOURCE) + "/tests/board/stages/short.rec");
    const std::string sha = services::contenthash(stage);
};

TEST_F(OnlineBoard, ShareDownloadRaceAndSubmit)
{
    // The first player proves a stage of their own and shares it from My stages.
    const fs::path ann = scratch / "ann", bea = scratch / "bea";
    becomeplayer(ann, "ANN");
    fs::create_directories(ann / "stages");
    writetext(ann / "stages" / "short.stage", stage);
    std::string problem;
    const routeanswer proof = findpar((ann / "stages" / "short.stage").string(), routelimits{}, problem);
    ASSERT_EQ(proof.verdict, routeverdict::won) << problem;
    shot shared;
    int passes = 0;
    headless::onrest([&](int ms) {
        if (ms != 10) return;
        ++passes;
        if (passes == 2) headless::press(KEY_S, headless::now(), headless::now() + 50);
        if (passes == 30) {
            shared = takeshot();
            headless::press(KEY_ESC, headless::now(), headless::now() + 50);
        }
    });
    mystages();
    headless::onrest({});
    ASSERT_TRUE(shared);
    EXPECT_TRUE(showstext(shared, 320 - 4 * 32, 440, "THE BOARD HAS THE STAGE: proving"));
    json listed = board.settled("/api/v1/stages/" + sha);
    EXPECT_EQ(listed["state"], "listed") << listed;
    EXPECT_EQ(listed["par"], proof.frames);
    EXPECT_EQ(listed["author"]["name"], "ANN");
    const std::string annkey = key();
    EXPECT_EQ(listed["author"]["key"], annkey);

    // ... and sends a winning run of it, as a new practice best is sent.
    offerrun(run);
    EXPECT_EQ(boardnews().rfind("THE BOARD HAS THE RUN (", 0), 0u) << boardnews();
    json annruns = board.get("/api/v1/players/" + annkey + "/runs");
    ASSERT_EQ(annruns["items"].size(), 1u) << annruns;
    const long long annrun = annruns["items"][0]["run"].get<long long>();
    EXPECT_EQ(board.settled("/api/v1/runs/" + std::to_string(annrun))["state"], "verified");

    // The second player finds it on the Online screen (the newest), downloads
    // and practises it, then races the first player's ghost.
    becomeplayer(bea, "BEA");
    json list = board.get("/api/v1/stages?order=new&limit=100");
    ASSERT_TRUE(list.is_object() && !list["items"].empty()) << list;
    ASSERT_EQ(list["items"][0]["sha256"], sha);
    shot ghostframe;
    int frames = 0, attempts = 0, last = 0;
    passes = 0;
    headless::onrest([&](int ms) {
        const long long now = headless::now();
        if (ms == 10 && ++passes == 3) headless::press(KEY_ENTER, now, now + 50);
        // At each intro (from the list) Enter; three frames, then Esc and Y; G on the list, then Esc.
        if (ms == 500 && last == 10) headless::press(KEY_ENTER, now + 600, now + 650);
        last = ms;
        if (ms != delay) return;
        ++frames;
        if (attempts == 1 && frames == 3) ghostframe = takeshot();
        if (frames == 4) {
            frames = 0;
            headless::press(KEY_ESC, now, now + 100);
            headless::press(KEY_Y, now + 1000, now + 1100);
            headless::press(++attempts == 1 ? KEY_G : KEY_ESC, now + 3000, now + 3050);
        }
    });
    online();
    headless::onrest({});
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(readtext(bea / "stages" / "short.stage"), stage);
    ASSERT_TRUE(ghostframe);
    EXPECT_TRUE(showstext(ghostframe, 635 - 8 * 20, 465, "GHOST: ANN 13 FRAMES"));
    EXPECT_EQ(readtext(bea / "online" / "runs" / (std::to_string(annrun) + ".rec")), run);
    EXPECT_TRUE(headless::warnings().empty()) << headless::warnings().front();

    // The second player's run goes to the board and shows on its API.
    std::string slower = run;
    slower.insert(slower.find("frame R"), "frame -\n");
    slower.replace(slower.find("completion 13"), 13, "completion 14");
    offerrun(slower);
    EXPECT_EQ(boardnews().rfind("THE BOARD HAS THE RUN (", 0), 0u) << boardnews();
    const std::string beakey = key();
    json bearuns = board.get("/api/v1/players/" + beakey + "/runs");
    ASSERT_EQ(bearuns["items"].size(), 1u) << bearuns;
    json bearun = board.settled("/api/v1/runs/" + std::to_string(bearuns["items"][0]["run"].get<long long>()));
    EXPECT_EQ(bearun["state"], "verified") << bearun;
    EXPECT_EQ(bearun["frames"], 14);
    json stageboard = board.get("/api/v1/stages/" + sha + "/board");
    ASSERT_EQ(stageboard["items"].size(), 2u) << stageboard;
    EXPECT_EQ(stageboard["items"][0]["player"]["name"], "ANN");
    EXPECT_EQ(stageboard["items"][1]["player"]["name"], "BEA");
    EXPECT_EQ(stageboard["items"][1]["frames"], 14);
}

// The command line: --share and --submit against the same board, with the board's answer printed.
TEST_F(OnlineBoard, CommandLinePrintsTheBoardsAnswer)
{
    const fs::path cal = scratch / "cal";
    becomeplayer(cal, "CAL");
    writetext(scratch / "short.stage", stage);
    std::string problem;
    ASSERT_EQ(findpar((scratch / "short.stage").string(), routelimits{}, problem).verdict, routeverdict::won);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int shared = runprogram({"--share", (scratch / "short.stage").string()});
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shared, 0) << err;
    json answer = json::parse(out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << out;
    EXPECT_EQ(answer["stage"], sha);
    EXPECT_EQ(board.settled("/api/v1/stages/" + sha)["state"], "listed");

    writetext(scratch / "short.rec", run);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int submitted = runprogram({"--submit", (scratch / "short.rec").string()});
    const std::string out2 = testing::internal::GetCapturedStdout(), err2 = testing::internal::GetCapturedStderr();
    EXPECT_EQ(submitted, 0) << err2;
    json taken = json::parse(out2, nullptr, false);
    ASSERT_TRUE(taken.is_object() && taken.contains("run")) << out2;
    EXPECT_EQ(board.settled("/api/v1/runs/" + std::to_string(taken["run"].get<long long>()))["state"], "verified");
    EXPECT_NE(err2.find("THE BOARD HAS THE RUN"), std::string::npos) << err2;
}

}  // namespace
}  // namespace evneb
