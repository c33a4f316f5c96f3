// The board's sandboxed child: the verifier (evneb --verify) or the prover
// (routefinder), run on a stranger's upload. It is one of the board's three
// seams (beside the socket and the database), with a double in the tests.
//
// The real one runs the program under bubblewrap and prlimit: no network (a
// network namespace of its own), the whole system read-only and nothing of it
// but /usr and the program's own folder, a private temporary folder as its
// home, and limits on processor time, memory, the size of a file it writes
// and its processes; the board ends it when its time on the clock is up.
// When the board runs as root the child runs as another user (`user`, nobody
// by default), so that the process limit holds; that limit counts every
// process of that user, so it is best a user of the sandbox's own. Nothing of the command is
// made from an upload: the job's files are written by the board under names
// of its own into a folder that the child sees, read-only, as /job.
#pragma once

#include "board/settings.h"

#include <string>
#include <vector>

namespace board {

struct childjob {
    std::string program;            // a whole path
    std::vector<std::string> args;  // after the program
    std::string folder;             // the job's files, seen as /job (the child's working folder)
};

struct childresult {
    enum class end {
        exited,       // it ended: `status` is its exit status (128 + N when signal N ended the program,
                      // as bubblewrap passes it on: a limit's SIGKILL or SIGXCPU, SIGXFSZ, or its own fault's)
        signalled,    // a signal ended the sandbox itself (`status`)
        outoftime,    // its time on the clock ran out and the board ended it
        cannotstart,  // the sandbox could not be started (`err` says why)
    };
    end how = end::cannotstart;
    int status = 0;
    std::string out, err;   // what it wrote, each cut at a limit
    double seconds = 0;     // on the clock
    double cpuseconds = 0;  // processor time, its own and its children's
};

class childrunner {
public:
    virtual ~childrunner() = default;
    virtual childresult run(const childjob& job) = 0;
};

// The real sandbox.
class sandbox : public childrunner {
public:
    explicit sandbox(sandboxlimits l) : limits(std::move(l)) {}
    childresult run(const childjob& job) override;
    // The command it runs for a job, for the README and the tests.
    std::vector<std::string> command(const childjob& job) const;

private:
    sandboxlimits limits;
};

// The most a child's standard output and error keep.
constexpr std::size_t mostoutput = 1 << 20;
constexpr std::size_t mosterrors = 16 << 10;

}  // namespace board
