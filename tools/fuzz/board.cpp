// Fuzz target: the board's readers of outside input, in-process. The first
// byte chooses what the rest is:
//   0-3  a request (board/front.h's handle: the API or a page) on a board
//        with an SQLite database in memory: "METHOD TARGET\n", header lines "Name: value\n", an empty
//        line, then the body; with the first byte odd the request is signed
//        with the target's own key, so that uploads reach the checks behind
//        the signature (names, JSON, stage files, recordings) and the tables
//   4    the verifier's answer (readrunverdict), as the child's standard output
//   5    the prover's answer (readstageproof)
//   6    a settings file (readsettings)
//   7    a recording's stage line (recordedstage) and free text (textproblem)
// Every answer must be one of the API's statuses with a JSON body that names
// its error, or a page of HTML whose only scripts are the board's own; and a
// verdict read must be one the board can keep.
#include "board/front.h"
#include "board/schema.h"
#include "board/settings.h"
#include "board/signing.h"
#include "board/uploads.h"
#include "board/verdicts.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

board::settings config;
std::unique_ptr<board::pool> db;
std::unique_ptr<board::boardcontext> context;
board::keypair keys;
long long boardtime = 1700000000000;

void check(bool good, const char* what)
{
    if (good) return;
    std::fprintf(stderr, "board fuzz check says: %s\n", what);
    std::abort();
}

void request(const std::string& text, bool sign)
{
    board::request r;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::size_t space = line.find(' ');
    r.method = line.substr(0, space);
    r.target = space == std::string::npos ? "" : line.substr(space + 1);
    while (std::getline(in, line) && !line.empty()) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::size_t from = line.find_first_not_of(' ', colon + 1);
        r.headers.emplace_back(line.substr(0, colon), from == std::string::npos ? "" : line.substr(from));
    }
    std::size_t body = text.find("\n\n");
    r.body = body == std::string::npos ? "" : text.substr(body + 2);
    r.address = "192.0.2.1";
    if (sign) {
        r.headers.emplace_back("Evneb-Key", keys.publichex);
        r.headers.emplace_back("Evneb-Signature",
                               board::sign(keys.secrethex, board::signedmessage(r.method, r.target, r.body)));
    }
    boardtime += 1000;
    board::response a = board::handle(r, *context);
    static const std::set<int> statuses = {200, 201, 202, 400, 401, 403, 404, 405, 409, 410, 413, 422, 429, 503};
    check(statuses.count(a.status) == 1, "an answer of a status the API does not give");
    if (a.type == "text/html; charset=utf-8") {
        // Whatever a stranger sent, the only scripts of a page are the browser core's.
        std::size_t scripts = 0, own = 0;
        for (std::size_t at = 0; (at = a.body.find("<script", at)) != std::string::npos; ++at) ++scripts;
        for (std::size_t at = 0; (at = a.body.find("<script type=\"module\" src=\"/web/", at)) != std::string::npos;
             ++at)
            ++own;
        check(scripts == own && own <= 1, "a page with a script that is not the board's");
        check(a.body.compare(0, 15, "<!DOCTYPE html>") == 0, "a page that is not a whole page");
        return;
    }
    if (a.type != "application/json") {
        check(a.status == 200, "a file answered with an error");
        return;
    }
    nlohmann::json j = nlohmann::json::parse(a.body, nullptr, false);
    check(!j.is_discarded() && j.is_object(), "an answer that is not a JSON object");
    check((a.status >= 400) == j.contains("error"), "an error without its code, or a code on a success");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    board::startsodium();
    keys = board::makekeypair();
    config.moderators = {keys.publichex};
    config.uploadsperkey = config.uploadsperaddress = config.requestsperaddress = 1 << 30;
    db = std::make_unique<board::pool>("sqlite::memory:");
    {
        board::pool::lease c = db->take();
        board::createschema(*c);
        // The campaign's stages, from the repository this file is in.
        const std::string here = __FILE__;
        board::seedcampaign(*c, here.substr(0, here.rfind("/tools/fuzz/")) + "/data/stages", boardtime);
    }
    context = std::make_unique<board::boardcontext>(config, *db, [] { return boardtime; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int kind = data[0] % 8;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (kind < 4) {
        request(text, kind % 2 == 1);
    } else if (kind == 4 || kind == 5) {
        board::childresult child;
        child.how = board::childresult::end::exited;
        child.status = text.empty() ? 0 : text[0] % 3;
        child.out = text.empty() ? "" : text.substr(1);
        std::string fault;
        if (kind == 4) {
            board::runverdict v;
            if (board::readrunverdict(child, v, fault)) {
                check(v.verified == (child.status == 0), "a verdict against the child's status");
                check(v.frames >= 0 && v.deaths >= 0 && v.line >= 0, "a verdict of negative counts");
            } else {
                check(!fault.empty(), "a fault without its reason");
            }
        } else {
            board::stageproof p;
            if (board::readstageproof(child, p, fault))
                check(p.verdict == "won" || p.verdict == "cannot" || p.verdict == "undecided", "an unknown verdict");
            else
                check(!fault.empty(), "a fault without its reason");
        }
    } else if (kind == 6) {
        board::settings s;
        std::string problem;
        if (!board::readsettings(text, s, problem))
            check(problem.compare(0, 5, "line ") == 0, "a settings fault without its line");
    } else {
        std::string problem;
        const std::string stage = board::recordedstage(text, problem);
        check(stage.empty() || (stage.size() == 64 && problem.empty()), "a stage named by something but a SHA-256");
        board::textproblem(text, 500);
        board::nameproblem(text);
    }
    return 0;
}
