// The board's workers: each claims a job from the database's queue with a
// lease (FOR UPDATE SKIP LOCKED on PostgreSQL; on SQLite the one writer's
// lock), runs the prover on a stage, the verifier on a run or the picture
// drawer (stagepicture) on a stage in the sandbox,
// and commits the verdict and everything it changes on the board in one
// transaction, and only while the lease is still its own. A worker that dies
// leaves its job to go back to the queue when the lease ends; the job is
// then done by another, once. A job tried `tries` times without a verdict
// is marked a fault of the verifier (or prover), never of the player; a
// picture that cannot be drawn leaves its stage as it is, without a picture.
#pragma once

#include "board/sandbox.h"
#include "board/settings.h"
#include "board/sql.h"

#include <atomic>
#include <functional>
#include <string>

namespace board {

// Puts a job in the queue (inside the caller's transaction).
void queuejob(connection& c, const std::string& kind, const std::string& target, long long now);

// Whether the bytes are a PNG file of a whole frame (640x480), as the picture
// drawer writes one: its signature and the size its header gives.
bool framepng(const std::string& bytes);

class worker {
public:
    worker(const settings& s, pool& db, childrunner& child, std::string verifier, std::string prover,
           std::string picture, std::string name, std::function<long long()> clock);
    // Claims one job and does it; false when none was waiting.
    bool once();
    // Does jobs until `stop` is set, looking for one every poll interval when idle.
    void run(const std::atomic<bool>& stop);

private:
    struct job {
        long long id = 0;
        std::string kind, target;
        long long tries = 0;
    };
    bool claim(connection& c, job& into);
    void verify(connection& c, const job& j);
    void prove(connection& c, const job& j);
    void picture(connection& c, const job& j);
    // Ends the job while its lease is still this worker's (false when it is not).
    bool finish(connection& c, const job& j, const char* state, const std::string& error);
    // The job's child failed: back to the queue, or a fault after its last try.
    void failed(connection& c, const job& j, const std::string& why);

    const settings& config;
    pool& database;
    childrunner& children;
    std::string verifierpath, proverpath, picturepath, workername;
    std::function<long long()> now;
};

// The worker's name in the jobs it holds: the host, the process and a number.
std::string workername(int number);

}  // namespace board
