// Fuzz target: a board's answers. The input is the body of an answer, read
// as a stage list, as a stage's board and as the answer to an upload (with
// the statuses the board gives and some it does not). The reader's promises
// are checked: what it gives holds only plain ASCII texts within their
// lengths, hashes of 64 lower-case hexadecimal digits, players' keys of 64
// and fingerprints of 8, recordings' paths the game asks for, at most 100
// items, and a line for the player; a refusal always says why.
#include "services/boardanswers.h"
#include "services/datafiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "boardanswers: %s\n", what.c_str());
    std::abort();
}

void plain(const std::string& text, std::size_t longest, const char* what)
{
    if (text.size() > longest) fail(std::string(what) + " longer than it may be");
    for (char c : text)
        if (c < 0x20 || c > 0x7e) fail(std::string(what) + " holds a character the game does not draw");
}

bool hex(const std::string& word, std::size_t length)
{
    if (word.size() != length) return false;
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void player(const services::boardplayer& p)
{
    if (!hex(p.key, 64) || !hex(p.fingerprint, 8)) fail("a player named by a key that is not one");
    plain(p.name, 12, "a player's name");
}

void run(const services::boardrun& r)
{
    if (r.run < 1 || r.frames < 0 || r.deaths < 0) fail("a run out of range");
    if (!services::recordingpath(r.recording)) fail("a recording's path the game does not ask for");
    player(r.player);
}

}  // namespace

// Nothing to set up: the reader touches no file and no library's state.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string problem;
    std::vector<services::boardstage> stages;
    if (services::readstagelist(body, stages, problem)) {
        if (stages.size() > static_cast<std::size_t>(services::mostboarditems)) fail("too many stages");
        for (const services::boardstage& s : stages) {
            if (!services::contenthashword(s.sha256)) fail("a stage named by a hash that is not one");
            plain(s.title, services::longestboardtitle, "a title");
            if (s.campaign < 0 || s.campaign > 4 || s.par < 0 || s.clears < 0 || s.plays < 0)
                fail("a stage's numbers out of range");
            if (s.hasauthor) player(s.author);
            if (s.hasbest) run(s.best);
        }
    } else if (problem.empty()) {
        fail("a list refused without a reason");
    }
    problem.clear();
    std::vector<services::boardrun> runs;
    if (services::readstageboard(body, runs, problem)) {
        if (runs.size() > static_cast<std::size_t>(services::mostboarditems)) fail("too many runs");
        for (const services::boardrun& r : runs) {
            run(r);
            if (r.rank < 1) fail("a ranked run without its rank");
        }
    } else if (problem.empty()) {
        fail("a board refused without a reason");
    }
    for (int status : {200, 202, 400, 409, 413, 429, 500, 503, 302, 0}) {
        problem.clear();
        services::boardreply reply;
        if (!services::readboardreply(status, body, reply, problem)) {
            if (problem.empty()) fail("an answer refused without a reason");
            continue;
        }
        if (reply.said.empty()) fail("an answer read with nothing to say");
        plain(reply.message, services::longestboardmessage, "a message");
        plain(reply.error, 20, "an error's code");
        plain(reply.state, 20, "a state");
        if (reply.taken != (status == 200 || status == 202)) fail("an answer taken for another status");
        if (!reply.stage.empty() && !services::contenthashword(reply.stage)) fail("a stage's id that is not a hash");
    }
    return 0;
}
