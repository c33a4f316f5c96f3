// The board's handlers and workers in-process, as the tests of the board
// and of its pages drive them: a real SQLite file with a clock of the
// test's own, the campaign seeded, and a double of the sandboxed child that
// answers as each test says.
#pragma once

#include "board/api.h"
#include "board/front.h"
#include "board/jobs.h"
#include "board/sandbox.h"
#include "board/schema.h"
#include "board/settings.h"
#include "board/signing.h"
#include "tests/board/boardsupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boardtest {

using json = nlohmann::json;

inline board::childresult exited(int status, const std::string& out)
{
    board::childresult r;
    r.how = board::childresult::end::exited;
    r.status = status;
    r.out = out;
    return r;
}

inline const char* const verifiedcampaign =
    R"({"verified":true,"recording":"campaign","outcome":"won","score":1631,"frames":373,"deaths":0,)"
    R"("attempts":[{"stage":1,"end":"completion","frames":47}],"stages":[{"stage":1,"file":"stage1.stage",)"
    R"("hash":"aa"}],"rules":1,"game":"1.1","speed":4,"quickretry":false,"verifier":"1.1"})";

// A PNG file's first bytes as the picture drawer writes them for a frame:
// the signature and a header of 640x480.
inline const std::string framepngstart = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x80\0\0\x01\xe0", 24) +
                                         std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');

// A double of the sandboxed child: it answers as the test says, and keeps
// each job it was given with the files it was given them in. The picture
// drawer's jobs (the program /drawer/stagepicture) it keeps apart, in
// `pictures`, and answers with `picture` unless the test says otherwise.
class fakechild : public board::childrunner {
public:
    struct seen {
        board::childjob job;
        std::string run, stage;  // the job's files as the child found them
    };
    std::function<board::childresult(const seen&)> answer;
    std::function<board::childresult(const seen&)> drawn;
    std::function<void()> during;  // runs while the child "runs"
    std::vector<seen> jobs, pictures;

    board::childresult run(const board::childjob& job) override
    {
        seen s{job, "", ""};
        std::error_code error;
        if (std::filesystem::exists(job.folder + "/run.rec", error)) s.run = readtext(job.folder + "/run.rec");
        if (std::filesystem::exists(job.folder + "/stage.stage", error))
            s.stage = readtext(job.folder + "/stage.stage");
        if (job.program == "/drawer/stagepicture") {
            pictures.push_back(s);
            if (drawn) return drawn(s);
            board::childresult r;
            r.how = board::childresult::end::exited;
            r.out = framepngstart + "the picture of " + board::sha256hex(s.stage);
            return r;
        }
        jobs.push_back(s);
        if (during) during();
        return answer(s);
    }
};

class Board : public ::testing::Test {
protected:
    boardtest::tempfolder folder;
    board::settings config;
    std::unique_ptr<board::pool> db;
    long long clock = 1700000000000;
    std::unique_ptr<board::boardcontext> context;
    board::keypair ann = board::makekeypair(), bob = board::makekeypair(), mod = board::makekeypair();
    fakechild child;

    void SetUp() override
    {
        config.moderators = {mod.publichex};
        config.leaseseconds = 60;
        config.tries = 2;
        db = std::make_unique<board::pool>("sqlite:" + (folder / "board.db"));
        board::pool::lease c = db->take();
        board::createschema(*c);
        ASSERT_EQ(board::seedcampaign(*c, source("data/stages"), clock), 4);
        context = std::make_unique<board::boardcontext>(config, *db, [this] { return clock; });
    }

    board::response send(const std::string& method, const std::string& target, const std::string& body = "",
                         const board::keypair* keys = nullptr)
    {
        board::request r{method, target, {}, body, "192.0.2.1"};
        if (keys) r.headers = boardtest::signedheaders(*keys, method, target, body);
        return board::handle(r, *context);
    }
    json get(const std::string& target, int status = 200)
    {
        board::response r = send("GET", target);
        EXPECT_EQ(r.status, status) << target << ": " << r.body;
        return json::parse(r.body, nullptr, false);
    }
    board::response post(const std::string& target, const json& body, const board::keypair& keys)
    {
        return send("POST", target, body.dump(), &keys);
    }
    long long count(const std::string& sql)
    {
        board::pool::lease c = db->take();
        return c->query(sql)[0].number(0);
    }
    board::worker makeworker(const std::string& name)
    {
        return board::worker(config, *db, child, "/verifier/evneb", "/prover/routefinder", "/drawer/stagepicture", name,
                             [this] { return clock; });
    }
    // Runs workers until no job is waiting.
    void work()
    {
        board::worker w = makeworker("w1");
        while (w.once()) clock += 10;
    }
};

inline std::string customstage() { return readtext(source("tests/stagefiles/custom.stage")); }

// A verifier's answer for a stage recording of the stage with `hash`.
inline std::string stageverdict(const std::string& hash, int frames, const std::string& outcome = "completion")
{
    return R"({"verified":true,"recording":"stage","outcome":")" + outcome + R"(","score":null,"frames":)" +
           std::to_string(frames) + R"(,"deaths":0,"attempts":[],"stages":[{"stage":2,"file":"x.stage","hash":")" +
           hash + R"("}],"rules":1,"game":"1.1","speed":4,"quickretry":false,"verifier":"1.1"})";
}

inline std::string proofof(const std::string& hash, const std::string& verdict, int frames)
{
    return R"({"stage":"/job/stage.stage","sha256":")" + hash + R"(","verdict":")" + verdict + R"(","frames":)" +
           std::to_string(frames) + R"(,"proof":"the proof's sentence","seconds":0.5)" +
           (verdict == "won" ? R"(,"replayed":true})" : "}");
}

inline std::string stagerecording(const std::string& hash, const std::string& tail = "")
{
    return "evneb-recording 2 rules 1 game 1.1 speed 4\nstage x.stage " + hash + "\nenter intro2 +500\nframe R\n" +
           tail;
}

}  // namespace boardtest
