/*
 * Gives the board's tests their plumbing: whole-file reads and writes, a scratch folder, signed
 * request headers, and child programs run by fork and exec. Where a file, folder or program fails,
 * the helper records a non-fatal gtest failure and carries on. A process holds its child's id and
 * an ended flag; running() and end() both reap the child, and the flag keeps it from being
 * signalled or waited for again.
 */
#include "tests/board/boardsupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace boardtest {

std::string source(const std::string& relative) { return std::string(EVNEB_SOURCE) + "/" + relative; }

std::string readtext(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writetext(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    EXPECT_TRUE(out.flush()) << "cannot write " << path;
}

tempfolder::tempfolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/evneb-boardtest-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // ending null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) where = name.data();
    EXPECT_FALSE(where.empty()) << "cannot make a temporary folder";
}

tempfolder::~tempfolder()
{
    std::error_code error;
    if (!where.empty()) std::filesystem::remove_all(where, error);
}

std::vector<std::pair<std::string, std::string>> signedheaders(const board::keypair& keys, const std::string& method,
                                                               const std::string& target, const std::string& body)
{
    return {{"Evneb-Key", keys.publichex},
            {"Evneb-Signature", board::sign(keys.secrethex, board::signedmessage(method, target, body))}};
}

std::string jsonstring(const std::string& text) { return nlohmann::json(text).dump(); }

std::string replaced(const std::string& text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "'" << from << "' is not in the text";
    // EXPECT_NE does not return, and npos plus from.size() would wrap round to a small offset and
    // splice the wrong text.
    if (at == std::string::npos) return text;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

process::process(const std::vector<std::string>& argv, const std::string& log)
{
    std::vector<char*> words;
    for (const std::string& w : argv) words.push_back(const_cast<char*>(w.c_str()));
    words.push_back(nullptr);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid = fork();
    if (pid == 0) {
        // It ends with the test, whichever way the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execv(words[0], words.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the test.
        _exit(127);
    }
    close(out);
    EXPECT_GT(pid, 0) << "cannot start " << argv[0];
    // A failed fork leaves pid at -1, and kill(-1) would signal every process the user may reach,
    // so end() must not get that far.
    if (pid <= 0) ended = true;
}

process::~process()
{
    if (!ended) end(SIGKILL);
}

bool process::running()
{
    if (ended) return false;
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid) {
        ended = true;
        status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
    return !ended;
}

int process::end(int signal)
{
    if (!running()) return status;
    kill(pid, signal);
    int s = 0;
    waitpid(pid, &s, 0);
    ended = true;
    status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return status;
}

}  // namespace boardtest
