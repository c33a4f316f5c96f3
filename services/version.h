// The game's versions. The display version is what the title line, the
// credits, --version and the package show; it is written once, in
// version.cpp, which the build reads. The rules version names the rules a
// recording is played under: it changes only when a rule does (when the same
// keys in the same frames could play out otherwise), never with a release,
// so that every recording the game has made keeps verifying.
#pragma once

#include <initializer_list>

namespace services {

// "1.1"
extern const char gameversion[];

// The rules the game plays by.
constexpr int rulesversion = 1;
// The rules versions whose recordings this game plays and verifies.
constexpr std::initializer_list<int> knownrules = {1};

}  // namespace services
