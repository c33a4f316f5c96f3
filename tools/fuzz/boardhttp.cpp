// Fuzz target: the board's HTTP requests in-process, bytes as they come off
// a connection: cpp-httplib's reading of the request line, the headers, the
// query and the body (Content-Length and chunked), then the board's own
// handling of it (board/server.h's configure, board/api.h's handle) on a
// board with an SQLite database in memory, up to eight requests kept alive
// on one connection. An input that starts with "SIGN\n" is signed first: the
// rest's request line and body (after its first empty line) are signed with
// the key of the 32 zero bytes (docs/board.md's example key), and the two
// headers put after the request line, so that uploads reach the checks
// behind the signature. Every answer must be a whole HTTP answer of a status
// the board or the library gives, its Content-Length the length of its
// body, and a JSON body an object naming its error exactly when it is one.
#include "board/api.h"
#include "board/schema.h"
#include "board/server.h"
#include "board/signing.h"

#include <httplib.h>
#include <sodium.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

board::settings config;
std::unique_ptr<board::pool> db;
std::unique_ptr<board::boardcontext> context;
std::string secret;
long long boardtime = 1700000000000;

void check(bool good, const char* what)
{
    if (good) return;
    std::fprintf(stderr, "boardhttp fuzz check says: %s\n", what);
    std::abort();
}

// One connection's bytes: read from the input, written to the answers.
class connectionbytes : public httplib::Stream {
public:
    explicit connectionbytes(const std::string& bytes) : in(bytes) {}
    bool is_readable() const override { return at < in.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        size_t n = std::min(size, in.size() - at);
        in.copy(ptr, n, at);
        at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "192.0.2.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    bool done() const { return at >= in.size(); }

    std::string out;

private:
    const std::string& in;
    size_t at = 0;
};

class fuzzserver : public httplib::Server {
public:
    // One request of the connection; false when the connection is to close.
    bool one(connectionbytes& c)
    {
        bool closed = false;
        return process_request(c, false, closed, nullptr) && !closed;
    }
};

fuzzserver* server;
// The method of each request answered, in turn (a HEAD's answer has no body).
std::vector<std::string> methods;

// The answers written, one after another: each a status line, headers and a body of its Content-Length.
void checkanswers(const std::string& out)
{
    static const std::set<int> statuses = {100, 200, 201, 202, 400, 401, 403, 404, 405,
                                           409, 410, 413, 414, 422, 429, 431, 500, 503};
    std::size_t at = 0;
    std::size_t answer = 0;
    while (at < out.size()) {
        check(out.compare(at, 9, "HTTP/1.1 ") == 0, "an answer that is not HTTP/1.1");
        const int status = std::atoi(out.c_str() + at + 9);
        check(statuses.count(status) == 1, "an answer of a status the board does not give");
        check(status != 500, "the board failed on a request");
        std::size_t end = out.find("\r\n\r\n", at);
        check(end != std::string::npos, "an answer's headers that do not end");
        const std::string head = out.substr(at, end - at);
        if (status == 100) {  // "Expect: 100-continue" answered first, with no body
            at = end + 4;
            continue;
        }
        std::size_t length = 0, found = head.find("\r\nContent-Length: ");
        if (found != std::string::npos) length = std::strtoul(head.c_str() + found + 18, nullptr, 10);
        if (answer < methods.size() && methods[answer] == "HEAD") length = 0;
        check(end + 4 + length <= out.size(), "an answer shorter than its Content-Length");
        const std::string body = out.substr(end + 4, length);
        if (head.find("\r\nContent-Type: application/json") != std::string::npos && !body.empty()) {
            nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
            check(!j.is_discarded() && j.is_object(), "an answer that is not a JSON object");
            check((status >= 400) == j.contains("error"), "an error without its code, or a code on a success");
        }
        at = end + 4 + length;
        ++answer;
    }
}

// "SIGN\n" then a request: its request line's method and target and its body signed, the headers put in.
std::string signedrequest(const std::string& text)
{
    std::size_t line = text.find("\r\n"), blank = text.find("\r\n\r\n");
    if (line == std::string::npos || blank == std::string::npos) return text;
    const std::string first = text.substr(0, line);
    std::size_t space = first.find(' '), second = first.find(' ', space + 1);
    if (space == std::string::npos || second == std::string::npos) return text;
    const std::string method = first.substr(0, space), target = first.substr(space + 1, second - space - 1);
    const std::string body = text.substr(blank + 4);
    const std::string headers = "\r\nEvneb-Key: " + board::publicof(secret) + "\r\nEvneb-Signature: " +
                                board::sign(secret, board::signedmessage(method, target, body));
    return text.substr(0, line) + headers + text.substr(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    board::startsodium();
    unsigned char seed[crypto_sign_SEEDBYTES] = {}, pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    secret = board::tohex(std::string(reinterpret_cast<char*>(sk), sizeof sk));
    config.moderators = {board::publicof(secret)};
    config.uploadsperkey = config.uploadsperaddress = config.requestsperaddress = 1 << 30;
    db = std::make_unique<board::pool>("sqlite::memory:");
    {
        board::pool::lease c = db->take();
        board::createschema(*c);
        const std::string here = __FILE__;
        board::seedcampaign(*c, here.substr(0, here.rfind("/tools/fuzz/")) + "/data/stages", boardtime);
    }
    context = std::make_unique<board::boardcontext>(config, *db, [] { return boardtime; });
    server = new fuzzserver;
    board::configure(*server, *context);
    server->set_logger([](const httplib::Request& in, const httplib::Response&) { methods.push_back(in.method); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 5, "SIGN\n") == 0) bytes = signedrequest(bytes.substr(5));
    connectionbytes connection(bytes);
    methods.clear();
    boardtime += 1000;
    for (int n = 0; n < 8 && !connection.done(); ++n)
        if (!server->one(connection)) break;
    checkanswers(connection.out);
    return 0;
}
