// The reader of a board's answers (docs of the board: its API under
// /api/v1). Every answer is a stranger's input: it is read strictly, each
// field checked for its kind and bounds, every text made plain ASCII the
// game's font draws, and an answer that is not as the board's API says is
// refused whole with why. Nothing here touches the network or a file.
#pragma once

#include <string>
#include <vector>

namespace services {

// The most items a list of the board holds, and the longest texts kept.
constexpr int mostboarditems = 100;
constexpr std::size_t longestboardtitle = 40;
constexpr std::size_t longestboardmessage = 160;

struct boardplayer {
    std::string key;          // 64 hexadecimal digits
    std::string name;         // "" when a moderator has hidden it
    std::string fingerprint;  // 8 hexadecimal digits
};

// A run on a stage's board, or a stage's best.
struct boardrun {
    int rank = 0;  // 0 for a best given without its rank
    long long run = 0;
    int frames = 0;
    int deaths = 0;
    bool atpar = false;
    boardplayer player;
    std::string recording;  // where its recording is: /api/v1/runs/ID/recording
};

// A stage of the board's lists.
struct boardstage {
    std::string sha256;
    std::string title;
    int campaign = 0;  // 1 to 4 for the campaign's own stages, 0 for a player's
    bool hasauthor = false;
    boardplayer author;
    bool proven = false;
    int par = 0;  // when proven
    int clears = 0, plays = 0;
    bool hasbest = false;
    boardrun best;
};

// The answer to a share (POST /api/v1/stages) or a run sent (POST
// /api/v1/runs), or any error: what the board said, in a line a player reads.
struct boardreply {
    bool taken = false;   // 200 or 202: the board has it
    std::string state;    // the board's word: "proving", "listed", "queued", "verified", ...
    std::string stage;    // a share's stage id
    long long run = 0;    // a run's id (or a share's author's run), 0 for none
    std::string error;    // the board's code when refused ("badstage", "ratelimited", ...)
    std::string message;  // the board's sentence when refused
    std::string said;     // one line for the player
};

// GET /api/v1/stages (any order): the items. False with why.
bool readstagelist(const std::string& body, std::vector<boardstage>& into, std::string& problem);
// GET /api/v1/stages/{sha256}/board: the ranked runs.
bool readstageboard(const std::string& body, std::vector<boardrun>& into, std::string& problem);
// The answer to an upload, with its HTTP status. False with why when it is
// not one the board gives (then nothing is known of what the board did).
bool readboardreply(int status, const std::string& body, boardreply& into, std::string& problem);

// Whether a path the board gives for a run's recording is one the game
// asks for: /api/v1/runs/DIGITS/recording, nothing else.
bool recordingpath(const std::string& path);

// A stranger's text as the game shows it: printable ASCII only (anything
// else a '?'), at most `longest` characters.
std::string plaintext(const std::string& text, std::size_t longest);

}  // namespace services
