/*
 * Turns a finished child process into a typed answer or a one-line fault. Both readers check how
 * the child ended, parse its output, read the fields through text() and whole(), and hold the
 * answer against the exit status. Each fills a local result and copies it out only at the end, so
 * a false return leaves the caller's `into` as it was.
 */
#include "board/verdicts.h"

#include <nlohmann/json.hpp>

namespace board {

using json = nlohmann::json;

bool runverdict::clear() const
{
    // A won campaign must also carry a score, which the answer may leave out; a stage counts
    // without one.
    if (!verified) return false;
    if (recording == "campaign") return outcome == "won" && score.has_value();
    return recording == "stage" && (outcome == "completion" || outcome == "won");
}

std::string describe(const childresult& child)
{
    std::string what;
    switch (child.how) {
    case childresult::end::exited:
        what = "exit status " + std::to_string(child.status);
        // By the shell's custom a status of 128 + N means death by signal N: 137 reads "exit
        // status 137 (signal 9)". From 193 up the number stands alone.
        if (child.status > 128 && child.status < 128 + 65)
            what += " (signal " + std::to_string(child.status - 128) + ")";
        break;
    case childresult::end::signalled: what = "ended by signal " + std::to_string(child.status); break;
    case childresult::end::outoftime: what = "out of time"; break;
    case childresult::end::cannotstart: what = "could not start"; break;
    }
    // Trimmed after the cut, so newlines and spaces left at the cut's end go too.
    std::string err = child.err.substr(0, 300);
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    return err.empty() ? what : what + ": " + err;
}

namespace {

// The one object the child printed on its standard output.
bool oneobject(const std::string& out, json& into)
{
    // With exceptions off, bad JSON comes back as a discarded value instead of a throw. Anything
    // but white space after the object counts as bad JSON.
    into = json::parse(out, nullptr, false);
    return !into.is_discarded() && into.is_object();
}

// A missing or null field leaves `into` alone and is good only when not needed; a value of another
// type fails even when optional.
bool text(const json& j, const char* key, std::string& into, bool needed = true)
{
    auto at = j.find(key);
    if (at == j.end() || at->is_null()) return !needed;
    if (!at->is_string()) return false;
    into = at->get<std::string>();
    return true;
}

// Follows text()'s rule for absent fields. 3.0 is refused, being a floating-point value, and so is
// a negative number, though `into` has been written by then.
bool whole(const json& j, const char* key, long long& into, bool needed = true)
{
    auto at = j.find(key);
    if (at == j.end() || at->is_null()) return !needed;
    if (!at->is_number_integer() && !at->is_number_unsigned()) return false;
    into = at->get<long long>();
    return into >= 0;
}

}  // namespace

bool readrunverdict(const childresult& child, runverdict& into, std::string& fault)
{
    runverdict v;
    json j;
    if (child.how != childresult::end::exited || (child.status != 0 && child.status != 1) || !oneobject(child.out, j)) {
        fault = describe(child);
        return false;
    }
    auto verified = j.find("verified");
    // Status 0 must come with true and status 1 with false; a mismatch means neither can be
    // believed.
    if (verified == j.end() || !verified->is_boolean() || verified->get<bool>() != (child.status == 0)) {
        fault = "the verifier's answer does not say whether the run verified, or says it against its status";
        return false;
    }
    v.verified = verified->get<bool>();
    bool good = text(j, "verifier", v.verifier);
    if (!v.verified) {
        good = good && whole(j, "line", v.line) && text(j, "reason", v.reason);
        good = good && whole(j, "rules", v.rules, false) && text(j, "game", v.game, false);
    } else {
        long long score = 0;
        // Keeps an absent or null score apart from a score of 0. contains() goes first because []
        // on a missing key would add it.
        bool scored = j.contains("score") && !j["score"].is_null();
        good = good && text(j, "recording", v.recording) && text(j, "outcome", v.outcome) &&
               whole(j, "frames", v.frames) && whole(j, "deaths", v.deaths) && whole(j, "rules", v.rules) &&
               text(j, "game", v.game) && whole(j, "score", score, false);
        if (scored) v.score = score;
        good = good && (v.recording == "campaign" || v.recording == "stage");
        auto stages = j.find("stages");
        if (stages != j.end() && stages->is_array()) {
            for (const json& s : *stages) {
                verifiedstage one;
                long long number = 0;
                // is_object() must come before the lookups. An entry pushed after a failure does
                // no harm, as `v` is then dropped; an empty array passes.
                good = good && s.is_object() && whole(s, "stage", number, false) && text(s, "file", one.file, false) &&
                       text(s, "hash", one.hash);
                one.stage = static_cast<int>(number);
                v.stages.push_back(one);
            }
        } else {
            good = false;
        }
    }
    if (!good) {
        fault = "the verifier's answer lacks a field or has one of the wrong kind";
        return false;
    }
    into = v;
    return true;
}

bool readstageproof(const childresult& child, stageproof& into, std::string& fault)
{
    json j;
    // Status 0: decided; 1: undecided, or the file could not be read ("error").
    if (child.how != childresult::end::exited || (child.status != 0 && child.status != 1) || !oneobject(child.out, j)) {
        fault = describe(child);
        return false;
    }
    std::string error;
    // Looked at before the other fields, so the prover's own message is reported rather than a
    // missing field.
    if (text(j, "error", error, false) && !error.empty()) {
        fault = "the prover cannot read the stage: " + error;
        return false;
    }
    stageproof p;
    bool good = text(j, "verdict", p.verdict) && whole(j, "frames", p.frames) && text(j, "proof", p.proof) &&
                text(j, "sha256", p.sha256);
    auto seconds = j.find("seconds");
    good = good && seconds != j.end() && seconds->is_number();
    // `seconds` may be the end iterator; `good` is true only when it points at a number.
    if (good) p.seconds = seconds->get<double>();
    good = good && (p.verdict == "won" || p.verdict == "cannot" || p.verdict == "undecided");
    if (!good) {
        fault = "the prover's answer lacks a field or has one of the wrong kind";
        return false;
    }
    auto replayed = j.find("replayed");
    // A "won" needs a `replayed` that is present and true; the other verdicts do not look at it.
    if (p.verdict == "won" && (replayed == j.end() || !replayed->is_boolean() || !replayed->get<bool>())) {
        fault = "the prover's winning route does not complete the stage on the stage runner";
        return false;
    }
    if (child.status != (p.verdict == "undecided" ? 1 : 0)) {
        fault = "the prover's answer is against its status";
        return false;
    }
    into = p;
    return true;
}

}  // namespace board
