/*
 * Answers the HTTP API of a board of stages and recorded runs. handleapi splits the target, finds
 * its row in the route table, leases a database connection and passes both to a handler as a call.
 * Uploads go through signer, readbody and textfield before writing in a transaction, and the
 * proving and verifying is left to queued jobs. Reads build JSON from rows by column index, so
 * each SELECT list and the code reading it must change together. Handlers return refusals as
 * ordinary responses and let database errors fly up to handleapi, which turns them into 503 or
 * 500.
 */
#include "board/api.h"

#include "board/jobs.h"
#include "board/signing.h"
#include "board/targets.h"
#include "board/uploads.h"
#include "services/version.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace board {

using json = nlohmann::json;

// Sent with the API's description, both boards and every verified run, so that whoever reads the
// data also gets what the word claims.
const char* const verifiedmeaning =
    "A verified run is one that the game's own rules allow: the board played the recording through with the game's "
    "verifier and it ended as it says. It does not prove that a person played it; the route finder itself plays at "
    "par.";

// Compares names without regard to case, as HTTP header names require, and returns the first
// match. An absent header and an empty one both come back as "", so callers cannot tell them
// apart.
std::string request::header(const std::string& name) const
{
    // The sizes are compared first because this form of std::equal reads as many characters from
    // `name` as the key has.
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                // The casts matter: tolower is undefined for a negative value, which a plain char
                // above 127 can be.
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    return "";
}

// A token bucket for each name: it holds at most `perminute` tokens, refills steadily and pays one
// token a call. A name can therefore spend a whole minute's worth at once and then goes on at the
// steady rate. `retryafter` is written only on refusal.
bool ratelimiter::take(const std::string& name, int perminute, long long nowms, int& retryafter)
{
    std::lock_guard<std::mutex> lock(guard);
    // With 30 a minute this is 0.0005 tokens a millisecond, one token in 2000 ms.
    const double rate = perminute / 60000.0;  // tokens a millisecond
    // Buckets full again are forgotten, once a minute.
    if (nowms - lastsweep > 60000) {
        // A bucket untouched for over 60000 ms has earned at least `perminute` tokens, so dropping
        // it and making it afresh later gives the same count. Without the sweep the map would keep
        // one entry for every address and key ever seen. erase returns the next iterator, so the
        // loop must not step again after it.
        for (auto at = buckets.begin(); at != buckets.end();)
            at = nowms - at->second.at > 60000 ? buckets.erase(at) : std::next(at);
        lastsweep = nowms;
    }
    // try_emplace leaves a bucket that is already there as it is; a new one is filled to the top
    // just below.
    auto [at, fresh] = buckets.try_emplace(name);
    bucket& b = at->second;
    if (fresh) b = {static_cast<double>(perminute), nowms};
    // The time since the last call is paid in here, so no timer is needed. At 30 a minute, 10
    // tokens and 4000 ms passed make 12; the cap stops a long pause from saving up more than one
    // minute's worth.
    b.tokens = std::min<double>(perminute, b.tokens + (nowms - b.at) * rate);
    // Set on refusals too, since the tokens for that time are already counted; otherwise the same
    // stretch would be paid twice.
    b.at = nowms;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    // Seconds until one whole token is there, rounded up so that a client waiting that long finds
    // it. At 30 a minute with 0.5 tokens left: 0.5 / 0.0005 / 1000 = 1 s. The floor of 1 keeps the
    // header from saying 0.
    retryafter = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate / 1000)));
    return false;
}

// Copies a kept answer into `into` when it is at most `maxage` milliseconds old, and leaves `into`
// alone otherwise.
bool answercache::find(const std::string& key, long long now, int maxage, response& into)
{
    std::lock_guard<std::mutex> lock(guard);
    auto found = answers.find(key);
    // An entry from the future means the wall clock was set back; it counts as stale, or it could
    // stay in use far longer than `maxage`.
    if (found == answers.end() || now - found->second.at > maxage || now < found->second.at) return false;
    into = found->second.answer;
    return true;
}

// Overwrites what the key had before, so a stale answer is replaced with its time.
void answercache::keep(const std::string& key, long long now, const response& answer)
{
    std::lock_guard<std::mutex> lock(guard);
    // Answers of an earlier state of the database are never asked for again: all go when it is full.
    if (answers.size() >= mostkept) answers.clear();
    answers[key] = {now, answer};
}

// Wall-clock milliseconds since the Unix epoch, the unit that isotime reads. It can jump when the
// system's clock is set.
long long clocknow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Turns epoch milliseconds into UTC text to the second; the fraction is dropped, so 1999 gives
// 1970-01-01T00:00:01Z.
std::string isotime(long long ms)
{
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    // gmtime_r writes into the caller's own struct, where gmtime would share one static buffer
    // between threads.
    gmtime_r(&seconds, &utc);
    // A four-digit year gives 20 characters and the closing zero, well within 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

namespace {

// ------------------------------------------------------------ answers

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Every JSON answer is made here, errors included. dump replaces bytes that are not valid UTF-8
// instead of throwing, so odd text in one stored row cannot make a whole answer fail.
response answer(int status, const json& body)
{
    response r;
    r.status = status;
    r.body = dump(body) + "\n";
    return r;
}

// The shape of all refusals: a short fixed code for programs and a sentence for people. Clients
// may branch on the code, so changing one changes the API.
response error(int status, const std::string& code, const std::string& message)
{
    return answer(status, {{"error", code}, {"message", message}});
}

// A stored file, named by the hash of its bytes: never changed under its tag.
const char* const forever = "public, max-age=31536000, immutable";

// For bodies that are not JSON. `tag` must change whenever the bytes can, at least within the time
// that `cachecontrol` lets a client keep them.
response storedfile(const std::string& type, std::string body, const std::string& tag, const char* cachecontrol)
{
    response r;
    r.type = type;
    r.body = std::move(body);
    // An entity tag is a quoted string in HTTP, so the quotes are part of the value.
    r.headers.emplace_back("ETag", "\"" + tag + "\"");
    r.headers.emplace_back("Cache-Control", cachecontrol);
    return r;
}

// Gives the wait twice, in the message for people and in Retry-After for programs.
response limited(int retryafter)
{
    response r = error(429, "ratelimited", "too many requests; try again in " + std::to_string(retryafter) + " s");
    r.headers.emplace_back("Retry-After", std::to_string(retryafter));
    return r;
}

// These three carry a database null over as JSON null. Use them for any column that can be empty,
// such as the verified time of a run still waiting.
json iso(const row& r, std::size_t i) { return r.null(i) ? json(nullptr) : json(isotime(r.number(i))); }
json maybe(const row& r, std::size_t i) { return r.null(i) ? json(nullptr) : json(r.number(i)); }
json maybetext(const row& r, std::size_t i) { return r.null(i) ? json(nullptr) : json(r.text(i)); }

// A player from the columns key, name, fingerprint, namehidden at `i`.
const char* const playercolumns = "p.key, p.name, p.fingerprint, p.namehidden";
// Reads four columns in a row from `i`, in the order of playercolumns. A null key, as a LEFT JOIN
// gives when there is no such player, makes the whole player null; a hidden name becomes null
// while key and fingerprint stay.
json playerjson(const row& r, std::size_t i)
{
    if (r.null(i)) return nullptr;
    return {{"key", r.text(i)},
            {"name", r.number(i + 3) ? json(nullptr) : json(r.text(i + 1))},
            {"fingerprint", r.text(i + 2)}};
}

// ------------------------------------------------------------ the request

struct page {
    // These stand until readpage has read the query, which fills both.
    long long offset = 0, limit = 50;
};

// Fills `p` from the query, or sets `bad` and returns false. A value out of range is refused
// rather than clipped, so limit=500 answers 400, not 100 items.
bool readpage(const query& q, page& p, response& bad)
{
    std::string offset = q.get("offset", "0"), limit = q.get("limit", "50");
    if (!wholenumber(offset, 0, 1000000000, p.offset) || !wholenumber(limit, 1, 100, p.limit)) {
        bad = error(400, "badpage", "offset is a whole number from 0, limit one from 1 to 100");
        return false;
    }
    return true;
}

// A page of items; `rows` were asked for with one more than the page's limit.
json paged(json items, const page& p)
{
    // The extra row only tells that another page exists. With limit 50, a query for 51 that
    // returns 51 drops the last item and sets next to offset + 50; 50 or fewer leave next null.
    bool more = static_cast<long long>(items.size()) > p.limit;
    if (more) items.erase(items.end() - 1);
    return {{"items", items},
            {"offset", p.offset},
            {"limit", p.limit},
            {"next", more ? json(p.offset + p.limit) : json(nullptr)}};
}

// ------------------------------------------------------------ handlers

struct call {
    // What a handler gets for one request. The request, board and connection are references that
    // live just as long as the call, so nothing from here may be kept after the handler returns.
    const request& req;
    // Handlers read the id at path[3], behind "api", "v1" and the collection's name; matches has
    // already checked that it is there.
    std::vector<std::string> path;  // the decoded segments
    query q;
    boardcontext& board;
    connection& db;
};

// The signer of a signed request: "" with `refusal` set when it is not signed
// by the key it names.
std::string signer(const call& c, response& refusal)
{
    std::string key = c.req.header("Evneb-Key"), signature = c.req.header("Evneb-Signature");
    // Hex may come in either case. Without this one key in two spellings would be two players with
    // two rate limits.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::transform(signature.begin(), signature.end(), signature.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    if (key.empty() || signature.empty()) {
        refusal = error(401, "unsigned", "the request needs the headers Evneb-Key and Evneb-Signature");
        return "";
    }
    // The signed message takes in the method, the target and the body, so a signature made for one
    // request does not fit another that differs in any of them.
    if (!goodsignature(key, signature, signedmessage(c.req.method, c.req.target, c.req.body))) {
        refusal = error(401, "badsignature", "the signature is not the key's for this request and body");
        return "";
    }
    int retry = 0;
    // Counted after the signature holds, so a request that merely names somebody's key cannot use
    // up that key's tokens. The prefix keeps these buckets apart from those of the addresses in
    // handleapi.
    if (!c.board.limits.take("key " + key, c.board.config.uploadsperkey, c.board.now(), retry)) {
        refusal = limited(retry);
        return "";
    }
    return key;
}

// Compares exactly. signer gives lower case, so the keys in the settings must be in lower case to
// match. Call it with a key that signer returned, as it checks no signature itself.
bool moderator(const call& c, const std::string& key)
{
    const std::vector<std::string>& keys = c.board.config.moderators;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The JSON object of a signed upload's body.
bool readbody(const call& c, json& body, response& bad)
{
    // The false turns exceptions off: bad JSON comes back as a discarded value and is answered
    // with 400, where an exception would end as a 500 in handleapi. An array or a bare string
    // parses but is refused too.
    body = json::parse(c.req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        bad = error(400, "badjson", "the body is not a JSON object");
        return false;
    }
    return true;
}

// Reads one string field. JSON null counts as absent; an absent optional field returns true and
// leaves `into` as it was, while a field of another type is refused even when optional.
bool textfield(const json& body, const char* name, std::string& into, bool needed, response& bad)
{
    auto at = body.find(name);
    if (at == body.end() || at->is_null()) {
        if (needed) bad = error(400, "missing", std::string("the body needs \"") + name + "\"");
        return !needed;
    }
    if (!at->is_string()) {
        bad = error(400, "badfield", std::string("\"") + name + "\" is a string");
        return false;
    }
    into = at->get<std::string>();
    return true;
}

// Adds the player (or leaves it), and gives it the name of its new upload.
void knowplayer(connection& db, const std::string& key, const std::string& name, long long now)
{
    // $4 fills both firstseen and named on insertion, but a conflict updates named alone, so
    // firstseen keeps the time of the first upload. The callers run this inside their transaction,
    // before the stage or run that names the player.
    db.query(
        "INSERT INTO players (key, name, fingerprint, firstseen, named) VALUES ($1, $2, $3, $4, $4)"
        " ON CONFLICT (key) DO UPDATE SET name = $2, named = $4",
        {key, name, fingerprint(key), now});
}

// Reports the limits from the running settings and from the constants the upload checks use, so
// clients can check sizes before sending.
response info(const call& c)
{
    const settings& s = c.board.config;
    return answer(200, {{"board", "EV & NEB"},
                        {"api", 1},
                        {"version", std::string(services::gameversion)},
                        {"rules", services::rulesversion},
                        {"verified", verifiedmeaning},
                        {"limits",
                         {{"stagebytes", largeststage},
                          {"recordingbytes", largestrecording},
                          {"bodybytes", largestbody},
                          {"uploadsperminuteperkey", s.uploadsperkey},
                          {"uploadsperminuteperaddress", s.uploadsperaddress},
                          {"requestsperminuteperaddress", s.requestsperaddress},
                          {"proveseconds", s.proveseconds}}}});
}

response health(const call& c)
{
    // When the database is away the query throws and handleapi answers 503, which is why the
    // answer here can only say ok.
    c.db.query("SELECT 1");
    return answer(200, {{"database", "ok"}});
}

// ---- stages

// The columns of a stage in lists, with its best run.
const char* const stagecolumns =
    "s.sha256, s.title, s.campaign, s.par, s.verdict, s.clears, s.plays, s.listed, s.state, "
    "a.key, a.name, a.fingerprint, a.namehidden, "
    "(SELECT r.id FROM runs r WHERE r.stage = s.sha256 AND r.clear = 1 AND r.hidden = 0"
    " ORDER BY r.frames, r.verified, r.id LIMIT 1) AS best, "
    "(SELECT 1 FROM pictures g WHERE g.stage = s.sha256) AS picture";

// Reads `r` by the order of stagecolumns: 0 to 8 the stage, 9 to 12 its author, 13 the best run's
// id, 14 whether a picture exists. A column added in the middle shifts them all, and those that
// getstage appends from 15 on.
json stagejson(connection& db, const row& r)
{
    json best = nullptr;
    // The id is null when no visible clear exists. Otherwise the run is fetched by a query of its
    // own, so a full page of stages costs up to one more query for each.
    if (!r.null(13)) {
        std::vector<row> b =
            db.query(std::string("SELECT r.id, r.frames, r.deaths, r.atpar, r.verified, ") + playercolumns +
                         " FROM runs r JOIN players p ON p.key = r.player WHERE r.id = $1",
                     {r.number(13)});
        // The run may have gone between the two queries; best then stays null.
        if (!b.empty())
            best = {{"run", b[0].number(0)},        {"frames", b[0].number(1)}, {"deaths", b[0].number(2)},
                    {"atpar", b[0].number(3) != 0}, {"verified", iso(b[0], 4)}, {"player", playerjson(b[0], 5)}};
    }
    json author = nullptr;
    if (!r.null(9))
        author = {
            {"key", r.text(9)}, {"name", r.number(12) ? json(nullptr) : json(r.text(10))}, {"fingerprint", r.text(11)}};
    // A par is shown just when the verdict is "won" and a par is stored. In any other case the
    // answer gives null, even if the column holds a number.
    const bool proven = r.text(4) == "won" && !r.null(3);
    return {{"sha256", r.text(0)},
            {"title", r.text(1)},
            {"campaign", r.number(2)},
            {"author", author},
            {"proven", proven},
            {"par", proven ? maybe(r, 3) : json(nullptr)},
            {"clears", r.number(5)},
            {"plays", r.number(6)},
            {"listed", iso(r, 7)},
            {"state", r.text(8)},
            {"best", best},
            {"url", "/api/v1/stages/" + r.text(0)},
            {"picture", r.null(14) ? json(nullptr) : json("/api/v1/stages/" + r.text(0) + "/picture")}};
}

// Lists the stages in the state 'listed' that are not hidden, in one of four orders.
response liststages(const call& c)
{
    page p;
    response bad;
    if (!readpage(c.q, p, bad)) return bad;
    // `by` is pasted into the SQL, since an ORDER BY cannot be a parameter. It must therefore come
    // from the fixed texts below and never from the request. Each ends in sha256, so stages that
    // tie keep one order and paging neither repeats nor skips them.
    std::string order = c.q.get("order", "new"), by;
    if (order == "new")
        by = "s.listed DESC, s.sha256";
    else if (order == "played")
        by = "s.plays DESC, s.listed DESC, s.sha256";
    else if (order == "par")
        by = "CASE WHEN s.par IS NULL THEN 1 ELSE 0 END, s.par, s.listed DESC, s.sha256";
    else if (order == "title")
        by = "s.title, s.sha256";
    else
        return error(400, "badorder", "order is new, played, par or title");
    // Asks for one row more than the limit, which paged takes off again.
    std::vector<row> rows = c.db.query(std::string("SELECT ") + stagecolumns +
                                           " FROM stages s LEFT JOIN players a ON a.key = s.author"
                                           " WHERE s.state = 'listed' AND s.hidden = 0 ORDER BY " +
                                           by + " LIMIT $1 OFFSET $2",
                                       {p.limit + 1, p.offset});
    // Starts as an array so that an empty page is written as [] and not as null.
    json items = json::array();
    for (const row& r : rows) items.push_back(stagejson(c.db, r));
    return answer(200, paged(items, p));
}

// A run's place on a board: the run id, frames, deaths, at par, verified, the player.
json entryjson(connection& db, long long id)
{
    std::vector<row> b = db.query(std::string("SELECT r.id, r.frames, r.deaths, r.atpar, r.verified, r.score, ") +
                                      playercolumns + " FROM runs r JOIN players p ON p.key = r.player WHERE r.id = $1",
                                  {id});
    if (b.empty()) return nullptr;
    return {{"run", b[0].number(0)},         {"frames", b[0].number(1)},
            {"deaths", b[0].number(2)},      {"atpar", b[0].number(3) != 0},
            {"verified", iso(b[0], 4)},      {"score", maybe(b[0], 5)},
            {"player", playerjson(b[0], 6)}, {"url", "/api/v1/runs/" + b[0].text(0)}};
}

response getstage(const call& c)
{
    const std::string& sha = c.path[3];
    // Checked before the query, so a malformed name gets a message that says what a name looks
    // like.
    if (!sha256like(sha)) return error(404, "nostage", "a stage is named by the SHA-256 of its file, 64 hex digits");
    std::vector<row> rows = c.db.query(std::string("SELECT ") + stagecolumns +
                                           ", s.hidden, s.proof, s.reason, s.uploaded, s.prover, s.proofms"
                                           " FROM stages s LEFT JOIN players a ON a.key = s.author WHERE s.sha256 = $1",
                                       {sha});
    if (rows.empty()) return error(404, "nostage", "there is no such stage");
    const row& r = rows[0];
    // 410 and not 404: the stage exists but has been taken from view. Column 15 is the first of
    // those added behind stagecolumns.
    if (r.number(15)) return error(410, "hidden", "a moderator has hidden this stage");
    // Starts from the list form and adds the details, replacing best with the fuller entry that
    // has score and url.
    json j = stagejson(c.db, r);
    j["verdict"] = maybetext(r, 4);
    j["proof"] = maybetext(r, 16);
    j["reason"] = maybetext(r, 17);
    j["uploaded"] = iso(r, 18);
    j["prover"] = maybetext(r, 19);
    j["proofseconds"] = r.null(20) ? json(nullptr) : json(r.number(20) / 1000.0);
    j["file"] = "/api/v1/stages/" + sha + "/file";
    j["board"] = "/api/v1/stages/" + sha + "/board";
    // The first clear and the first run at par, kept whatever comes after.
    auto first = [&](const std::string& extra) -> json {
        // The earliest verified counts here, not the fastest. A clear of 900 frames verified on
        // Monday stays first when one of 600 frames follows on Tuesday; that one becomes best.
        // `extra` is pasted into the SQL, so pass fixed text.
        std::vector<row> f = c.db.query("SELECT id FROM runs WHERE stage = $1 AND clear = 1 AND hidden = 0" + extra +
                                            " ORDER BY verified, id LIMIT 1",
                                        {sha});
        return f.empty() ? json(nullptr) : entryjson(c.db, f[0].number(0));
    };
    j["firstclear"] = first("");
    j["firstpar"] = first(" AND atpar = 1");
    j["best"] = r.null(13) ? json(nullptr) : entryjson(c.db, r.number(13));
    return answer(200, j);
}

response stagefile(const call& c)
{
    const std::string& sha = c.path[3];
    // A name that is no SHA-256 skips the query and leaves no rows, so it gets the same 404 as an
    // unknown stage.
    std::vector<row> rows =
        sha256like(sha) ? c.db.query("SELECT bytes, hidden FROM stages WHERE sha256 = $1", {sha}) : std::vector<row>{};
    if (rows.empty()) return error(404, "nostage", "there is no such stage");
    if (rows[0].number(1)) return error(410, "hidden", "a moderator has hidden this stage");
    // The hash in the path is that of these bytes, so the answer for this path can be kept for
    // good.
    return storedfile("text/plain; charset=utf-8", rows[0].text(0), sha, forever);
}

response stagepicture(const call& c)
{
    const std::string& sha = c.path[3];
    // The LEFT JOIN keeps a stage without a picture in the result, which lets the two 404 answers
    // below differ.
    std::vector<row> rows = sha256like(sha) ? c.db.query(
                                                  "SELECT s.hidden, g.png FROM stages s"
                                                  " LEFT JOIN pictures g ON g.stage = s.sha256 WHERE s.sha256 = $1",
                                                  {sha})
                                            : std::vector<row>{};
    if (rows.empty()) return error(404, "nostage", "there is no such stage");
    if (rows[0].number(0)) return error(410, "hidden", "a moderator has hidden this stage");
    if (rows[0].null(1)) return error(404, "nopicture", "the stage's picture is not drawn yet");
    // Kept for a day and not forever: the tag is the stage's hash, not the picture's, so it would
    // stay the same if the picture were drawn again.
    return storedfile("image/png", rows[0].text(1), sha, "public, max-age=86400");
}

// A stage's ranking of clears, fewest frames first; the earlier verified wins a tie, then the
// lower id. getrun counts a run's rank by the same order, so the two must change together.
response stageboard(const call& c)
{
    const std::string& sha = c.path[3];
    page p;
    response bad;
    if (!readpage(c.q, p, bad)) return bad;
    std::vector<row> stage =
        sha256like(sha) ? c.db.query("SELECT hidden FROM stages WHERE sha256 = $1", {sha}) : std::vector<row>{};
    if (stage.empty()) return error(404, "nostage", "there is no such stage");
    if (stage[0].number(0)) return error(410, "hidden", "a moderator has hidden this stage");
    std::vector<row> rows =
        c.db.query(std::string("SELECT r.id, r.frames, r.deaths, r.atpar, r.verified, ") + playercolumns +
                       " FROM runs r JOIN players p ON p.key = r.player"
                       " WHERE r.stage = $1 AND r.clear = 1 AND r.hidden = 0"
                       " ORDER BY r.frames, r.verified, r.id LIMIT $2 OFFSET $3",
                   {sha, p.limit + 1, p.offset});
    json items = json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        // Ranks go on across pages: with offset 50 the first row is 50 + 0 + 1 = 51.
        items.push_back({{"rank", p.offset + static_cast<long long>(i) + 1},
                         {"run", r.number(0)},
                         {"frames", r.number(1)},
                         {"deaths", r.number(2)},
                         {"atpar", r.number(3) != 0},
                         {"verified", iso(r, 4)},
                         {"player", playerjson(r, 5)},
                         {"recording", "/api/v1/runs/" + r.text(0) + "/recording"}});
    }
    json j = paged(items, p);
    j["stage"] = sha;
    j["verified"] = verifiedmeaning;
    return answer(200, j);
}

// Takes a new stage, and with it or later its author's run of it. What needs no database is
// checked first: fields, name, sizes, the stage itself, and that the run belongs to it. Then one
// transaction keeps the rows and queues the jobs, and the client follows the state at the url it
// gets.
response poststage(const call& c)
{
    response bad;
    std::string key = signer(c, bad);
    if (key.empty()) return bad;
    json body;
    std::string name, stagetext, run;
    if (!readbody(c, body, bad) || !textfield(body, "name", name, true, bad) ||
        !textfield(body, "stage", stagetext, true, bad) || !textfield(body, "run", run, false, bad))
        return bad;
    std::string why = nameproblem(name);
    if (!why.empty()) return error(400, "badname", why);
    if (stagetext.size() > largeststage)
        return error(413, "toolarge", "a stage file is at most " + std::to_string(largeststage) + " bytes");
    if (run.size() > largestrecording)
        return error(413, "toolarge", "a recording is at most " + std::to_string(largestrecording) + " bytes");
    stagecheck check = checkstage(stagetext);
    if (!check.problem.empty()) return error(422, "badstage", "it is not a stage the board takes: " + check.problem);
    // Hashed over the bytes as sent, so a change of a single space makes another stage.
    const std::string sha = sha256hex(stagetext);
    if (!run.empty()) {
        std::string problem, named = recordedstage(run, problem);
        if (!problem.empty()) return error(422, "badrecording", problem);
        // The recording names the stage it plays by hash, and that must be the very file in this
        // upload.
        if (named != sha) return error(422, "otherstage", "the recording does not play this stage");
    }
    const long long now = c.board.now();
    bool newstage = false, newrun = false;  // something new was kept: 202, else 200
    std::string state;
    std::optional<long long> runid;
    response refusal;
    // The stage, the player, the run and their jobs are written together. Otherwise a failure
    // halfway could leave a stage in 'proving' with no job to prove it.
    transaction(c.db, [&] {
        // Reset inside the body, so that running it again from the start does not carry over what
        // an earlier try set.
        newstage = newrun = false;
        refusal.status = 0;
        std::vector<row> existing = c.db.query("SELECT state, verdict, author FROM stages WHERE sha256 = $1", {sha});
        if (existing.empty()) {
            knowplayer(c.db, key, name, now);
            c.db.query(
                "INSERT INTO stages (sha256, bytes, title, author, uploaded, state) VALUES ($1, $2, $3, $4, $5,"
                " 'proving')",
                {sha, param::bytes(stagetext), check.title, key, now});
            queuejob(c.db, "prove", sha, now);
            queuejob(c.db, "picture", sha, now);
            state = "proving";
            newstage = true;
        } else {
            state = existing[0].text(0);
            // The same bytes are one stage: a second upload only brings its author's run to one that waits for it.
            bool waitsforrun = state == "proving" || (state == "refused" && existing[0].text(1) == "undecided");
            // Ends with the state as it is and a 200. A run sent along with a stage that no longer
            // waits for one is not kept, and the answer's run is null.
            if (run.empty() || !waitsforrun) return;
            if (existing[0].text(2) != key) {
                refusal = error(409, "otherauthor", "the stage is another player's: only its author brings its run");
                return;
            }
        }
        if (run.empty()) return;
        // Runs are found by the hash of their bytes too. The player's own comes back with its id
        // and no second row; another player's is refused.
        std::vector<row> have = c.db.query("SELECT id, player FROM runs WHERE sha256 = $1", {sha256hex(run)});
        if (!have.empty()) {
            if (have[0].text(1) != key) {
                refusal = error(409, "otherplayer", "this recording is already on the board, another player's");
                return;
            }
            runid = have[0].number(0);
            return;
        }
        // Two cases remain. A stage still in 'proving' gets the run as 'waiting', with no job
        // queued for it here. A stage refused as undecided moves to 'verifying', its old reason is
        // cleared, and the run is queued at once.
        const bool now_ = state == "refused";  // undecided before: verify the run at once
        knowplayer(c.db, key, name, now);
        std::vector<row> made = c.db.query(
            "INSERT INTO runs (sha256, bytes, player, stage, author, uploaded, state) VALUES ($1, $2, $3, $4, 1, $5, "
            "$6)"
            " RETURNING id",
            {sha256hex(run), param::bytes(run), key, sha, now, now_ ? "queued" : "waiting"});
        runid = made[0].number(0);
        if (now_) {
            c.db.query("UPDATE stages SET state = 'verifying', reason = NULL WHERE sha256 = $1", {sha});
            queuejob(c.db, "verify", std::to_string(*runid), now);
            state = "verifying";
        }
        newrun = true;
    });
    if (refusal.status) return refusal;
    // 202 tells that work was queued or left waiting, 200 that the upload changed nothing. Sending
    // the same upload again therefore gives the same stage and no second row.
    return answer(newstage || newrun ? 202 : 200, {{"stage", sha},
                                                   {"state", state},
                                                   {"url", "/api/v1/stages/" + sha},
                                                   {"run", runid ? json(*runid) : json(nullptr)}});
}

// ---- runs

response postrun(const call& c)
{
    response bad;
    std::string key = signer(c, bad);
    if (key.empty()) return bad;
    json body;
    std::string name, recording;
    if (!readbody(c, body, bad) || !textfield(body, "name", name, true, bad) ||
        !textfield(body, "recording", recording, true, bad))
        return bad;
    std::string why = nameproblem(name);
    if (!why.empty()) return error(400, "badname", why);
    if (recording.size() > largestrecording)
        return error(413, "toolarge", "a recording is at most " + std::to_string(largestrecording) + " bytes");
    if (recording.empty()) return error(400, "empty", "the recording is empty");
    std::string problem, stage = recordedstage(recording, problem);
    if (!problem.empty()) return error(422, "badrecording", problem);
    // An empty name means the recording is tied to no stage; it skips these checks and is stored
    // with a null stage.
    if (!stage.empty()) {
        std::vector<row> s = c.db.query("SELECT state, hidden FROM stages WHERE sha256 = $1", {stage});
        if (s.empty()) return error(422, "unknownstage", "the recording plays a stage the board does not have");
        // Names the reason in the message: "hidden" goes before the state, so a listed but hidden
        // stage is not reported as listed.
        if (s[0].text(0) != "listed" || s[0].number(1))
            return error(409, "notlisted",
                         "the recording's stage is not listed (it is " +
                             std::string(s[0].number(1) ? "hidden" : s[0].text(0)) + ")");
    }
    const std::string sha = sha256hex(recording);
    const long long now = c.board.now();
    int status = 0;
    long long id = 0;
    std::string state = "queued";
    transaction(c.db, [&] {
        std::vector<row> have = c.db.query("SELECT id, player, state FROM runs WHERE sha256 = $1", {sha});
        if (!have.empty()) {
            // The same bytes again: the same run, if it is this player's.
            status = have[0].text(1) == key ? 200 : 409;
            id = have[0].number(0);
            state = have[0].text(2);
            return;
        }
        status = 202;
        knowplayer(c.db, key, name, now);
        std::vector<row> made = c.db.query(
            "INSERT INTO runs (sha256, bytes, player, stage, uploaded, state) VALUES ($1, $2, $3, $4, $5,"
            " 'queued') RETURNING id",
            {sha, param::bytes(recording), key, stage.empty() ? param() : param(stage), now});
        id = made[0].number(0);
        // The job names the run by its number as text, and the row and its job are committed
        // together.
        queuejob(c.db, "verify", std::to_string(id), now);
    });
    if (status == 409) return error(409, "otherplayer", "this recording is already on the board, another player's");
    return answer(status, {{"run", id}, {"state", state}, {"url", "/api/v1/runs/" + std::to_string(id)}});
}

// Reads a run's number from 1 to 2^53. Up to there a double holds every whole number exactly,
// which suits JSON readers that keep numbers as doubles.
bool runid(const std::string& text, long long& id) { return wholenumber(text, 1, 1LL << 53, id); }

// Shows a run in any state unless it is hidden. Fields that verifying fills are null until then,
// and rank stays null for a run that is no clear.
response getrun(const call& c)
{
    long long id = 0;
    if (!runid(c.path[3], id)) return error(404, "norun", "a run is named by its number");
    std::vector<row> rows = c.db.query(
        std::string("SELECT r.id, r.state, r.stage, r.recording, r.outcome, r.score, r.frames, r.deaths, r.clear,"
                    " r.atpar, r.record, r.line, r.reason, r.rules, r.game, r.verifier, r.uploaded, r.verified,"
                    " r.author, r.hidden, ") +
            playercolumns + " FROM runs r JOIN players p ON p.key = r.player WHERE r.id = $1",
        {id});
    if (rows.empty()) return error(404, "norun", "there is no such run");
    // The columns are counted by hand: 0 to 19 are the run's own, in the order of the SELECT, and
    // the player starts at 20.
    const row& r = rows[0];
    if (r.number(19)) return error(410, "hidden", "a moderator has hidden this run");
    json j = {{"run", id},
              {"state", r.text(1)},
              {"stage", maybetext(r, 2)},
              {"recording", maybetext(r, 3)},
              {"outcome", maybetext(r, 4)},
              {"score", maybe(r, 5)},
              {"frames", maybe(r, 6)},
              {"deaths", maybe(r, 7)},
              {"clear", r.number(8) != 0},
              {"atpar", r.number(9) != 0},
              {"record", r.number(10) != 0},
              {"line", maybe(r, 11)},
              {"reason", maybetext(r, 12)},
              {"rules", maybe(r, 13)},
              {"game", maybetext(r, 14)},
              {"verifier", maybetext(r, 15)},
              {"uploaded", iso(r, 16)},
              {"verified", iso(r, 17)},
              {"author", r.number(18) != 0},
              {"player", playerjson(r, 20)},
              {"file", "/api/v1/runs/" + std::to_string(id) + "/recording"},
              {"rank", nullptr}};
    // The rank is one more than the number of visible clears that go before this one, so three
    // better runs make it fourth. Campaign runs go by the higher score and others by fewer frames
    // on the same stage; ties go by verified and then id, as on the boards.
    if (r.number(8)) {
        std::vector<row> better;
        if (r.text(3) == "campaign")
            better = c.db.query(
                "SELECT COUNT(*) FROM runs b WHERE b.recording = 'campaign' AND b.clear = 1 AND"
                " b.hidden = 0 AND (b.score > $1 OR (b.score = $1 AND (b.verified < $2 OR"
                " (b.verified = $2 AND b.id < $3))))",
                {r.number(5), r.number(17), id});
        else
            better = c.db.query(
                "SELECT COUNT(*) FROM runs b WHERE b.stage = $4 AND b.clear = 1 AND b.hidden = 0 AND"
                " (b.frames < $1 OR (b.frames = $1 AND (b.verified < $2 OR"
                " (b.verified = $2 AND b.id < $3))))",
                {r.number(6), r.number(17), id, r.text(2)});
        j["rank"] = better[0].number(0) + 1;
    }
    if (r.text(1) == "verified") j["meaning"] = verifiedmeaning;
    return answer(200, j);
}

response runrecording(const call& c)
{
    long long id = 0;
    std::vector<row> rows;
    // A malformed number leaves `rows` empty and gets the same 404 as an unknown run.
    if (runid(c.path[3], id)) rows = c.db.query("SELECT bytes, hidden, sha256 FROM runs WHERE id = $1", {id});
    if (rows.empty()) return error(404, "norun", "there is no such run");
    if (rows[0].number(1)) return error(410, "hidden", "a moderator has hidden this run");
    return storedfile("text/plain; charset=utf-8", rows[0].text(0), rows[0].text(2), forever);
}

// Like stageboard but over whole campaigns: the highest score comes first, and ties go by verified
// and then id, as getrun counts them.
response campaignboard(const call& c)
{
    page p;
    response bad;
    if (!readpage(c.q, p, bad)) return bad;
    std::vector<row> rows =
        c.db.query(std::string("SELECT r.id, r.score, r.frames, r.deaths, r.verified, ") + playercolumns +
                       " FROM runs r JOIN players p ON p.key = r.player"
                       " WHERE r.recording = 'campaign' AND r.clear = 1 AND r.hidden = 0"
                       " ORDER BY r.score DESC, r.verified, r.id LIMIT $1 OFFSET $2",
                   {p.limit + 1, p.offset});
    json items = json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        items.push_back({{"rank", p.offset + static_cast<long long>(i) + 1},
                         {"run", r.number(0)},
                         {"score", r.number(1)},
                         {"frames", r.number(2)},
                         {"deaths", r.number(3)},
                         {"verified", iso(r, 4)},
                         {"player", playerjson(r, 5)},
                         {"recording", "/api/v1/runs/" + r.text(0) + "/recording"}});
    }
    json j = paged(items, p);
    j["verified"] = verifiedmeaning;
    return answer(200, j);
}

response records(const call& c)
{
    page p;
    response bad;
    if (!readpage(c.q, p, bad)) return bad;
    // The LEFT JOIN keeps runs that have no stage. For them s.hidden is null, so the condition has
    // to allow null or they would all drop out. A run on a hidden stage is left out even if it is
    // visible itself.
    std::vector<row> rows = c.db.query(
        std::string("SELECT r.id, r.stage, r.recording, r.frames, r.score, r.verified, s.title, ") + playercolumns +
            " FROM runs r JOIN players p ON p.key = r.player LEFT JOIN stages s ON s.sha256 = r.stage"
            " WHERE r.record = 1 AND r.hidden = 0 AND (s.hidden IS NULL OR s.hidden = 0)"
            " ORDER BY r.verified DESC, r.id DESC LIMIT $1 OFFSET $2",
        {p.limit + 1, p.offset});
    json items = json::array();
    for (const row& r : rows)
        items.push_back({{"run", r.number(0)},
                         {"stage", maybetext(r, 1)},
                         {"title", maybetext(r, 6)},
                         {"recording", r.text(2)},
                         {"frames", r.number(3)},
                         {"score", maybe(r, 4)},
                         {"verified", iso(r, 5)},
                         {"player", playerjson(r, 7)}});
    return answer(200, paged(items, p));
}

// ---- players

bool knownplayer(const call& c, const std::string& key, row& into, response& bad)
{
    std::vector<row> rows = sha256like(key) ? c.db.query(std::string("SELECT ") + playercolumns +
                                                             ", p.firstseen FROM players p"
                                                             " WHERE p.key = $1",
                                                         {key})
                                            : std::vector<row>{};
    if (rows.empty()) {
        bad = error(404, "noplayer", "there is no such player");
        return false;
    }
    into = rows[0];
    return true;
}

response getplayer(const call& c)
{
    row p;
    response bad;
    if (!knownplayer(c, c.path[3], p, bad)) return bad;
    const std::string& key = c.path[3];
    // Three subqueries in one SELECT always give one row. The two counts are 0 when nothing is
    // there, and the best campaign run is null.
    std::vector<row> counts = c.db.query(
        "SELECT (SELECT COUNT(*) FROM stages WHERE author = $1 AND hidden = 0),"
        " (SELECT COUNT(*) FROM runs WHERE player = $1 AND hidden = 0),"
        " (SELECT id FROM runs WHERE player = $1 AND recording = 'campaign' AND clear = 1 AND hidden = 0"
        " ORDER BY score DESC, verified, id LIMIT 1)",
        {key});
    json j = playerjson(p, 0);
    j["firstseen"] = iso(p, 4);
    j["stages"] = counts[0].number(0);
    j["runs"] = counts[0].number(1);
    j["campaign"] = counts[0].null(2) ? json(nullptr) : entryjson(c.db, counts[0].number(2));
    j["lists"] = {{"stages", "/api/v1/players/" + key + "/stages"},
                  {"runs", "/api/v1/players/" + key + "/runs"},
                  {"bests", "/api/v1/players/" + key + "/bests"}};
    return answer(200, j);
}

// Shows the player's stages in every state, unlike liststages, so one still being proved or
// refused appears here. Hidden ones are left out.
response playerstages(const call& c)
{
    row p;
    page pg;
    response bad;
    if (!knownplayer(c, c.path[3], p, bad) || !readpage(c.q, pg, bad)) return bad;
    std::vector<row> rows = c.db.query(std::string("SELECT ") + stagecolumns +
                                           " FROM stages s LEFT JOIN players a ON a.key = s.author"
                                           " WHERE s.author = $1 AND s.hidden = 0"
                                           " ORDER BY s.uploaded DESC, s.sha256 LIMIT $2 OFFSET $3",
                                       {c.path[3], pg.limit + 1, pg.offset});
    json items = json::array();
    for (const row& r : rows) items.push_back(stagejson(c.db, r));
    return answer(200, paged(items, pg));
}

// The player's visible runs in every state, the newest first by id; results are null for those not
// verified yet.
response playerruns(const call& c)
{
    row p;
    page pg;
    response bad;
    if (!knownplayer(c, c.path[3], p, bad) || !readpage(c.q, pg, bad)) return bad;
    std::vector<row> rows = c.db.query(
        "SELECT id, state, stage, recording, outcome, score, frames, clear, uploaded, verified FROM runs"
        " WHERE player = $1 AND hidden = 0 ORDER BY id DESC LIMIT $2 OFFSET $3",
        {c.path[3], pg.limit + 1, pg.offset});
    json items = json::array();
    for (const row& r : rows)
        items.push_back({{"run", r.number(0)},
                         {"state", r.text(1)},
                         {"stage", maybetext(r, 2)},
                         {"recording", maybetext(r, 3)},
                         {"outcome", maybetext(r, 4)},
                         {"score", maybe(r, 5)},
                         {"frames", maybe(r, 6)},
                         {"clear", r.number(7) != 0},
                         {"uploaded", iso(r, 8)},
                         {"verified", iso(r, 9)},
                         {"url", "/api/v1/runs/" + r.text(0)}});
    return answer(200, paged(items, pg));
}

response playerbests(const call& c)
{
    row p;
    page pg;
    response bad;
    if (!knownplayer(c, c.path[3], p, bad) || !readpage(c.q, pg, bad)) return bad;
    // Per stage, the player's best clear: no clear of theirs on that stage beats it.
    std::vector<row> rows = c.db.query(
        "SELECT r.id, r.stage, s.title, r.frames, r.deaths, r.atpar, r.verified, s.par FROM runs r"
        " JOIN stages s ON s.sha256 = r.stage"
        " WHERE r.player = $1 AND r.clear = 1 AND r.hidden = 0 AND s.hidden = 0 AND NOT EXISTS ("
        "  SELECT 1 FROM runs b WHERE b.player = r.player AND b.stage = r.stage AND b.clear = 1 AND b.hidden = 0"
        "  AND (b.frames < r.frames OR (b.frames = r.frames AND (b.verified < r.verified OR"
        "  (b.verified = r.verified AND b.id < r.id)))))"
        " ORDER BY s.title, r.stage LIMIT $2 OFFSET $3",
        {c.path[3], pg.limit + 1, pg.offset});
    json items = json::array();
    for (const row& r : rows)
        items.push_back({{"run", r.number(0)},
                         {"stage", r.text(1)},
                         {"title", r.text(2)},
                         {"frames", r.number(3)},
                         {"deaths", r.number(4)},
                         {"atpar", r.number(5) != 0},
                         {"verified", iso(r, 6)},
                         {"par", maybe(r, 7)}});
    return answer(200, paged(items, pg));
}

// ---- reports and moderation

// The target of a report or a moderator's action: "stage", "run" or "player" and its id, when it exists.
bool target(const call& c, const std::string& what, const std::string& id, response& bad)
{
    std::vector<row> rows;
    long long number = 0;
    if (what == "stage" && sha256like(id))
        rows = c.db.query("SELECT 1 FROM stages WHERE sha256 = $1", {id});
    else if (what == "run" && runid(id, number))
        rows = c.db.query("SELECT 1 FROM runs WHERE id = $1", {number});
    else if (what == "player" && sha256like(id))
        rows = c.db.query("SELECT 1 FROM players WHERE key = $1", {id});
    else if (what != "stage" && what != "run" && what != "player") {
        bad = error(400, "badwhat", "\"what\" is stage, run or player");
        return false;
    }
    if (rows.empty()) {
        bad = error(404, "notarget", "there is no such " + what);
        return false;
    }
    return true;
}

// Keeps a signed report with a reason of at most 500, and changes nothing about what it names.
response postreport(const call& c)
{
    response bad;
    std::string key = signer(c, bad);
    if (key.empty()) return bad;
    json body;
    std::string what, id, reason;
    if (!readbody(c, body, bad) || !textfield(body, "what", what, true, bad) || !textfield(body, "id", id, true, bad) ||
        !textfield(body, "reason", reason, true, bad))
        return bad;
    std::string why = textproblem(reason, 500);
    if (!why.empty() || reason.empty()) return error(400, "badreason", "the reason: " + (why.empty() ? "empty" : why));
    if (!target(c, what, id, bad)) return bad;
    long long made = 0;
    transaction(c.db, [&] {
        made = c.db.query(
                       "INSERT INTO reports (reporter, what, target, reason, made) VALUES ($1, $2, $3, $4, $5)"
                       " RETURNING id",
                       {key, what, id, reason, c.board.now()})[0]
                   .number(0);
    });
    return answer(201, {{"report", made}});
}

// A GET that must be signed as well, with its body as part of the signed message, because the
// answer is for moderators alone.
response listreports(const call& c)
{
    response bad;
    std::string key = signer(c, bad);
    if (key.empty()) return bad;
    if (!moderator(c, key)) return error(403, "notmoderator", "only the board's moderators read the reports");
    page p;
    if (!readpage(c.q, p, bad)) return bad;
    std::vector<row> rows =
        c.db.query("SELECT id, reporter, what, target, reason, made FROM reports ORDER BY id DESC LIMIT $1 OFFSET $2",
                   {p.limit + 1, p.offset});
    json items = json::array();
    for (const row& r : rows)
        items.push_back({{"report", r.number(0)},
                         {"reporter", {{"key", r.text(1)}, {"fingerprint", fingerprint(r.text(1))}}},
                         {"what", r.text(2)},
                         {"id", r.text(3)},
                         {"reason", r.text(4)},
                         {"made", iso(r, 5)}});
    return answer(200, paged(items, p));
}

// Hides or restores a stage, a run or a player's name, and writes the audit entry in the same
// transaction, so no change stands without its record. An action that changes nothing is written
// down too.
response moderate(const call& c)
{
    response bad;
    std::string key = signer(c, bad);
    if (key.empty()) return bad;
    if (!moderator(c, key)) return error(403, "notmoderator", "only the board's moderators hide and restore");
    json body;
    std::string action, what, id, reason;
    if (!readbody(c, body, bad) || !textfield(body, "action", action, true, bad) ||
        !textfield(body, "what", what, true, bad) || !textfield(body, "id", id, true, bad) ||
        !textfield(body, "reason", reason, true, bad))
        return bad;
    if (action != "hide" && action != "restore") return error(400, "badaction", "\"action\" is hide or restore");
    std::string why = textproblem(reason, 500);
    if (!why.empty()) return error(400, "badreason", "the reason: " + why);
    if (!target(c, what, id, bad)) return bad;
    const int hidden = action == "hide" ? 1 : 0;
    long long audit = 0;
    transaction(c.db, [&] {
        if (what == "stage") {
            c.db.query("UPDATE stages SET hidden = $1 WHERE sha256 = $2", {hidden, id});
        } else if (what == "player") {
            // Hides the name alone; the player's runs and stages stay on the boards under key and
            // fingerprint.
            c.db.query("UPDATE players SET namehidden = $1 WHERE key = $2", {hidden, id});
        } else {
            // A clear hidden or restored changes its stage's count of clears.
            std::vector<row> changed = c.db.query(
                "UPDATE runs SET hidden = $1 WHERE id = $2 AND hidden <> $1"
                " RETURNING stage, clear",
                {hidden, std::stoll(id)});
            // Runs without a stage, and runs that are no clear, were never part of a stage's
            // count. Hiding a clear adds -1, restoring it adds 1.
            if (!changed.empty() && !changed[0].null(0) && changed[0].number(1))
                c.db.query("UPDATE stages SET clears = clears + $1 WHERE sha256 = $2",
                           {hidden ? -1 : 1, changed[0].text(0)});
        }
        audit = c.db.query(
                        "INSERT INTO audit (moderator, action, what, target, reason, made) VALUES ($1, $2, $3, $4,"
                        " $5, $6) RETURNING id",
                        {key, action, what, id, reason, c.board.now()})[0]
                    .number(0);
    });
    return answer(200, {{"audit", audit}, {"action", action}, {"what", what}, {"id", id}});
}

// Readable by anyone, without a signature: who did what to which target, and why.
response auditlog(const call& c)
{
    page p;
    response bad;
    if (!readpage(c.q, p, bad)) return bad;
    std::vector<row> rows = c.db.query(
        "SELECT id, moderator, action, what, target, reason, made FROM audit ORDER BY id DESC LIMIT $1 OFFSET $2",
        {p.limit + 1, p.offset});
    json items = json::array();
    for (const row& r : rows)
        items.push_back({{"audit", r.number(0)},
                         {"moderator", {{"key", r.text(1)}, {"fingerprint", fingerprint(r.text(1))}}},
                         {"action", r.text(2)},
                         {"what", r.text(3)},
                         {"id", r.text(4)},
                         {"reason", r.text(5)},
                         {"made", iso(r, 6)}});
    return answer(200, paged(items, p));
}

// ------------------------------------------------------------ routes

struct route {
    const char* method;
    std::vector<const char*> pattern;  // "*" stands for any one segment
    bool upload;                       // counts against the uploads per address
    response (*run)(const call&);
    bool cached = false;  // a read whose answer depends on the database alone, kept while it is unchanged
};

const std::vector<route>& routes()
{
    // Built once, at the first call. Mark a read as cached only if its answer follows from the
    // database and the target alone, because the cache key holds nothing else. The list of reports
    // depends on who signs, so it must stay uncached, and health has to reach the database each
    // time.
    static const std::vector<route> table = {
        {"GET", {"api", "v1"}, false, info},
        {"GET", {"api", "v1", "health"}, false, health},
        {"GET", {"api", "v1", "stages"}, false, liststages, true},
        {"POST", {"api", "v1", "stages"}, true, poststage},
        {"GET", {"api", "v1", "stages", "*"}, false, getstage, true},
        {"GET", {"api", "v1", "stages", "*", "file"}, false, stagefile, true},
        {"GET", {"api", "v1", "stages", "*", "board"}, false, stageboard, true},
        {"GET", {"api", "v1", "stages", "*", "picture"}, false, stagepicture, true},
        {"POST", {"api", "v1", "runs"}, true, postrun},
        {"GET", {"api", "v1", "runs", "*"}, false, getrun, true},
        {"GET", {"api", "v1", "runs", "*", "recording"}, false, runrecording, true},
        {"GET", {"api", "v1", "campaign"}, false, campaignboard, true},
        {"GET", {"api", "v1", "records"}, false, records, true},
        {"GET", {"api", "v1", "players", "*"}, false, getplayer, true},
        {"GET", {"api", "v1", "players", "*", "stages"}, false, playerstages, true},
        {"GET", {"api", "v1", "players", "*", "runs"}, false, playerruns, true},
        {"GET", {"api", "v1", "players", "*", "bests"}, false, playerbests, true},
        {"POST", {"api", "v1", "reports"}, true, postreport},
        {"GET", {"api", "v1", "reports"}, false, listreports},
        {"POST", {"api", "v1", "moderation"}, true, moderate},
        {"GET", {"api", "v1", "moderation"}, false, auditlog, true},
    };
    return table;
}

// Compares segment by segment, and the count must be equal, so "*" stands for exactly one segment
// and never for a rest of the path.
bool matches(const route& r, const std::vector<std::string>& path)
{
    if (r.pattern.size() != path.size()) return false;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (std::string(r.pattern[i]) != "*" && path[i] != r.pattern[i]) return false;
    return true;
}

}  // namespace

// Lets code outside this unnamed namespace refuse with the same 429 that the handlers use.
response ratelimited(int retryafter) { return limited(retryafter); }

// Runs a read from within the program, by the same path as a request from outside. It has no
// headers, so a call that needs a signature answers 401.
response apiget(const std::string& target, boardcontext& b) { return handleapi({"GET", target, {}, "", ""}, b); }

response handleapi(const request& r, boardcontext& b)
{
    try {
        int retry = 0;
        std::vector<std::string> path;
        query q;
        if (r.target.size() > 4096 || !splittarget(r.target, path, q))
            return error(400, "badtarget", "the request's path cannot be read");
        // Methods of the routes that fit the path but not the method. If any are found the answer
        // is 405 with an Allow header, which HTTP asks for, and not 404.
        std::vector<std::string> allowed;
        for (const route& candidate : routes()) {
            if (!matches(candidate, path)) continue;
            if (r.method != candidate.method) {
                allowed.emplace_back(candidate.method);
                continue;
            }
            if (candidate.upload) {
                // Taken once for the request, outside the loop below, so a second attempt costs
                // the address no second token. This and the size check also come before a
                // connection is taken.
                if (!b.limits.take("uploads " + r.address, b.config.uploadsperaddress, b.now(), retry))
                    return limited(retry);
                if (r.body.size() > largestbody)
                    return error(413, "toolarge", "a body is at most " + std::to_string(largestbody) + " bytes");
            }
            // Connections kept from before the database went away fail once: the
            // call runs again on a new one (every call may, an upload's same bytes
            // being the same upload).
            for (int attempt = 1;; ++attempt) {
                try {
                    // A hit in the cache needs a connection as well, because the key begins with
                    // the database's change mark. The lease ends with this block, on return or on
                    // an exception.
                    pool::lease db = b.db.take();
                    if (!candidate.cached || b.config.cachemilliseconds <= 0)
                        return candidate.run(call{r, path, q, b, *db});
                    // Taken before the answer is read: a commit while it is read makes it another.
                    const std::string key = db->changes() + "\n" + r.target;
                    response kept;
                    if (b.answers.find(key, b.now(), b.config.cachemilliseconds, kept)) return kept;
                    kept = candidate.run(call{r, path, q, b, *db});
                    // Refusals that a handler returns, such as 404 or 410, are kept like any other
                    // answer; errors that are thrown never get here.
                    b.answers.keep(key, b.now(), kept);
                    return kept;
                } catch (const dberror& e) {
                    // Only a lost database is worth another try, and just one: the second failure
                    // goes to the outer catch and becomes a 503.
                    if (!e.unavailable || attempt > 1) throw;
                    // Drops the idle connections, which are likely dead too, so that the next
                    // attempt does not draw one of them. The failed lease has been destroyed by
                    // now, since the inner block is left before the catch runs.
                    b.db.forgetidle();
                }
            }
        }
        if (!allowed.empty()) {
            std::string list;
            for (const std::string& m : allowed) list += (list.empty() ? "" : ", ") + m;
            response no = error(405, "badmethod", "this path takes " + list);
            no.headers.emplace_back("Allow", list);
            return no;
        }
        return error(404, "nopath", "there is no such call; the API is described at /api/v1");
    } catch (const dberror& e) {
        // The client may try these again, so it gets a 503 with a wait of 5 seconds. Other
        // database errors are written to stderr, and the client sees a plain 500 without their
        // text.
        if (e.unavailable || e.retry) {
            response r = error(503, "unavailable", "the board's database cannot be reached; try again soon");
            r.headers.emplace_back("Retry-After", "5");
            return r;
        }
        std::fprintf(stderr, "evneb-board: %s\n", e.what());
        return error(500, "fault", "the board failed to answer");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "evneb-board: %s\n", e.what());
        return error(500, "fault", "the board failed to answer");
    }
}

}  // namespace board
