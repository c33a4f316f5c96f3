/*
 * Takes one token for the client's address, then hands the request to the API or the pages by its
 * target.
 */
#include "board/front.h"

#include "board/pages.h"

namespace board {

namespace {

// "/api?x=1" matches, "/apiary" does not.
bool underapi(const std::string& target)
{
    return target == "/api" || target.compare(0, 5, "/api/") == 0 || target.compare(0, 5, "/api?") == 0;
}

}  // namespace

response handle(const request& r, boardcontext& b)
{
    int retry = 0;
    if (!b.limits.take("address " + r.address, b.config.requestsperaddress, b.now(), retry)) return ratelimited(retry);
    return underapi(r.target) ? handleapi(r, b) : handlepage(r, b);
}

}  // namespace board
