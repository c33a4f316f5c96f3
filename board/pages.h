// The board's pages: HTML served by evneb-board that reads without
// JavaScript, each a function of the request and the storage like the API,
// whose answers (board/api.h's apiget) are what every page shows:
//
//   /                  new stages, the most played, the latest records, the
//                      campaign's board
//   /stages            every listed stage, in an order of the visitor's choice
//   /stages/SHA256     a stage: its picture, title, author, fingerprint, par,
//                      first clear and first at par, its board, its file,
//                      how to report it, and play in the browser (play.js)
//   /players/KEY       a player: their bests and their stages
//   /runs/ID           a run and its verdict, watched in the viewer (viewer.js)
//   /docs/board, /docs/stages   the API's and the stage file's documents
//   /web/...           the files of the web folder (settings: [board] web):
//                      pictures, the font, the campaign's stage files, scripts
//
// Nothing is kept between requests: any number of board processes may serve
// the same database.
#pragma once

#include "board/api.h"

#include <string>

namespace board {

response handlepage(const request& r, boardcontext& b);

// A document made by the build from Markdown (web/docs/NAME.html) as the
// board shows it: an id on every heading, as the Markdown's own links to its
// headings name them, and links between the documents made the board's.
std::string documentpage(const std::string& fragment);

}  // namespace board
