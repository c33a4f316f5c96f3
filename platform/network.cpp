// The window backend's network: every request a transfer of its own on
// libcurl (platform/transfer.h).
#include "platform/platform.h"
#include "platform/transfer.h"

#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct requests {
    int next = 1;
    std::map<int, std::shared_ptr<transfer>> open;
    // Abandoned transfers letting go; dropped once they have, so that
    // abandoning never waits.
    std::vector<std::shared_ptr<transfer>> leaving;

    void reap()
    {
        answer unused;
        for (auto it = leaving.begin(); it != leaving.end();)
            it = transferdone(**it, unused) ? leaving.erase(it) : it + 1;
    }
};
requests state;

}  // namespace

int send(const request& r)
{
    state.reap();
    const int ticket = state.next++;
    state.open[ticket] = starttransfer(r);
    return ticket;
}

bool arrived(int ticket, answer& into)
{
    auto found = state.open.find(ticket);
    if (found == state.open.end() || !transferdone(*found->second, into)) return false;
    state.open.erase(found);
    return true;
}

void abandon(int ticket)
{
    auto found = state.open.find(ticket);
    if (found == state.open.end()) return;
    stoptransfer(*found->second);
    state.leaving.push_back(found->second);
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
    waittransfer(*found->second);
    arrived(ticket, got);
    return got;
}

}  // namespace platform
