#include "stages/routepars.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/stagefiles.h"

#include <cstdint>
#include <filesystem>

namespace evneb {

namespace {

// The par file's par, read; none when there is none or it cannot be read (one warning).
std::optional<services::stagepar> parfileof(const std::string& stagepath)
{
    std::string problem;
    services::stagepar par;
    if (!services::loadparfile(services::parpath(stagepath), par, problem)) {
        if (!problem.empty()) platform::warn("the par of " + stagepath + " is not shown: " + problem);
        return std::nullopt;
    }
    return par;
}

// `par`, read from the par file beside `stagepath`, when it is for the stage
// file's `bytes`.
std::optional<services::stagepar> parfor(const services::stagepar& par, const std::string& stagepath,
                                         const std::string& bytes)
{
    // A par is for what decides the stage's play (its play hash); a par file
    // of an earlier build, for the bytes it was proven on. A stage changed in
    // play since has none yet.
    if (services::hashof(par.hash, bytes)) return par;
    try {
        if (par.hash == services::playhash(services::readstagefile(bytes, stagepath))) return par;
    } catch (const services::badstagefile&) {
        // Not a stage the game plays: no par.
    }
    return std::nullopt;
}

}  // namespace

std::optional<services::stagepar> knownpar(const std::string& stagepath)
{
    const std::optional<services::stagepar> par = parfileof(stagepath);
    if (!par) return std::nullopt;
    std::string bytes, problem;
    if (!services::readbytes(stagepath, services::largeststagefile, bytes, problem)) return std::nullopt;
    return parfor(*par, stagepath, bytes);
}

std::optional<services::stagepar> knownpar(const std::string& stagepath, const std::string& bytes)
{
    const std::optional<services::stagepar> par = parfileof(stagepath);
    if (!par) return std::nullopt;
    return parfor(*par, stagepath, bytes);
}

namespace {

std::string parline(const std::optional<services::stagepar>& par)
{
    if (!par) return "";
    return par->winnable ? "PAR: " + std::to_string(par->frames) + " FRAMES" : "PAR: CANNOT BE WON";
}

}  // namespace

std::string introparline(const std::string& stagepath) { return parline(knownpar(stagepath)); }

std::string introparline(const std::string& stagepath, const std::string& bytes)
{
    return parline(knownpar(stagepath, bytes));
}

services::stagepar parof(const services::stagefile& stage, const routeanswer& answer)
{
    services::stagepar par;
    par.hash = services::playhash(stage);
    par.winnable = answer.verdict == routeverdict::won;
    par.frames = par.winnable ? answer.frames : 0;
    if (par.winnable && par.frames <= services::longestroute) par.route = answer.script;  // practice's ghost
    return par;
}

bool keeppar(const std::string& stagepath, const services::stagepar& par, std::string& problem)
{
    return services::keepparfile(services::parpath(stagepath), par,
                                 std::filesystem::path(stagepath).filename().string(), problem);
}

routeanswer findpar(const std::string& stagepath, const routelimits& limits, std::string& problem,
                    routecontrol* control)
{
    // The reader's own checks and messages first; then the bytes, read once,
    // so that the par is keyed by the very stage proven.
    services::loadstagefile(stagepath);
    std::string bytes, why;
    if (!services::readbytes(stagepath, services::largeststagefile, bytes, why))
        throw services::badstagefile{stagepath, 0, "", "it cannot be read (" + why + ")"};
    return findpar(stagepath, bytes, limits, problem, control);
}

routeanswer findpar(const std::string& stagepath, const std::string& bytes, const routelimits& limits,
                    std::string& problem, routecontrol* control)
{
    problem.clear();
    const services::stagefile file = services::readstagefile(bytes, stagepath);
    routeanswer answer = findroute(file, limits, control);
    if (answer.verdict != routeverdict::undecided) keeppar(stagepath, parof(file, answer), problem);
    return answer;
}

}  // namespace evneb
