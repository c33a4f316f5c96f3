// The board's JSON API under /api/v1/ (docs/board.md documents every call,
// its answers and its errors). A request is handled as a function of the
// request and the storage: no socket is needed, so the tests call it
// directly (through board/front.h, which also serves the pages);
// board/server.h puts it behind cpp-httplib.
//
// Uploads are strangers' input: each is checked for its size, its
// signature (board/signing.h), its rate, and its content before anything is
// kept; every upload answered 202 is committed before the answer; the board
// keeps no address (the rate limits per address live in memory only).
#pragma once

#include "board/settings.h"
#include "board/sql.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace board {

struct request {
    std::string method;
    std::string target;  // the path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string address;  // the client's, for the rate limits only
    // A header's value ("" when there is none); names are matched in any case.
    std::string header(const std::string& name) const;
};

struct response {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Answers to reads kept in memory, each under its request's target and the
// database's token of changes (connection::changes): an answer is served
// again only while the database is as it was, and for `maxage` ms at most.
class answercache {
public:
    bool find(const std::string& key, long long now, int maxage, response& into);
    void keep(const std::string& key, long long now, const response& answer);

private:
    struct kept {
        long long at = 0;
        response answer;
    };
    static constexpr std::size_t mostkept = 4096;
    std::mutex guard;
    std::unordered_map<std::string, kept> answers;
};

// Token buckets in memory: `perminute` requests a minute for each name,
// taken as they come.
class ratelimiter {
public:
    // True when the name may go on; else false, with the seconds until it may.
    bool take(const std::string& name, int perminute, long long nowms, int& retryafter);

private:
    struct bucket {
        double tokens = 0;
        long long at = 0;
    };
    std::mutex guard;
    std::map<std::string, bucket> buckets;
    long long lastsweep = 0;
};

struct boardcontext {
    const settings& config;
    pool& db;
    std::function<long long()> now;  // ms since 1970
    ratelimiter limits;
    answercache answers;
    boardcontext(const settings& c, pool& p, std::function<long long()> clock) : config(c), db(p), now(std::move(clock))
    {}
};

// A request under /api/, answered by the API (the rate limit per address is
// the front's, board/front.h; the one on uploads is the API's own).
response handleapi(const request& r, boardcontext& b);
// The API's answer to a GET of `target`, as any client would have it: the
// pages show what the API holds through it.
response apiget(const std::string& target, boardcontext& b);
// The API's 429 with its Retry-After.
response ratelimited(int retryafter);

// Milliseconds since 1970, the board's clock.
long long clocknow();
// "2025-03-01T14:05:09Z"
std::string isotime(long long ms);

// What "verified" means, as the API says it.
extern const char* const verifiedmeaning;

}  // namespace board
