// What the sandboxed children answer, read strictly: the verifier's one JSON
// object (`evneb --verify FILE --json`) and the prover's line for a stage
// (`routefinder FILE --json`). An answer that is not what they give is the
// child's fault, never the player's.
#pragma once

#include "board/sandbox.h"

#include <optional>
#include <string>
#include <vector>

namespace board {

struct verifiedstage {
    int stage = 0;
    std::string file, hash;
};

struct runverdict {
    bool verified = false;
    std::string recording;  // "campaign" or "stage"
    std::string outcome;    // won, lost, quit; completion, death, quit
    std::optional<long long> score;
    long long frames = 0, deaths = 0;
    std::vector<verifiedstage> stages;
    long long rules = 0;
    std::string game, verifier;
    // A refusal's.
    long long line = 0;
    std::string reason;
    // Whether it is a win that ranks: a campaign won, a stage completed (or won, as a --stage game).
    bool clear() const;
};

// The verifier's verdict from its child's end: true with `into` filled when
// it gave one (status 0, verified; status 1, refused), else false with
// `fault` saying what went wrong.
bool readrunverdict(const childresult& child, runverdict& into, std::string& fault);

struct stageproof {
    std::string verdict;  // won, cannot, undecided
    long long frames = 0;
    std::string proof, sha256;
    double seconds = 0;
};

// The prover's answer for the one stage it was given.
bool readstageproof(const childresult& child, stageproof& into, std::string& fault);

// A child's end in a few words, for a job's last error ("exit status 2: …").
std::string describe(const childresult& child);

}  // namespace board
