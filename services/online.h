// The game's side of a board (evneb-board): its address and the player's
// choice of sending runs (settings), the player's key pair, the signed
// requests of the board's API, the stage lists kept from the last answers,
// and the stage files and ghosts' recordings downloaded from it. Requests
// go out through the seam (platform::send) and nothing here waits for one;
// answers are read by services/boardanswers.h.
//
// Files, in the player's data folder (services/playerfolder.h):
//   online/          made readable by the player alone
//     key            the player's key pair: "evneb-key 1", then "seed HEX"
//                    (the 32 bytes Ed25519's pair is made from) and
//                    "public HEX"; made the first time it is needed
//     stages-ORDER.json  the last list of stages the board gave, by order
//                    (new, played, par), shown at once next time
//     runs/ID.rec    ghosts' recordings downloaded, kept once verified
//   stages/NAME.stage  a stage downloaded, among the player's own
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

namespace services {

// ---- Settings: [online] board = URL, [online] submit = ask|yes|no

// The board's address without a '/' at its end; "" when none is set.
std::string boardaddress();
// Whether the game may send to it; false with why (platform::addressallowed).
bool boardallowed(std::string& problem);
enum class submitting { ask, yes, no };
// The player's answer; ask when none is given or it is not one of the three (one warning).
submitting submitchoice();
void setsubmitchoice(bool yes);

// ---- The player: a key pair, and the name of the high-score table

struct playerkey {
    std::string publickey;  // 64 hexadecimal digits
    std::string secret;     // libsodium's 64-byte secret key
};
// The player's key pair, made and kept the first time. False with why when
// it can be neither read nor made (no player's folder, a folder that cannot
// be written).
bool loadplayerkey(playerkey& into, std::string& problem);
// A key pair's text, and the pair read back from it (false when it is not one).
std::string writeplayerkey(const std::string& seed);
bool readplayerkey(const std::string& text, playerkey& into, std::string& problem);
// The first 8 hexadecimal digits of the SHA-256 of the key's 32 bytes.
std::string keyfingerprint(const std::string& publickey);

// The message an upload signs: "evneb-board-signature 1", the method, the
// target (the path and query as sent) and the SHA-256 of the body, each
// ended by a line feed.
std::string signedmessage(const std::string& method, const std::string& target, const std::string& body);
// The two headers of a signed request (Evneb-Key, Evneb-Signature).
std::vector<std::string> signatureheaders(const playerkey& key, const std::string& method, const std::string& target,
                                          const std::string& body);
// The target of an address: its path and query ("/api/v1/runs").
std::string targetof(const std::string& url);

// ---- Requests (each against the address set)

// The time limits: a list or a board's answer, a file, an upload.
constexpr int listtimelimit = 10000, filetimelimit = 20000, uploadtimelimit = 30000;

// The orders of the board's stage list, as its API names them.
extern const char* const stageorders[3];  // "new", "played", "par"
platform::request stagesrequest(const std::string& order);
platform::request stagefilerequest(const std::string& sha256);
platform::request stageboardrequest(const std::string& sha256);
// A run's recording, at the path the board gave (services::recordingpath).
platform::request recordingrequest(const std::string& path);
// A stage shared, with the author's winning run ("" for none); a run sent.
platform::request sharerequest(const playerkey& key, const std::string& name, const std::string& stage,
                               const std::string& run);
platform::request submitrequest(const playerkey& key, const std::string& name, const std::string& recording);

// ---- What is kept

// The last stage list the board gave in that order, as it came ("" for none).
std::string keptstagelist(const std::string& order);
void keepstagelist(const std::string& order, const std::string& body);
// Whether a kept list names the stage (the board has it, as far as is known).
bool boardlists(const std::string& sha256);

// A stage file the board sent for `sha256`: kept among the player's stages
// when its bytes have that SHA-256 and the stage reader takes them. Its
// path (an own stage of the same bytes, when there is one); "" with why.
std::string keepdownloadedstage(const std::string& sha256, const std::string& bytes, const std::string& title,
                                std::string& problem);
// The player's stage file with these bytes, "" for none.
std::string ownstagewithhash(const std::string& sha256);
// Where a ghost's recording of run `run` is kept.
std::string ghostpath(long long run);

// What the game's own verifier says of a recording (--verify --json, with
// --stage when `stage` is not ""): whether it verified, its outcome, its
// frames, and why not.
struct verdict {
    bool verified = false;
    std::string outcome;  // "completion", "won", "death", ...
    int frames = 0;
    std::string reason;
};
verdict verifyrecording(const std::string& recording, const std::string& stage);

}  // namespace services
