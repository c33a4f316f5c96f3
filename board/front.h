// The board's front door: every request, counted against its address's
// rate limit, goes to the JSON API (under /api/, board/api.h) or to the
// pages and the files under /web/ (board/pages.h). A function of the request
// and the storage, as both are; board/server.h puts it behind the socket.
#pragma once

#include "board/api.h"

namespace board {

response handle(const request& r, boardcontext& b);

}  // namespace board
