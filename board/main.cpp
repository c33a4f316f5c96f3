// evneb-board: the board's program. It serves the API (board/api.h) and runs
// workers (board/jobs.h) beside it, or only workers with --worker; keygen and
// sign make and use a key pair from the shell (docs/board.md's curl examples);
// backup copies its SQLite database while it runs.
#include "board/backup.h"
#include "board/front.h"
#include "board/jobs.h"
#include "board/sandbox.h"
#include "board/schema.h"
#include "board/server.h"
#include "board/settings.h"
#include "board/signing.h"
#include "services/datafiles.h"
#include "services/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Set by the signal handler, and by main once serving has ended; the worker threads and the server
// read it meanwhile, so it is atomic. Nothing here sets it back to false: a stop is final.
std::atomic<bool> stopping{false};

// Does no more than store the flag, because a handler may interrupt a thread anywhere, even inside
// malloc or stdio. The loops that watch the flag do the rest.
void onsignal(int) { stopping = true; }

// keygen KEYFILE: a new key pair, its secret written to KEYFILE (readable by
// its owner alone, never over a file that is there), its public key printed.
int keygen(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fputs(board::boardusage().c_str(), stderr);
        return 2;
    }
    board::keypair pair = board::makekeypair();
    // O_EXCL makes the open fail when the name exists, and mode 0600 holds from the moment of
    // creation, so the secret is at no time readable by others.
    int fd = open(args[0].c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "evneb-board: cannot make %s (is it there already?)\n", args[0].c_str());
        return 1;
    }
    std::string text = pair.secrethex + "\n";
    // A short write counts as a failure too, since half a key is of no use.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The close stands first in the condition so that it runs even when the write failed; its own
    // result counts because some file systems report a write error only there.
    written = close(fd) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "evneb-board: cannot write %s\n", args[0].c_str());
        return 1;
    }
    // Printed after the secret is written and closed, so nobody is handed a public key whose
    // secret was not kept.
    std::printf("%s\n", pair.publichex.c_str());
    return 0;
}

// sign KEYFILE METHOD TARGET BODYFILE: the two headers that sign the request.
int signrequest(const std::vector<std::string>& args)
{
    if (args.size() != 4) {
        std::fputs(board::boardusage().c_str(), stderr);
        return 2;
    }
    std::string secret, body, why;
    if (!services::readbytes(args[0], board::largestfile, secret, why) ||
        !services::readbytes(args[3], board::largestfile, body, why)) {
        std::fprintf(stderr, "evneb-board: cannot read %s or %s\n", args[0].c_str(), args[3].c_str());
        return 1;
    }
    // keygen ends its file with a newline, and an editor may leave spaces or a carriage return;
    // they are cut off so that the bare hex is left.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
        secret.pop_back();
    const std::string key = board::publicof(secret);
    if (key.empty()) {
        std::fprintf(stderr, "evneb-board: %s is not a secret key of keygen's\n", args[0].c_str());
        return 1;
    }
    // Method, target and body all go into the signed message, so the arguments must be exactly
    // what the request will send, the target with its query included.
    std::printf("Evneb-Key: %s\nEvneb-Signature: %s\n", key.c_str(),
                board::sign(secret, board::signedmessage(args[1], args[2], body)).c_str());
    return 0;
}

// backup [--settings FILE] [--folder DIR] [--db URL] FILE: a copy of the
// board's SQLite database while it runs, in the new file FILE.
int backupdatabase(std::vector<std::string> args)
{
    // The new file's name comes last. A dash there means that an option stands in its place; a
    // file whose name does begin with one is given as ./-name.
    if (args.empty() || args.back().empty() || args.back()[0] == '-') {
        std::fputs(board::boardusage().c_str(), stderr);
        return 2;
    }
    const std::string to = args.back();
    // What is left goes through the server's own parser, so a backup finds its database by the
    // same settings and options as the board.
    args.pop_back();
    board::settings config;
    std::string problem;
    if (!board::parsecommandline(args, config, problem)) {
        std::fprintf(stderr, "evneb-board: %s\n%s", problem.c_str(), board::boardusage().c_str());
        return 2;
    }
    if (!board::backup(board::databaseurl(config), to, problem)) {
        std::fprintf(stderr, "evneb-board: %s\n", problem.c_str());
        return 1;
    }
    std::printf("%s\n", to.c_str());
    return 0;
}

std::string ownprogram(const char* argv0)
{
    // Linux links /proc/self/exe to the running program, which holds even when the shell found it
    // through PATH and argv[0] is a bare name. The error_code form reports a failure without
    // throwing, and argv[0] then serves.
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

}  // namespace

// Returns 0 when the work was done, 2 for a command line it cannot use and 1 for other failures.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // libsodium has to be started before its functions are used, so this comes ahead of keygen and
    // sign as well as the server.
    if (!board::startsodium()) {
        std::fprintf(stderr, "evneb-board: libsodium cannot start\n");
        return 1;
    }
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(board::boardusage().c_str(), stdout);
        return 0;
    }
    if (!args.empty() && (args[0] == "-V" || args[0] == "--version")) {
        std::printf("evneb-board %s\n", services::gameversion);
        return 0;
    }
    if (!args.empty() && args[0] == "keygen") return keygen({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "sign") return signrequest({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "backup") return backupdatabase({args.begin() + 1, args.end()});

    board::settings config;
    std::string problem;
    if (!board::parsecommandline(args, config, problem)) {
        std::fprintf(stderr, "evneb-board: %s\n%s", problem.c_str(), board::boardusage().c_str());
        return 2;
    }
    const std::string url = board::databaseurl(config);
    // SQLite makes a missing database file but not its folder. The prefix has 7 characters, so
    // sqlite:/srv/board/b.db leaves /srv/board/b.db, whose folder is /srv/board.
    if (url.compare(0, 7, "sqlite:") == 0) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(url.substr(7)).parent_path(), error);
    }
    const std::string self = ownprogram(argv[0]);
    const std::string verifier = board::verifierprogram(config, self), prover = board::proverprogram(config, self);
    const std::string picture = board::pictureprogram(config, self);
    // Written back into the settings because the pages read the folder from there when they serve
    // /web/ and /docs/.
    config.web = board::webfolder(config, self);
    for (const std::string& program : {verifier, prover, picture})
        if (access(program.c_str(), X_OK) != 0)
            std::fprintf(stderr, "evneb-board: warning: no program at %s ([programs] in the settings names it)\n",
                         program.c_str());
    std::error_code noweb;
    if (!config.worker && !std::filesystem::is_directory(config.web, noweb))
        std::fprintf(stderr, "evneb-board: warning: no web folder at %s ([board] web in the settings names it)\n",
                     config.web.c_str());

    // The prover stops its search by itself; the sandbox must not end it first.
    if (config.proveseconds + 5 > std::min(config.sandbox.cpuseconds, config.sandbox.wallseconds))
        std::fprintf(stderr, "evneb-board: warning: [sandbox] prove should be 5 s under cpu and wall\n");
    board::pool db(url);
    try {
        // The connection is held for this block alone, so it is given back before the workers
        // start to take theirs.
        board::pool::lease c = db.take();
        board::createschema(*c);
        const std::string stages = std::filesystem::path(verifier).parent_path().string() + "/data/stages";
        if (board::seedcampaign(*c, stages, board::clocknow()) < 4)
            std::fprintf(stderr, "evneb-board: warning: the campaign's stages are not all in %s\n", stages.c_str());
        board::queuepictures(*c, board::clocknow());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "evneb-board: %s\n", e.what());
        return 1;
    }

    // Writing to a connection the other end has closed would otherwise kill the process; now the
    // write fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onsignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // The workers are handed config, db and child by reference, so these are declared before the
    // threads and outlive them.
    board::sandbox child(config.sandbox);
    // A process with --worker has nothing else to do, so it runs at least one; a server may run
    // none. With workers = 0 that gives 1 and 0.
    const int workers = config.worker ? std::max(1, config.workers) : config.workers;
    std::vector<std::unique_ptr<board::worker>> crew;
    std::vector<std::thread> threads;
    for (int n = 0; n < workers; ++n) {
        // Each worker has its own allocation, so the pointer its thread holds stays good when the
        // vector grows and moves its elements.
        crew.push_back(std::make_unique<board::worker>(config, db, child, verifier, prover, picture,
                                                       board::workername(n), board::clocknow));
        threads.emplace_back([w = crew.back().get()] { w->run(stopping); });
    }
    int status = 0;
    if (config.worker) {
        std::fprintf(stderr, "evneb-board: %d worker%s on %s; verifier %s, prover %s\n", workers,
                     workers == 1 ? "" : "s", board::redacted(url).c_str(), verifier.c_str(), prover.c_str());
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        board::boardcontext context(config, db, board::clocknow);
        std::fprintf(stderr,
                     "evneb-board: serving http://%s:%d/ on %s with %d worker%s; verifier %s, prover %s, web %s\n",
                     config.listen.c_str(), config.port, board::redacted(url).c_str(), workers, workers == 1 ? "" : "s",
                     verifier.c_str(), prover.c_str(), config.web.c_str());
        if (!board::serve(context, config.listen, config.port, config.threads, stopping, problem)) {
            std::fprintf(stderr, "evneb-board: %s\n", problem.c_str());
            status = 1;
        }
        // serve may also come back by itself, with an error; without this the workers would go on
        // and the joins below would never return.
        stopping = true;
    }
    // Destroying a thread that was not joined ends the program through std::terminate, and the
    // workers still use the objects above.
    for (std::thread& t : threads) t.join();
    return status;
}
