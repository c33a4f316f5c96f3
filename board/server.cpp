#include "board/server.h"

#include "board/front.h"
#include "board/uploads.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace board {

namespace {

// The client's address: the connection's, or behind a trusted proxy the last
// one it names in X-Forwarded-For.
std::string clientaddress(const httplib::Request& in, bool trustproxy)
{
    if (trustproxy && in.has_header("X-Forwarded-For")) {
        std::string chain = in.get_header_value("X-Forwarded-For");
        std::size_t comma = chain.rfind(',');
        std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
        std::size_t from = last.find_first_not_of(' ');
        if (from != std::string::npos) return last.substr(from);
    }
    return in.remote_addr;
}

}  // namespace

void configure(httplib::Server& server, boardcontext& board)
{
    server.set_payload_max_length(largestbody);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(100);
    // An answer's head and body go out in two writes: without this, the body
    // of every answer but the first on a kept connection waited for the
    // client's delayed acknowledgement (40 ms on Linux), as a page's files do.
    server.set_tcp_nodelay(true);
    const bool trustproxy = board.config.trustproxy;
    auto handler = [&board, trustproxy](const httplib::Request& in, httplib::Response& out) {
        request r;
        r.method = in.method;
        r.target = in.target;
        r.body = in.body;
        r.address = clientaddress(in, trustproxy);
        for (const auto& [key, value] : in.headers) r.headers.emplace_back(key, value);
        response answer = handle(r, board);
        out.status = answer.status;
        for (const auto& [key, value] : answer.headers) out.set_header(key, value);
        // Nothing the board sends is to be read as anything but its type (a
        // stranger's stage file is text, never a page).
        out.set_header("X-Content-Type-Options", "nosniff");
        out.set_content(answer.body, answer.type);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    server.Patch(".*", handler);
    server.Options(".*", handler);
    // What cpp-httplib refuses itself (a body over the cap, a bad request line) is answered in the API's words.
    server.set_error_handler([](const httplib::Request&, httplib::Response& out) {
        if (!out.body.empty()) return;
        std::string code = out.status == 413 ? "toolarge" : "badrequest";
        out.set_content("{\"error\":\"" + code + "\",\"message\":\"the board cannot take this request (HTTP " +
                            std::to_string(out.status) + ")\"}\n",
                        "application/json");
    });
}

bool serve(boardcontext& board, const std::string& address, int port, int threads, const std::atomic<bool>& stop,
           std::string& problem)
{
    httplib::Server server;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    configure(server, board);
    if (!server.bind_to_port(address, port)) {
        problem = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        while (!stop && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.stop();
    });
    bool served = server.listen_after_bind();
    ended = true;
    watcher.join();
    if (!served && !stop) problem = "the server stopped listening";
    return served || stop;
}

}  // namespace board
