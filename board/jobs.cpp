/*
 * Works through a queue of jobs kept in the database, running an outside program on each and
 * storing what it found. run() calls once() in a loop; once() claims a job under a lease and
 * passes it to verify(), prove() or picture(). These write the input to a temporary folder, run
 * the child, and store the result in one transaction that begins with finish(). A proof that does
 * not rule the stage out queues the verification of the runs that waited for it. Failures go
 * through failed(), which queues the job again or records a fault.
 */
#include "board/jobs.h"

#include "board/verdicts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace board {

namespace {

// The lease was lost to another worker before the verdict could be kept.
struct leaselost {};

// A folder of the job's files, which the child sees read-only; gone with the job.
class jobfolder {
public:
    // If the folder cannot be made, the path stays empty: good() is then false and the destructor
    // removes nothing.
    jobfolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/evneb-board-job-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) {
            where = name.data();
            // The child may run as another user: it reads the files, never writes them.
            chmod(where.c_str(), 0755);
        }
    }
    ~jobfolder()
    {
        std::error_code error;
        if (!where.empty()) std::filesystem::remove_all(where, error);
    }
    bool good() const { return !where.empty(); }
    const std::string& path() const { return where; }
    bool write(const std::string& name, const std::string& bytes)
    {
        const std::string file = where + "/" + name;
        {
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Flushing here brings a full disk to light before the child reads the file; a failed
            // open ends here too.
            if (!out.flush()) return false;
        }
        return chmod(file.c_str(), 0644) == 0;
    }

private:
    std::string where;
};

std::string summary(const runverdict& v)
{
    if (!v.verified) return "refused at line " + std::to_string(v.line) + ": " + v.reason;
    std::string s = "verified: " + v.recording + " " + v.outcome + ", " + std::to_string(v.frames) + " frames";
    if (v.score) s += ", score " + std::to_string(*v.score);
    return s;
}

}  // namespace

// The lease is left unset, so claim() may take the job at once. A caller inside a transaction, as
// prove() is, gets the job committed or dropped together with its other changes.
void queuejob(connection& c, const std::string& kind, const std::string& target, long long now)
{
    c.query("INSERT INTO jobs (kind, target, state, created) VALUES ($1, $2, 'queued', $3)", {kind, target, now});
}

// Host, process and number together tell running workers apart, which finish() relies on; one
// process must give each of its workers a different number.
std::string workername(int number)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(number);
}

bool framepng(const std::string& bytes)
{
    static const std::string signature("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // 33 bytes are the 8 of the signature and a whole IHDR chunk: 4 of length, 4 of name, 13 of
    // data and 4 of checksum.
    if (bytes.size() < 33 || bytes.compare(0, 16, signature) != 0) return false;
    // PNG numbers are big-endian: the bytes 0, 0, 2, 128 give 2 * 256 + 128 = 640. The width
    // stands at 16 and the height at 20.
    auto number = [&](std::size_t at) {
        unsigned long n = 0;
        for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[i]);
        return n;
    };
    return number(16) == 640 && number(20) == 480;
}

worker::worker(const settings& s, pool& db, childrunner& child, std::string verifier, std::string prover,
               std::string picture, std::string name, std::function<long long()> clock)
    : config(s),
      database(db),
      children(child),
      verifierpath(std::move(verifier)),
      proverpath(std::move(prover)),
      picturepath(std::move(picture)),
      workername(std::move(name)),
      now(std::move(clock))
{}

// The try is counted when the job is claimed, so a worker that dies still uses one up. Nothing in
// the worker renews the lease: with 60 s, a job claimed at 1000 ms is open to others once the
// clock passes 61000 ms.
bool worker::claim(connection& c, job& into)
{
    // The oldest job waiting (a job tried again waits a little first), or one
    // whose worker's lease has ended.
    std::string pick =
        "SELECT id FROM jobs WHERE (state = 'queued' AND (lease IS NULL OR lease <= $3))"
        " OR (state = 'running' AND lease < $3) ORDER BY id LIMIT 1";
    // Without it two workers could pick the same row; with it the second passes over the locked
    // one and takes the next.
    if (c.kind() == dialect::postgresql) pick += " FOR UPDATE SKIP LOCKED";
    bool found = false;
    const long long t = now();
    transaction(c, [&] {
        std::vector<row> rows = c.query(
            "UPDATE jobs SET state = 'running', tries = tries + 1, worker = $1, lease = $2"
            " WHERE id = (" +
                pick + ") RETURNING id, kind, target, tries",
            {workername, t + config.leaseseconds * 1000LL, t});
        found = !rows.empty();
        if (found) into = {rows[0].number(0), rows[0].text(1), rows[0].text(2), rows[0].number(3)};
    });
    return found;
}

// Ends the job only if this worker still holds this very try. Once the job has been claimed again,
// by another worker or by this one, its try number is higher, so the update matches no row and
// false comes back. Callers with results to keep run it first in their transaction and write
// nothing more when it fails.
bool worker::finish(connection& c, const job& j, const char* state, const std::string& error)
{
    return !c.query(
                 "UPDATE jobs SET state = $1, finished = $2, lasterror = $3"
                 " WHERE id = $4 AND state = 'running' AND worker = $5 AND tries = $6 RETURNING id",
                 {state, now(), error.empty() ? param() : param(error), j.id, workername, j.tries})
                .empty();
}

// With 3 tries allowed, a failed try 1 is queued again after 1 s and try 2 after 2 s, while try 3
// ends as a fault. For a queued job the lease column holds the time before which claim() leaves it
// alone.
void worker::failed(connection& c, const job& j, const std::string& why)
{
    std::fprintf(stderr, "evneb-board: %s job %lld (%s %s), try %lld: %s\n", workername.c_str(), j.id, j.kind.c_str(),
                 j.target.c_str(), j.tries, why.c_str());
    transaction(c, [&] {
        if (j.tries < config.tries) {
            // Tried again after a second a try, by whichever worker is free then.
            c.query(
                "UPDATE jobs SET state = 'queued', worker = NULL, lease = $5, lasterror = $1"
                " WHERE id = $2 AND state = 'running' AND worker = $3 AND tries = $4",
                {why, j.id, workername, j.tries, now() + 1000 * j.tries});
            return;
        }
        // The job was taken over meanwhile: its new holder decides what becomes of the target.
        if (!finish(c, j, "fault", why)) return;
        // A stage without its picture is still the stage it was.
        if (j.kind == "picture") return;
        const std::string reason = "the board could not " + std::string(j.kind == "prove" ? "prove it" : "verify it") +
                                   " (a fault of its " + (j.kind == "prove" ? "prover" : "verifier") +
                                   ", not of the upload): " + why;
        if (j.kind == "prove") {
            c.query("UPDATE stages SET state = 'fault', reason = $1 WHERE sha256 = $2", {reason, j.target});
            // Runs still waiting for the proof end with the stage, since the proof is what would
            // have queued them.
            c.query("UPDATE runs SET state = 'fault', reason = $1 WHERE stage = $2 AND state = 'waiting'",
                    {"its stage could not be proven", j.target});
        } else {
            std::vector<row> run = c.query(
                "UPDATE runs SET state = 'fault', reason = $1 WHERE id = $2"
                " RETURNING stage, author",
                {reason, std::atoll(j.target.c_str())});
            // The returned row tells whether this was the author's run: the stage falls with it,
            // but only while it was waiting for that run's verdict.
            if (!run.empty() && run[0].number(1))
                c.query("UPDATE stages SET state = 'fault', reason = $1 WHERE sha256 = $2 AND state = 'verifying'",
                        {"its author's recording could not be verified", run[0].text(0)});
        }
        c.query(
            "INSERT INTO verdicts (job, kind, target, worker, build, verdict, made) VALUES ($1, $2, $3, $4, NULL,"
            " $5, $6)",
            {j.id, j.kind, j.target, workername, "fault: " + why, now()});
    });
}

void worker::verify(connection& c, const job& j)
{
    const long long id = std::atoll(j.target.c_str());
    // The left join keeps runs that name no stage, such as a campaign's.
    std::vector<row> rows = c.query(
        "SELECT r.bytes, r.stage, s.bytes, r.author FROM runs r"
        " LEFT JOIN stages s ON s.sha256 = r.stage WHERE r.id = $1",
        {id});
    if (rows.empty()) {
        transaction(c, [&] { finish(c, j, "done", "there is no such run"); });
        return;
    }
    const std::string wanted = rows[0].text(1);
    const bool author = rows[0].number(3) != 0;
    jobfolder folder;
    childjob child{verifierpath, {"--verify", "/job/run.rec", "--json"}, folder.path()};
    bool written = folder.good() && folder.write("run.rec", rows[0].text(0));
    if (!wanted.empty()) {
        written = written && folder.write("stage.stage", rows[0].text(2));
        child.args.insert(child.args.end(), {"--stage", "/job/stage.stage"});
    }
    if (!written) return failed(c, j, "cannot write the job's files in the temporary folder");
    const childresult result = children.run(child);
    runverdict v;
    std::string fault;
    if (!readrunverdict(result, v, fault)) return failed(c, j, fault);
    // A verdict on another stage than the one sent is the tool's fault, not the upload's, so it
    // goes to failed() for another try and not to a refusal. A run sent without a stage may still
    // play one, whose hash is then taken from the verdict.
    std::string played = v.recording == "stage" && !v.stages.empty() ? v.stages[0].hash : "";
    if (v.verified && v.recording == "stage" && (played.empty() || (!wanted.empty() && played != wanted)))
        return failed(c, j, "the verifier verified another stage than the one it was given");
    if (v.verified && v.recording == "campaign" && !wanted.empty())
        return failed(c, j, "the verifier verified a campaign where a stage was given");

    try {
        transaction(c, [&] {
            // Nothing has been written when the lease is gone, and the exception skips the rest of
            // the transaction.
            if (!finish(c, j, "done", "")) throw leaselost{};
            const long long t = now();
            // For a verified campaign this is empty, which skips the stage check below and is
            // stored as NULL.
            std::string stage = v.verified ? played : wanted;
            // The board may turn a verified run into a refusal of its own, so a copy is changed
            // and the copy is what gets stored.
            runverdict kept = v;
            std::optional<long long> par;
            if (v.verified && !stage.empty()) {
                // A run ranks on a listed stage (or, for its author's run, one waiting for it).
                std::vector<row> s = c.query("SELECT state, par, hidden FROM stages WHERE sha256 = $1", {stage});
                bool usable = !s.empty() && (s[0].text(0) == "listed" || (author && s[0].text(0) == "verifying"));
                if (!usable) {
                    kept.verified = false;
                    kept.line = 0;
                    kept.reason = "it plays a stage that the board does not list";
                } else {
                    par = s[0].maybe(1);
                }
            }
            const bool clear = kept.clear();
            bool record = false;
            // A campaign is ranked by the highest score, a stage by the fewest frames. The run's
            // own row is updated later, so it does not compete with itself; with no earlier clear
            // the best is NULL and the run is a record. A tie is not: against a best of 1200
            // frames, 1199 is a record and 1200 is not.
            if (clear && kept.recording == "campaign") {
                std::vector<row> best =
                    c.query("SELECT MAX(score) FROM runs WHERE recording = 'campaign' AND clear = 1 AND hidden = 0");
                record = best[0].null(0) || *kept.score > best[0].number(0);
            } else if (clear) {
                std::vector<row> best =
                    c.query("SELECT MIN(frames) FROM runs WHERE stage = $1 AND clear = 1 AND hidden = 0", {stage});
                record = best[0].null(0) || kept.frames < best[0].number(0);
            }
            // Equal is enough here: with a par of 600 frames, 600 is at par and 601 is not.
            // Without a par no run is.
            const bool atpar = clear && par && kept.frames <= *par;
            if (kept.verified) {
                c.query(
                    "UPDATE runs SET state = 'verified', stage = $1, recording = $2, outcome = $3, score = $4,"
                    " frames = $5, deaths = $6, clear = $7, atpar = $8, record = $9, rules = $10, game = $11,"
                    " verifier = $12, verified = $13, line = NULL, reason = NULL WHERE id = $14",
                    {stage.empty() ? param() : param(stage), kept.recording, kept.outcome, param::maybe(kept.score),
                     kept.frames, kept.deaths, clear ? 1 : 0, atpar ? 1 : 0, record ? 1 : 0, kept.rules, kept.game,
                     kept.verifier, t, id});
                // A verified run counts as a play whether it clears or not; a refused one changes
                // neither count.
                if (!stage.empty())
                    c.query("UPDATE stages SET plays = plays + 1, clears = clears + $1 WHERE sha256 = $2",
                            {clear ? 1 : 0, stage});
            } else {
                c.query(
                    "UPDATE runs SET state = 'refused', line = $1, reason = $2, rules = $3, game = $4,"
                    " verifier = $5, verified = $6 WHERE id = $7",
                    {kept.line, kept.reason, kept.rules ? param(kept.rules) : param(),
                     kept.game.empty() ? param() : param(kept.game), kept.verifier, t, id});
            }
            // The author's run decides a stage the prover could not.
            if (author && !wanted.empty()) {
                // Both updates apply only while the stage is 'verifying', so one that the prover
                // already listed stays listed even when its author's recording fails.
                if (clear)
                    c.query(
                        "UPDATE stages SET state = 'listed', listed = $1, reason = NULL WHERE sha256 = $2"
                        " AND state = 'verifying'",
                        {t, wanted});
                else
                    c.query(
                        "UPDATE stages SET state = 'refused', reason = $1 WHERE sha256 = $2 AND state = 'verifying'",
                        {"the prover could not decide it within its limits, and its author's recording " +
                             std::string(kept.verified ? "does not win it" : "does not verify: " + kept.reason),
                         wanted});
            }
            c.query(
                "INSERT INTO verdicts (job, kind, target, worker, build, verdict, made)"
                " VALUES ($1, 'verify', $2, $3, $4, $5, $6)",
                {j.id, j.target, workername, kept.verifier, summary(kept), t});
        });
    } catch (const leaselost&) {
        std::fprintf(stderr, "evneb-board: %s lost job %lld to another worker; its verdict is not kept\n",
                     workername.c_str(), j.id);
    }
}

// A won proof lists the stage with the proof's frames as its par. A stage that cannot be won is
// refused together with its waiting runs. An undecided one becomes 'verifying' if a run is
// waiting, so that verify() can settle it, and is refused otherwise.
void worker::prove(connection& c, const job& j)
{
    std::vector<row> rows = c.query("SELECT bytes FROM stages WHERE sha256 = $1", {j.target});
    if (rows.empty()) {
        transaction(c, [&] { finish(c, j, "done", "there is no such stage"); });
        return;
    }
    jobfolder folder;
    if (!folder.good() || !folder.write("stage.stage", rows[0].text(0)))
        return failed(c, j, "cannot write the job's files in the temporary folder");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", config.proveseconds);
    childjob child{proverpath, {"/job/stage.stage", "--json", "--seconds", seconds}, folder.path()};
    const childresult result = children.run(child);
    stageproof p;
    std::string fault;
    if (!readstageproof(result, p, fault)) return failed(c, j, fault);
    if (p.sha256 != j.target) return failed(c, j, "the prover proved other bytes than the stage's");
    try {
        transaction(c, [&] {
            if (!finish(c, j, "done", "")) throw leaselost{};
            const long long t = now();
            const long long ms = static_cast<long long>(p.seconds * 1000);
            std::string prover = std::filesystem::path(proverpath).filename().string();
            if (p.verdict == "won") {
                c.query(
                    "UPDATE stages SET state = 'listed', verdict = 'won', par = $1, proof = $2, prover = $3,"
                    " proofms = $4, listed = $5, reason = NULL WHERE sha256 = $6",
                    {p.frames, p.proof, prover, ms, t, j.target});
            } else if (p.verdict == "cannot") {
                c.query(
                    "UPDATE stages SET state = 'refused', verdict = 'cannot', proof = $1, prover = $2,"
                    " proofms = $3, reason = $4 WHERE sha256 = $5",
                    {p.proof, prover, ms, "it cannot be won: " + p.proof, j.target});
                c.query(
                    "UPDATE runs SET state = 'refused', reason = 'its stage cannot be won', verified = $1"
                    " WHERE stage = $2 AND state = 'waiting'",
                    {t, j.target});
            } else {
                // Counted before the update further down moves the waiting runs to 'queued';
                // afterwards the count would be zero and the stage refused.
                std::vector<row> waiting =
                    c.query("SELECT COUNT(*) FROM runs WHERE stage = $1 AND state = 'waiting'", {j.target});
                const bool run = waiting[0].number(0) > 0;
                c.query(
                    "UPDATE stages SET state = $1, verdict = 'undecided', proof = $2, prover = $3, proofms = $4,"
                    " reason = $5 WHERE sha256 = $6",
                    {run ? "verifying" : "refused", p.proof, prover, ms,
                     run ? param()
                         : param("the prover could not decide it within its limits (" + p.proof +
                                 "); upload it again with a winning recording of it"),
                     j.target});
            }
            // The author's run waited for the proof.
            if (p.verdict != "cannot")
                for (const row& r : c.query("UPDATE runs SET state = 'queued' WHERE stage = $1 AND state = 'waiting'"
                                            " RETURNING id",
                                            {j.target}))
                    queuejob(c, "verify", r.text(0), t);
            c.query(
                "INSERT INTO verdicts (job, kind, target, worker, build, verdict, made)"
                " VALUES ($1, 'prove', $2, $3, $4, $5, $6)",
                {j.id, j.target, workername, prover,
                 p.verdict + (p.verdict == "won" ? " in " + std::to_string(p.frames) + " frames" : ""), t});
        });
    } catch (const leaselost&) {
        std::fprintf(stderr, "evneb-board: %s lost job %lld to another worker; its proof is not kept\n",
                     workername.c_str(), j.id);
    }
}

void worker::picture(connection& c, const job& j)
{
    std::vector<row> rows = c.query("SELECT bytes FROM stages WHERE sha256 = $1", {j.target});
    if (rows.empty()) {
        transaction(c, [&] { finish(c, j, "done", "there is no such stage"); });
        return;
    }
    jobfolder folder;
    if (!folder.good() || !folder.write("stage.stage", rows[0].text(0)))
        return failed(c, j, "cannot write the job's files in the temporary folder");
    const childresult result = children.run({picturepath, {"/job/stage.stage"}, folder.path()});
    if (result.how != childresult::end::exited || result.status != 0) return failed(c, j, describe(result));
    // An exit status of 0 is not enough: the output is kept only if it starts as a PNG of 640 by
    // 480.
    if (!framepng(result.out)) return failed(c, j, "the picture drawer wrote no PNG of a frame");
    try {
        transaction(c, [&] {
            if (!finish(c, j, "done", "")) throw leaselost{};
            // A stage keeps its first picture; a second job for it ends as done and changes
            // nothing.
            c.query(
                "INSERT INTO pictures (stage, png, drawer, made) VALUES ($1, $2, $3, $4) ON CONFLICT (stage) DO "
                "NOTHING",
                {j.target, param::bytes(result.out), std::filesystem::path(picturepath).filename().string(), now()});
        });
    } catch (const leaselost&) {
        std::fprintf(stderr, "evneb-board: %s lost job %lld to another worker; its picture is not kept\n",
                     workername.c_str(), j.id);
    }
}

bool worker::once()
{
    pool::lease c = database.take();
    job j;
    if (!claim(*c, j)) return false;
    // Claiming has already counted this try. With 3 allowed, a fourth claim means the third was
    // never finished, so no child is started and failed(), seeing that 4 is not below 3, records
    // the fault.
    if (j.tries > config.tries) {
        // Its workers ended before a verdict, try after try.
        failed(*c, j, "its worker ended before a verdict " + std::to_string(j.tries - 1) + " times");
        return true;
    }
    if (j.kind == "verify")
        verify(*c, j);
    else if (j.kind == "prove")
        prove(*c, j);
    else if (j.kind == "picture")
        picture(*c, j);
    else
        transaction(*c, [&] { finish(*c, j, "fault", "no such kind of job"); });
    // True even when the job failed: run() then looks for the next one without a pause.
    return true;
}

void worker::run(const std::atomic<bool>& stop)
{
    while (!stop) {
        bool worked = false;
        try {
            worked = once();
        } catch (const dberror& e) {
            // The database is away: wait and look again.
            std::fprintf(stderr, "evneb-board: %s: %s\n", workername.c_str(), e.what());
        } catch (const std::exception& e) {
            // Whatever it was, the job goes back to the queue when its lease ends.
            std::fprintf(stderr, "evneb-board: %s: %s\n", workername.c_str(), e.what());
        }
        // The pause is cut into slices of 10 ms so that stop is noticed soon: a poll of 1000 ms is
        // up to 100 slices. An exception leaves worked false and so leads here too.
        if (!worked)
            for (int waited = 0; waited < config.pollmilliseconds && !stop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace board
