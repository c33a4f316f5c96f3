#include "services/verification.h"

#include "services/version.h"

#include <nlohmann/json.hpp>

namespace services {

namespace {

// A campaign's result as its outcome: "score N" is a win.
std::string outcomeof(const std::string& result)
{
    if (result.rfind("score ", 0) == 0) return "won";
    if (result.rfind("lost ", 0) == 0) return "lost";
    return "quit";
}

}  // namespace

std::string verifiedlines(const playedrecording& played)
{
    std::string out;
    std::size_t result = 0;
    for (std::size_t i = 0; i <= played.attempts.size(); ++i) {
        for (; result < played.results.size() && played.results[result].second == i; ++result)
            out += played.results[result].first + "\n";
        if (i == played.attempts.size()) break;
        const attemptplayed& a = played.attempts[i];
        out += "stage " + std::to_string(a.stage) + ": " + a.end + " after " + std::to_string(a.frames) + " frames\n";
    }
    return out;
}

std::string verdictjson(const playedrecording& played, const std::vector<stageplayed>& stages,
                        const badrecording* refused)
{
    using json = nlohmann::ordered_json;
    json out;
    out["verified"] = refused == nullptr;
    if (refused) {
        out["line"] = refused->line;
        out["reason"] = refused->what;
    }
    out["recording"] = played.onestage ? "stage" : "campaign";
    // The recording's last word: a campaign's result when one came after the
    // last attempt, else that attempt's end.
    const bool campaignlast = !played.results.empty() && played.results.back().second == played.attempts.size();
    out["outcome"] = nullptr;
    out["score"] = nullptr;
    if (campaignlast) {
        const std::string& result = played.results.back().first;
        out["outcome"] = outcomeof(result);
        if (outcomeof(result) == "won") out["score"] = std::stoi(result.substr(6));
    } else if (!played.attempts.empty()) {
        out["outcome"] = played.attempts.back().end;
    }
    long long frames = 0;
    int deaths = 0;
    json attempts = json::array();
    for (const attemptplayed& a : played.attempts) {
        frames += a.frames;
        deaths += a.end == "death";
        attempts.push_back({{"stage", a.stage}, {"end", a.end}, {"frames", a.frames}});
    }
    out["frames"] = frames;
    out["deaths"] = deaths;
    out["attempts"] = attempts;
    json files = json::array();
    for (const stageplayed& s : stages) files.push_back({{"stage", s.stage}, {"file", s.file}, {"hash", s.hash}});
    out["stages"] = files;
    // Null when the first line could not be read.
    out["rules"] = played.rules ? json(played.rules) : json(nullptr);
    out["game"] = played.game.empty() ? json(nullptr) : json(played.game);
    out["speed"] = played.start.speed;
    out["quickretry"] = played.start.quickretry;
    out["verifier"] = std::string(gameversion);
    // A reason may quote a line of a stranger's file: the library escapes it,
    // and bytes that are not UTF-8 are replaced rather than thrown over.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace services
