// The board's socket: cpp-httplib serving board/api.h's handler, with the
// timeouts that keep slow clients from holding it and the body cap that
// keeps large ones out. Nothing of a request but what the handler needs goes
// in: the client's address is passed for the rate limits and kept nowhere.
#pragma once

#include "board/api.h"

#include <atomic>
#include <string>

namespace httplib {
class Server;
}

namespace board {

// Puts the board's handler, its body cap and its error answers on a server
// (what serve() listens with, and what the fuzz target feeds requests to).
void configure(httplib::Server& server, boardcontext& board);

// Serves until `stop` is set; false, with why, when it cannot listen.
bool serve(boardcontext& board, const std::string& address, int port, int threads, const std::atomic<bool>& stop,
           std::string& problem);

}  // namespace board
