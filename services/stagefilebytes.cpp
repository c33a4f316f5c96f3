// The stage files as files: their bytes read from a folder, and the hashes
// they go by. The rest of services/stagefiles.h reads and writes their text
// and reads no file.
#include "services/datafiles.h"
#include "services/stagefiles.h"

namespace services {

namespace {

// The reader's own words for why a file cannot be read at all.
std::string unreadable(const std::string& problem)
{
    if (problem == "missing") return "there is no such file";
    if (problem == "too large") return "it is too large to be a stage file";
    if (problem == "not a file") return "it is not a file (a FIFO, a device or a folder)";
    if (problem == "unreadable") return "it cannot be read";
    return problem;
}

}  // namespace

std::string stagefilebytes(const std::string& path, std::string& problem)
{
    std::string bytes;
    problem.clear();
    if (readbytes(path, largeststagefile, bytes, problem)) return bytes;
    problem = unreadable(problem);
    return "";
}

std::string namedstagebytes(const std::string& folder, const std::string& name, std::string& problem)
{
    std::string bytes;
    problem.clear();
    if (readnamed(folder, name, largeststagefile, bytes, problem)) return bytes;
    problem = unreadable(problem);
    return "";
}

stagefile loadstagefile(const std::string& path)
{
    std::string bytes;
    return loadstagefile(path, bytes);
}

stagefile loadstagefile(const std::string& path, std::string& bytes)
{
    std::string problem;
    bytes = stagefilebytes(path, problem);
    if (!problem.empty()) throw badstagefile{path, 0, "", problem};
    return readstagefile(bytes, path);
}

stagehashes hashstagefile(const std::string& path)
{
    std::string bytes, problem;
    if (!readbytes(path, largeststagefile, bytes, problem)) return {};
    stagehashes hashes{contenthash(bytes), formerhash(bytes), ""};
    try {
        hashes.play = playhash(readstagefile(bytes, path));
    } catch (const badstagefile&) {
        // Not a stage the game plays: it has no par and no bests.
    }
    return hashes;
}

std::string playhash(const stagefile& s) { return contenthash(playtext(s)); }

}  // namespace services
