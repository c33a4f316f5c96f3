/*
 * Builds the requests a game makes to its online stage board and looks after what the player keeps
 * from it; nothing is sent here, each request is handed back to the caller. Reads are plain GETs,
 * while uploads are JSON POSTs signed with the player's key pair. loadplayerkey() comes before an
 * upload: it starts libsodium and fills the playerkey that signing needs. Downloaded stages are
 * checked against their hash before they join the player's own, and recordings are judged by
 * running the game's verifier and reading its JSON answer.
 */
#include "services/online.h"

#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/playerfolder.h"
#include "services/recordingformat.h"
#include "services/scores.h"
#include "services/settings.h"
#include "services/stagefiles.h"

#include <sodium.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace services {

namespace {

namespace fs = std::filesystem;

const char* const keyheader = "evneb-key 1";

// Two lower-case digits per byte, high half first: 0x3f gives "3f". unhex() reads back exactly
// this form.
std::string hex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Accepts exactly 2 * count lower-case hex digits; capitals are refused. On a bad digit `into` is
// left with the bytes read so far, so callers use it only when this returns true.
bool unhex(const std::string& text, std::size_t count, std::string& into)
{
    if (text.size() != 2 * count) return false;
    into.clear();
    for (std::size_t i = 0; i < count; ++i) {
        int value = 0;
        for (int half = 0; half < 2; ++half) {
            const char c = text[2 * i + static_cast<std::size_t>(half)];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            // For "3f" the value goes 0, 3, then 3 * 16 + 15 = 63.
            value = value * 16 + digit;
        }
        into += static_cast<char>(value);
    }
    return true;
}

std::string trimmed(const std::string& text)
{
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos) return "";
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

// Empty when there is no player folder. Callers test for that before adding a file name, or the
// path would start at the root of the disk.
std::string onlinefolder() { return playerfolder().empty() ? "" : playerfolder() + "/online"; }

// The folder of the player's online files, readable by the player alone.
bool makeonlinefolder(std::string& problem)
{
    if (onlinefolder().empty()) {
        problem = "there is no folder for the player's files";
        return false;
    }
    std::error_code error;
    fs::create_directories(onlinefolder(), error);
    // The error is tested rather than create_directories' result, which is also false when the
    // folder already exists. chmod runs on each call, so a folder that already stood with wider
    // permissions is narrowed too.
    if (error || chmod(onlinefolder().c_str(), 0700) != 0) {
        problem = onlinefolder() + " cannot be made";
        return false;
    }
    return true;
}

// `target` begins with '/' and follows the board's address, which boardaddress() gives without a
// trailing slash.
platform::request get(const std::string& target, int timelimit, std::size_t largest)
{
    platform::request r;
    r.url = boardaddress() + target;
    r.timelimit = timelimit;
    r.largest = largest;
    return r;
}

platform::request post(const playerkey& key, const std::string& target, const nlohmann::json& body)
{
    platform::request r = get(target, uploadtimelimit, 64 * 1024);
    r.method = "POST";
    // The replace handler puts U+FFFD where a string is not valid UTF-8; the default handler would
    // throw, for instance on a player's name in another encoding.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Signs the body's final bytes, so the body must not change after this. The target is taken
    // from the whole address: a board set up under /base has /base/api/v1/runs signed, not just
    // the part given here.
    r.headers = signatureheaders(key, "POST", targetof(r.url), r.body);
    r.headers.emplace_back("Content-Type: application/json");
    return r;
}

// A file name for a stage from its title: lower-case letters, digits and
// '-' ("the tower" gives "the-tower").
std::string filenamefor(const std::string& title)
{
    std::string name;
    for (char c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            name += static_cast<char>(std::tolower(u));
        else if (!name.empty() && name.back() != '-')
            name += '-';
        // Stops at 24 characters; a dash left at the end by the cut or by punctuation is then
        // dropped. A title without a letter or digit leaves nothing and is named "board".
        if (name.size() >= 24) break;
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "board" : name;
}

}  // namespace

// ---------------------------------------------------------------- settings

std::string boardaddress()
{
    std::string address = trimmed(settingtext("online", "board"));
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

bool boardallowed(std::string& problem)
{
    const std::string address = boardaddress();
    if (address.empty()) {
        problem = "no board is set";
        return false;
    }
    return platform::addressallowed(address, problem);
}

// An empty setting means ask and passes silently; another unknown word also means ask, but with a
// warning that names the setting's line. Capitals do not matter, since the value is lowered first.
submitting submitchoice()
{
    int line = 0;
    std::string value = settingtext("online", "submit", &line);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "yes") return submitting::yes;
    if (value == "no") return submitting::no;
    if (!value.empty() && value != "ask")
        warnsetting(line, "[online] submit = '" + value + "' is not ask, yes or no; asking");
    return submitting::ask;
}

void setsubmitchoice(bool yes) { savesetting("online", "submit", yes ? "yes" : "no"); }

// ---------------------------------------------------------------- the player

std::string writeplayerkey(const std::string& seed)
{
    // `seed` must hold crypto_sign_SEEDBYTES bytes, as libsodium reads that many without a length.
    // Only the public half is wanted, so the secret is wiped at once; the file needs just the seed
    // to make it again.
    unsigned char publickey[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publickey, secret, reinterpret_cast<const unsigned char*>(seed.data()));
    sodium_memzero(secret, sizeof secret);
    return std::string(keyheader) + "\nseed " + hex(reinterpret_cast<const unsigned char*>(seed.data()), seed.size()) +
           "\npublic " + hex(publickey, sizeof publickey) + "\n";
}

// The seed is what counts: both halves are made from it again, and the public key in the text must
// agree, which catches a damaged or edited file. `into` changes only on success.
bool readplayerkey(const std::string& text, playerkey& into, std::string& problem)
{
    const std::string seedword = "\nseed ", publicword = "\npublic ";
    const std::size_t seedat = text.find(seedword), publicat = text.find(publicword);
    std::string seed;
    // The order matters: substr() throws on a position past the end, so the seed is cut out only
    // after both words are known to be there.
    if (text.compare(0, std::string(keyheader).size(), keyheader) != 0 || seedat == std::string::npos ||
        publicat == std::string::npos || text.size() > 1024 ||
        !unhex(text.substr(seedat + seedword.size(), 2 * crypto_sign_SEEDBYTES), crypto_sign_SEEDBYTES, seed)) {
        problem = "it is not a key pair";
        return false;
    }
    unsigned char publickey[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publickey, secret, reinterpret_cast<const unsigned char*>(seed.data()));
    sodium_memzero(&seed[0], seed.size());
    const std::string made = hex(publickey, sizeof publickey);
    if (text.compare(publicat + publicword.size(), made.size(), made) != 0) {
        sodium_memzero(secret, sizeof secret);
        problem = "its public key is not its seed's";
        return false;
    }
    into.publickey = made;
    into.secret.assign(reinterpret_cast<const char*>(secret), sizeof secret);
    sodium_memzero(secret, sizeof secret);
    return true;
}

bool loadplayerkey(playerkey& into, std::string& problem)
{
    // sodium_init() returns 1 when the library has already started, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) {
        problem = "the signing library cannot start";
        return false;
    }
    if (!makeonlinefolder(problem)) return false;
    const std::string path = onlinefolder() + "/key";
    // Two copies of the game making the player's first key make one.
    playerlock lock("online.lock");
    // Set by the parser, to tell a key that was read from a file that was merely absent or put
    // aside.
    bool read = false;
    services::playerfile f;
    f.path = path;
    f.largest = 4096;
    f.header = "evneb-key";
    f.version = 1;
    f.parse = [&](const std::string& bytes, std::string& why) { return read = readplayerkey(bytes, into, why); };
    f.what = "the player's key";
    f.kept = "it is kept as";
    f.fresh = "and a new key is made";
    f.lost = "no key is made";
    const bool usable = readplayerfile(f);
    if (read) return true;
    // Stops here instead of going on to write, so a key file that could not be read is not
    // replaced by a new one.
    if (!usable) {
        problem = "the player's key " + path + " cannot be read";
        return false;
    }
    std::string seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(&seed[0], seed.size());
    const std::string text = writeplayerkey(seed);
    sodium_memzero(&seed[0], seed.size());
    if (!writewhole(path, text, problem)) {
        problem = "the player's key " + path + " could not be written: " + problem;
        return false;
    }
    chmod(path.c_str(), 0600);
    // Goes through the same reader as a key from disk, so a new key is checked and filled in just
    // as a loaded one.
    return readplayerkey(text, into, problem);
}

// The first 8 characters of the hash of the key's raw bytes, not of its hex text; "" when the text
// is not a public key in hex.
std::string keyfingerprint(const std::string& publickey)
{
    std::string bytes;
    if (!unhex(publickey, crypto_sign_PUBLICKEYBYTES, bytes)) return "";
    return contenthash(bytes).substr(0, 8);
}

// The body enters by its hash and every part ends in a newline. A change to any byte of this
// layout changes every signature.
std::string signedmessage(const std::string& method, const std::string& target, const std::string& body)
{
    return "evneb-board-signature 1\n" + method + "\n" + target + "\n" + contenthash(body) + "\n";
}

std::vector<std::string> signatureheaders(const playerkey& key, const std::string& method, const std::string& target,
                                          const std::string& body)
{
    const std::string message = signedmessage(method, target, body);
    unsigned char signature[crypto_sign_BYTES];
    // libsodium takes no length for the secret, so key.secret must hold all
    // crypto_sign_SECRETKEYBYTES bytes, as readplayerkey() leaves it.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(key.secret.data()));
    return {"Evneb-Key: " + key.publickey, "Evneb-Signature: " + hex(signature, sizeof signature)};
}

std::string targetof(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    // Starts past the scheme's "://" so that its slashes are not taken for the path: with the
    // scheme ending at 5 the search starts at 8. A query stays part of the target.
    const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? "/" : url.substr(path);
}

// ---------------------------------------------------------------- requests

const char* const stageorders[3] = {"new", "played", "par"};

platform::request stagesrequest(const std::string& order)
{
    return get("/api/v1/stages?order=" + order + "&limit=100", listtimelimit, 1 << 20);
}

platform::request stagefilerequest(const std::string& sha256)
{
    return get("/api/v1/stages/" + sha256 + "/file", filetimelimit, largeststagefile);
}

platform::request stageboardrequest(const std::string& sha256)
{
    return get("/api/v1/stages/" + sha256 + "/board?limit=100", listtimelimit, 1 << 20);
}

platform::request recordingrequest(const std::string& path) { return get(path, filetimelimit, largestsharedrun); }

platform::request sharerequest(const playerkey& key, const std::string& name, const std::string& stage,
                               const std::string& run)
{
    nlohmann::json body = {{"name", name}, {"stage", stage}};
    // Without a run the field is left out rather than sent empty.
    if (!run.empty()) body["run"] = run;
    return post(key, "/api/v1/stages", body);
}

platform::request submitrequest(const playerkey& key, const std::string& name, const std::string& recording)
{
    return post(key, "/api/v1/runs", {{"name", name}, {"recording", recording}});
}

// ---------------------------------------------------------------- what is kept

std::string keptstagelist(const std::string& order)
{
    std::string bytes, problem;
    // The same limit as stagesrequest() sets, so a list that fitted the download also fits when
    // read back.
    if (onlinefolder().empty() || !readbytes(onlinefolder() + "/stages-" + order + ".json", 1 << 20, bytes, problem))
        return "";
    return bytes;
}

void keepstagelist(const std::string& order, const std::string& body)
{
    std::string problem;
    if (!makeonlinefolder(problem) || !writewhole(onlinefolder() + "/stages-" + order + ".json", body, problem))
        warnunwritable("the board's stage list could not be kept (" + problem + "); the game goes on");
}

bool boardlists(const std::string& sha256)
{
    for (const char* order : stageorders) {
        const std::string kept = keptstagelist(order);
        // Searches the raw text without parsing it; the quotes make the hash match as a whole
        // string, not as part of a longer one.
        if (kept.find("\"" + sha256 + "\"") != std::string::npos) return true;
    }
    return false;
}

// Matches by content, so a stage the player has renamed is still found. An error while listing
// ends the search with "".
std::string ownstagewithhash(const std::string& sha256)
{
    std::error_code error;
    if (stagesfolder().empty()) return "";
    for (fs::directory_iterator it(stagesfolder(), error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".stage" && hashstagefile(it->path().string()).hash == sha256)
            return it->path().string();
    return "";
}

std::string keepdownloadedstage(const std::string& sha256, const std::string& bytes, const std::string& title,
                                std::string& problem)
{
    if (contenthash(bytes) != sha256) {
        problem = "the board sent other bytes than it names (their SHA-256 differs)";
        return "";
    }
    try {
        // Read only to see whether it throws; the stage itself is not used, and the bytes are
        // written as they came.
        readstagefile(bytes, title);
    } catch (const badstagefile& bad) {
        problem = "the board's file is not a stage the game reads (" + bad.what + ")";
        return "";
    }
    // A stage the player already has is answered with its own path, so downloading it twice makes
    // no second copy.
    std::string own = ownstagewithhash(sha256);
    if (!own.empty()) return own;
    if (stagesfolder().empty()) {
        problem = "there is no folder for the player's files";
        return "";
    }
    std::string path = stagesfolder() + "/" + filenamefor(title) + ".stage";
    std::error_code error;
    // A name already taken gets the start of the hash: the-tower.stage becomes
    // the-tower-1a2b3c4d.stage.
    if (fs::exists(path, error))
        path = stagesfolder() + "/" + filenamefor(title) + "-" + sha256.substr(0, 8) + ".stage";
    if (!writewhole(path, bytes, problem)) {
        problem = path + " could not be written: " + problem;
        return "";
    }
    return path;
}

std::string ghostpath(long long run)
{
    return onlinefolder().empty() ? "" : onlinefolder() + "/runs/" + std::to_string(run) + ".rec";
}

verdict verifyrecording(const std::string& recording, const std::string& stage)
{
    verdict v;
    std::vector<std::string> args{"--verify", recording, "--json"};
    if (!stage.empty()) args.insert(args.end(), {"--stage", stage});
    std::string output;
    const int status = runverifier(args, output);
    // With exceptions off, output that is not JSON gives a discarded value, which is_object()
    // below refuses.
    const nlohmann::json said = nlohmann::json::parse(output, nullptr, false);
    // Statuses 0 and 1 both count as answers, 1 being a recording that did not verify; its reason
    // is then read from the JSON.
    if (status < 0 || status > 1 || !said.is_object() || !said.contains("verified") || !said["verified"].is_boolean()) {
        v.reason = "the game's verifier could not play it";
        return v;
    }
    // Both the exit status and the JSON must say yes. The other fields are optional and taken only
    // when their type fits, since get() would throw on a wrong one.
    v.verified = status == 0 && said["verified"].get<bool>();
    if (said.contains("outcome") && said["outcome"].is_string()) v.outcome = said["outcome"].get<std::string>();
    if (said.contains("frames") && said["frames"].is_number_integer()) v.frames = said["frames"].get<int>();
    if (said.contains("reason") && said["reason"].is_string()) v.reason = said["reason"].get<std::string>();
    return v;
}

}  // namespace services
