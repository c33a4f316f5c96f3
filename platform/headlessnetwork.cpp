// The headless backend's network: a double that plays back the replies a
// test serves, on the virtual clock, or the real transfers of
// platform/transfer.h waited for at once.
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/transfer.h"

#include <map>
#include <memory>

namespace {

// Carries each request from send() to its end: an entry is filed under a new ticket, then removed
// when arrived() or await() hands over the answer, or by abandon(). For the double, answerof()
// settles the answer and its due time at sending, so a later serve() does not alter requests
// already out. In real mode the entry holds a running transfer instead.
struct inflight {
    platform::request wanted;
    long long due = 0;  // when its answer comes, on the virtual clock
    platform::answer got;
    std::shared_ptr<platform::transfer> real;
};

struct network {
    std::map<std::pair<std::string, std::string>, headless::reply> replies;  // by (method, target)
    std::vector<platform::request> sent;
    std::map<int, inflight> open;
    // Numbering starts again after resetnetwork(), so a ticket kept across it could name a
    // different request.
    int next = 1;
    bool real = false;
};
network state;

std::string targetof(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    // Skips the three characters of "://", whose slashes would otherwise be taken for the start of
    // the path.
    const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? "/" : url.substr(path);
}

// What the served reply makes of the request: its answer and when it comes.
void answerof(inflight& f)
{
    const long long sent = headless::now();
    std::string problem;
    if (!platform::addressallowed(f.wanted.url, problem)) {
        f.got.problem = problem;
        f.due = sent;
        return;
    }
    const std::string target = targetof(f.wanted.url);
    const headless::reply* best = nullptr;
    std::size_t longest = 0;
    // With "/runs" and "/runs/new" served, "/runs/new?n=1" takes the second, 9 characters against
    // 5. The >= lets an empty target, which fits every request of its method, match as well.
    for (const auto& [key, r] : state.replies)
        if (key.first == f.wanted.method && target.rfind(key.second, 0) == 0 && key.second.size() >= longest) {
            best = &r;
            longest = key.second.size();
        }
    if (!best) {
        f.got.problem = "the board cannot be reached";
        f.due = sent;
        return;
    }
    // A reply due exactly at the limit still arrives. The seconds are rounded up, so a limit of
    // 2500 ms reads "3 s".
    if (best->after > f.wanted.timelimit) {
        f.got.problem = "no answer within " + std::to_string((f.wanted.timelimit + 999) / 1000) + " s";
        f.due = sent + f.wanted.timelimit;
        return;
    }
    f.due = sent + best->after;
    if (!best->problem.empty())
        f.got.problem = best->problem;
    else if (best->body.size() > f.wanted.largest)
        f.got.problem = "the answer is too large";
    else if (best->cut)
        f.got.problem = "the answer was cut short";
    else {
        f.got.reached = true;
        f.got.status = best->status;
        f.got.body = best->body;
    }
}

}  // namespace

namespace headless {

void serve(const std::string& method, const std::string& target, const reply& r)
{
    state.replies[{method, target}] = r;
}

const std::vector<platform::request>& sent() { return state.sent; }

int waiting() { return static_cast<int>(state.open.size()); }

void realnetwork(bool on) { state.real = on; }

void resetnetwork()
{
    // Running transfers are stopped before the assignment drops their entries; it also switches
    // back to the double.
    for (auto& [ticket, f] : state.open)
        if (f.real) platform::stoptransfer(*f.real);
    state = network{};
}

}  // namespace headless

namespace platform {

int send(const request& r)
{
    // Logged before any check, so a refused request appears in sent() too.
    state.sent.push_back(r);
    inflight f;
    f.wanted = r;
    if (state.real)
        f.real = starttransfer(r);
    else
        answerof(f);
    const int ticket = state.next++;
    state.open[ticket] = std::move(f);
    return ticket;
}

bool arrived(int ticket, answer& into)
{
    auto found = state.open.find(ticket);
    // False means either not yet due or an unknown ticket, including one whose answer was already
    // handed over.
    if (found == state.open.end()) return false;
    inflight& f = found->second;
    if (f.real) {
        waittransfer(*f.real);
        transferdone(*f.real, into);
    } else if (headless::now() >= f.due) {
        into = f.got;
    } else {
        return false;
    }
    // Erased last, because `f` refers into this entry.
    state.open.erase(found);
    return true;
}

void abandon(int ticket)
{
    auto found = state.open.find(ticket);
    if (found == state.open.end()) return;
    if (found->second.real) stoptransfer(*found->second.real);
    state.open.erase(found);
}

answer await(int ticket)
{
    answer got;
    auto found = state.open.find(ticket);
    if (found == state.open.end()) {
        got.problem = "it was never sent";
        return got;
    }
    if (!found->second.real && found->second.due > headless::now())
        rest(static_cast<int>(found->second.due - headless::now()));
    arrived(ticket, got);
    return got;
}

}  // namespace platform
