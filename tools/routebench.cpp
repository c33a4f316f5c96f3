// routebench [STAGE | FILE | FOLDER]... [--seconds S] [--megabytes M]
// Times the route finder (stages/routefinder.h) on a set of stages: each
// campaign stage named by its number, each stage file, and every *.stage in
// each folder (by name). With nothing named: the four campaign stages and
// the game's example stages. Each stage is proven in a process of its own,
// so that the processor time (user and system) and the peak resident memory
// printed for it are its own, as the system counts them. A win's route is
// played once more through the stage runner on a fresh stage: "checked" when
// it completes the stage in exactly the frames the answer says.
//
//   build/release/routebench 1 2 3 4 data/stages/extra tests/routebench
//
// --seconds and --megabytes are the finder's limits (30 s and its default
// memory when not given). Status 0 when every stage is decided and every
// win checked, 1 otherwise, 2 for a bad command line.
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/stagefiles.h"
#include "stages/routefinder.h"
#include "stages/stages.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace evneb {

namespace {

struct target {
    std::string name;  // as the table shows it
    std::string path;
};

// What the child reports through its pipe: one line of fields apart by tabs.
struct measured {
    std::string verdict = "failed", proof;
    int frames = 0;
    bool checked = false;
    long long states = 0;
    double cpu = 0, peakmb = 0;
};

void addtargets(const std::string& word, std::vector<target>& out)
{
    namespace fs = std::filesystem;
    if (word.size() == 1 && word[0] >= '1' && word[0] <= '4') {
        out.push_back({"stage " + word, campaignstagefile(word[0] - '0')});
    } else if (fs::is_directory(word)) {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(word))
            if (entry.path().extension() == ".stage") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        for (const std::string& f : files) out.push_back({fs::path(f).filename().string(), f});
    } else {
        out.push_back({fs::path(word).filename().string(), word});
    }
}

// In the child: proves the stage and writes what it found to `fd`.
int provechild(const target& t, const routelimits& limits, int fd)
{
    std::string problem, line;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        line = "failed\t0\t0\t0\t" + problem;
    } else {
        try {
            const services::stagefile file = services::loadstagefile(t.path);
            const routeanswer a = findroute(file, limits);
            bool checked = false;
            if (a.verdict == routeverdict::won) {
                const routetrace trace = traceroute(file, a.script);
                checked = trace.end == ending::completion && static_cast<int>(trace.places.size()) - 1 == a.frames;
            }
            const char* verdict = a.verdict == routeverdict::won      ? "won"
                                  : a.verdict == routeverdict::cannot ? "cannot"
                                                                      : "undecided";
            line = std::string(verdict) + "\t" + std::to_string(a.frames) + "\t" + (checked ? "1" : "0") + "\t" +
                   std::to_string(a.states) + "\t" + a.proof;
        } catch (const services::badstagefile& bad) {
            line = "failed\t0\t0\t0\t" + bad.what;
        }
        platform::stop();
    }
    line += "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return written ? 0 : 1;
}

measured prove(const target& t, const routelimits& limits)
{
    measured m;
    int ends[2];
    if (pipe(ends) != 0) return m;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return m;
    if (child == 0) {
        close(ends[0]);
        _exit(provechild(t, limits, ends[1]));
    }
    close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakmb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (fields.size() < 4) {
        std::size_t tab = text.find('\t', from);
        if (tab == std::string::npos) break;
        fields.push_back(text.substr(from, tab - from));
        from = tab + 1;
    }
    if (fields.size() < 4 || !WIFEXITED(status)) {
        m.proof =
            WIFSIGNALED(status) ? std::string("ended by signal ") + std::to_string(WTERMSIG(status)) : "no answer";
        return m;
    }
    m.verdict = fields[0];
    m.frames = std::atoi(fields[1].c_str());
    m.checked = fields[2] == "1";
    m.states = std::atoll(fields[3].c_str());
    m.proof = text.substr(from);
    while (!m.proof.empty() && m.proof.back() == '\n') m.proof.pop_back();
    return m;
}

std::string answerof(const measured& m)
{
    if (m.verdict == "won") return "won in " + std::to_string(m.frames) + (m.checked ? ", checked" : ", NOT CHECKED");
    if (m.verdict == "undecided" && m.frames) return "undecided (a win in " + std::to_string(m.frames) + ")";
    return m.verdict;
}

}  // namespace

}  // namespace evneb

int main(int argc, char** argv)
{
    using namespace evneb;
    std::vector<target> targets;
    routelimits limits;
    bool usable = true;
    for (int a = 1; a < argc && usable; ++a) {
        const bool valued = a + 1 < argc;
        char* end = nullptr;
        if (std::strcmp(argv[a], "--seconds") == 0 && valued) {
            limits.seconds = std::strtod(argv[++a], &end);
            usable = *end == '\0' && limits.seconds > 0;
        } else if (std::strcmp(argv[a], "--megabytes") == 0 && valued) {
            limits.megabytes = std::strtoul(argv[++a], &end, 10);
            usable = *end == '\0' && limits.megabytes > 0;
        } else {
            usable = argv[a][0] != '-';
            addtargets(argv[a], targets);
        }
    }
    if (!usable) {
        std::fprintf(stderr, "usage: routebench [STAGE | FILE | FOLDER]... [--seconds S] [--megabytes M]\n");
        return 2;
    }
    if (targets.empty()) {
        for (const char* number : {"1", "2", "3", "4"}) addtargets(number, targets);
        addtargets(services::datafolder() + "/stages/extra", targets);
    }

    std::printf("%-22s %-26s %8s %8s %11s\n", "stage", "answer", "cpu s", "peak MB", "states");
    bool allgood = true;
    double total = 0;
    for (const target& t : targets) {
        const measured m = prove(t, limits);
        total += m.cpu;
        allgood = allgood && (m.verdict == "cannot" || (m.verdict == "won" && m.checked));
        std::printf("%-22s %-26s %8.2f %8.0f %11lld\n", t.name.c_str(), answerof(m).c_str(), m.cpu, m.peakmb, m.states);
        std::printf("    %s\n", m.proof.c_str());
        std::fflush(stdout);
    }
    std::printf("total %.2f s of processor time\n", total);
    return allgood ? 0 : 1;
}
END_OF_MAIN()
