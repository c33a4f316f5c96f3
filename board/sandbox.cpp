/*
 * Runs one job's program inside a bubblewrap sandbox with resource limits, and gathers its output,
 * its end and its time on the clock. command() turns the job and the limits into one long command
 * in which each tool starts the next: setpriv (only for root), prlimit, bwrap, then the program.
 * run() starts that command with a pipe for each output, then goes round a loop that empties the
 * pipes, watches the clock and asks whether the child has ended. Failures to start come back in
 * the result, with `how` left at its default and the reason in `err`.
 */
#include "board/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace board {

namespace {

// The folders of the system the child needs to start a program: /usr, and
// the top-level links into it that a merged /usr keeps (or the folders
// themselves where they are folders).
void systemfolders(std::vector<std::string>& args)
{
    args.insert(args.end(), {"--ro-bind", "/usr", "/usr"});
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::error_code error;
        // symlink_status looks at the link itself, not at what it points to. A /bin that links to
        // usr/bin becomes "--symlink usr/bin /bin", which inside the sandbox leads into the /usr
        // bound above. Folders the system lacks are skipped, since bwrap fails on a --ro-bind
        // whose source is missing.
        std::filesystem::file_status status = std::filesystem::symlink_status(top, error);
        if (error || !std::filesystem::exists(status)) continue;
        if (std::filesystem::is_symlink(status)) {
            std::string target = std::filesystem::read_symlink(top, error).string();
            if (!error) args.insert(args.end(), {"--symlink", target, top});
        } else {
            args.insert(args.end(), {"--ro-bind", top, top});
        }
    }
    args.insert(args.end(), {"--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache"});
}

// Widened before the shift: 2048 megabytes are 2147483648 bytes, one more than a 32-bit int holds.
std::string megabytes(int mb) { return std::to_string(static_cast<long long>(mb) << 20); }

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads what is there without waiting; false once the pipe is closed.
bool drain(int fd, std::string& into, std::size_t most)
{
    char buffer[16384];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // Past `most` the bytes are still read, then dropped, so a talkative child does not
            // block on a full pipe. With 1048570 bytes kept of 1048576 and 100 more read, 6 are
            // added and 94 dropped.
            std::size_t room = into.size() < most ? most - into.size() : 0;
            into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0) return false;
        // Needs a non-blocking descriptor: EAGAIN then means empty for now, and the pipe stays
        // open for the next pass.
        return errno == EAGAIN || errno == EINTR;
    }
}

}  // namespace

std::vector<std::string> sandbox::command(const childjob& job) const
{
    std::vector<std::string> args;
    if (geteuid() == 0 && !limits.user.empty() && limits.user != "root" && limits.user != "0") {
        // A process limit does not bind root: the child runs as the sandbox's
        // user, named or a number (a user id that no one else has need not be
        // in the password file).
        std::string uid = limits.user, gid = limits.user;
        // A known name gives its own user and group ids; anything else goes to setpriv as written,
        // so "65534" serves as both ids.
        if (passwd* p = getpwnam(limits.user.c_str())) {
            uid = std::to_string(p->pw_uid);
            gid = std::to_string(p->pw_gid);
        }
        args.insert(args.end(),
                    {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups", "--inh-caps=-all", "--"});
    }
    // The limits are set before bwrap starts and are inherited by all that follows. The kernel
    // counts processor time and file size for each process, but --nproc for the whole user.
    args.insert(args.end(),
                {"prlimit", "--cpu=" + std::to_string(limits.cpuseconds), "--fsize=" + megabytes(limits.filemegabytes),
                 "--nproc=" + std::to_string(limits.processes), "--nofile=64", "--core=0"});
    if (limits.memorymegabytes > 0) args.push_back("--as=" + megabytes(limits.memorymegabytes));
    args.insert(args.end(),
                {"--", "bwrap", "--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL"});
    systemfolders(args);
    // bwrap carries out its mounts in the order given, so /tmp must be mounted before /tmp/home is
    // made in it, and the folders bound below stay visible even if they lie under /tmp.
    args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--dir", "/tmp/home", "--setenv",
                             "HOME", "/tmp/home", "--setenv", "TMPDIR", "/tmp"});
    // The program's own folder (its data beside it), and any the settings add.
    std::string own = std::filesystem::path(job.program).parent_path().string();
    // Bound at the same path as outside, so that job.program names the same file in the sandbox.
    // It must be a whole path: a bare name has no parent folder to bind.
    args.insert(args.end(), {"--ro-bind", own, own});
    for (const std::string& folder : limits.readonly) args.insert(args.end(), {"--ro-bind", folder, folder});
    // The "--" ends bwrap's own options; a job's argument that starts with a dash goes to the
    // program.
    args.insert(args.end(), {"--ro-bind", job.folder, "/job", "--chdir", "/job", "--", job.program});
    args.insert(args.end(), job.args.begin(), job.args.end());
    return args;
}

childresult sandbox::run(const childjob& job)
{
    childresult result;
    const std::vector<std::string> words = command(job);
    std::vector<char*> argv;
    // argv points into the strings of `words`, as envp does into `environment`: neither vector may
    // change or go before the spawn.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // A clean environment; the sanitizers' options pass, for a sanitized build of the tests.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps these ends out of children that other threads start; a stray copy of a
    // write end would hold back the end of file.
    if (pipe2(out, O_CLOEXEC) != 0) {
        result.err = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        result.err = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The actions run in the order they were added: the pipes must become 1 and 2 before
    // everything from 3 up is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Nothing of the board's (its sockets, its database) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals would otherwise pass through exec to the child. These attributes
    // count only with their flags, set below.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered by the child's own pid, which is what makes kill(-pid)
    // below reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The board's copies of the write ends must go, or read would never report the end of file.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        // posix_spawnp returns its error rather than setting errno. It speaks only for the first
        // word of the command; a later tool that cannot start shows up as an exit status and in
        // `err`.
        result.err = "cannot start " + words[0] + ": " + std::strerror(spawned);
        return result;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    bool outopen = true, erropen = true, ended = false;
    int status = 0;
    // Ends when the child is reaped, not when its pipes close: it may close its outputs and run
    // on.
    while (!ended) {
        double left = limits.wallseconds - since(start);
        if (left <= 0) {
            // Its time on the clock is up: the whole group goes (bwrap takes its sandbox with it).
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            result.how = childresult::end::outoftime;
        }
        // poll skips a negative descriptor; a closed pipe left in would wake it at once on every
        // pass.
        pollfd fds[2] = {{outopen ? out[0] : -1, POLLIN, 0}, {erropen ? err[0] : -1, POLLIN, 0}};
        // With 30 s left this waits 51 ms, with 10.4 ms left 11: the added one makes up for
        // rounding down. After the deadline, short waits of 10 ms repeat the kill until the child
        // is reaped.
        int wait = left <= 0 ? 10 : static_cast<int>(std::min(left * 1000, 50.0)) + 1;
        poll(fds, 2, wait);
        if (outopen) outopen = drain(out[0], result.out, mostoutput);
        if (erropen) erropen = drain(err[0], result.err, mosterrors);
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) ended = true;
        if (done < 0 && errno != EINTR) ended = true;
    }
    // What it wrote after it ended.
    if (outopen) drain(out[0], result.out, mostoutput);
    if (erropen) drain(err[0], result.err, mosterrors);
    close(out[0]);
    close(err[0]);
    result.seconds = since(start);
    // A child killed at the deadline also reports a signal, so outoftime must not be overwritten
    // here.
    if (result.how != childresult::end::outoftime) {
        if (WIFEXITED(status)) {
            result.how = childresult::end::exited;
            result.status = WEXITSTATUS(status);
        } else {
            result.how = childresult::end::signalled;
            result.status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    }
    return result;
}

}  // namespace board
