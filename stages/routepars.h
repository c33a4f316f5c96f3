// A stage file's par as the route finder proves it and the game shows it:
// the answer kept beside the stage file (services/parfiles.h), keyed by the
// play hash of the stage proven (services::playhash), so a stage whose play
// has changed is never shown an old par, and one with a new title or
// pictures keeps its own. The editor keeps its proofs through here too.
#pragma once

#include "services/parfiles.h"
#include "services/stagefiles.h"
#include "stages/routefinder.h"

#include <optional>
#include <string>

namespace evneb {

// The par kept beside the stage file at `stagepath` when it is for the stage
// as it plays now (its play hash; or, written by an earlier build, for its
// very bytes); none when there is none, when its play has changed since, or
// when either cannot be read. A par file that cannot be read is named in one
// warning (platform::warn) and left alone.
std::optional<services::stagepar> knownpar(const std::string& stagepath);
// The same for the stage file's `bytes`, read already: the stage file is not read again.
std::optional<services::stagepar> knownpar(const std::string& stagepath, const std::string& bytes);
// The line a stage's intro shows its known par on ("PAR: 47 FRAMES"), "" when none is known.
std::string introparline(const std::string& stagepath);
std::string introparline(const std::string& stagepath, const std::string& bytes);

// The par a decided answer gives the stage, keyed by its play hash, with its
// route when the route is not too long to keep.
services::stagepar parof(const services::stagefile& stage, const routeanswer& answer);
// Keeps `par` beside the stage file at `stagepath`; false, with why in
// `problem`, when it is not kept (services::keepparfile).
bool keeppar(const std::string& stagepath, const services::stagepar& par, std::string& problem);

// Proves the stage file at `stagepath` and, when the answer is decided (won
// or cannot be won), keeps it beside the file as its par; `problem` says why
// a decided answer could not be kept ("" when it was). The file is read once:
// the par is keyed by the play hash of the stage proven. Throws
// services::badstagefile.
routeanswer findpar(const std::string& stagepath, const routelimits& limits, std::string& problem,
                    routecontrol* control = nullptr);
// The same for the stage file's `bytes`, read already (and read by the reader
// without fault): the stage file is not read again.
routeanswer findpar(const std::string& stagepath, const std::string& bytes, const routelimits& limits,
                    std::string& problem, routecontrol* control = nullptr);

}  // namespace evneb
