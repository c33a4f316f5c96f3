// A stage file's par as the route finder proves it and the game shows it:
// the answer kept beside the stage file (services/parfiles.h), keyed by the
// content hash of the bytes proven, so a changed stage is never shown an old
// par. The editor keeps its proofs through here too.
#pragma once

#include "services/parfiles.h"
#include "stages/routefinder.h"

#include <optional>
#include <string>

namespace evneb {

// The par kept beside the stage file at `stagepath` when it is for the file
// as it is now; none when there is none, when the file has changed since, or
// when either cannot be read. A par file that cannot be read is named in one
// warning (platform::warn) and left alone.
std::optional<services::stagepar> knownpar(const std::string& stagepath);
// The line a stage's intro shows its known par on ("PAR: 47 FRAMES"), "" when none is known.
std::string introparline(const std::string& stagepath);

// The par a decided answer gives the stage file whose bytes are `bytes`,
// with its route when the route is not too long to keep.
services::stagepar parof(const std::string& bytes, const routeanswer& answer);
// Keeps `par` beside the stage file at `stagepath`; false, with why in
// `problem`, when it is not kept (services::keepparfile).
bool keeppar(const std::string& stagepath, const services::stagepar& par, std::string& problem);

// Proves the stage file at `stagepath` and, when the answer is decided (won
// or cannot be won), keeps it beside the file as its par; `problem` says why
// a decided answer could not be kept ("" when it was). The file is read once:
// the par is keyed by the bytes proven. Throws services::badstagefile.
routeanswer findpar(const std::string& stagepath, const routelimits& limits, std::string& problem,
                    routecontrol* control = nullptr);

}  // namespace evneb
