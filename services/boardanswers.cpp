/*
 * Turns the JSON text of a board's answers into plain structs, or refuses it with a reason. Each
 * public reader of an answer first runs parse, which bounds the nesting and insists on an object,
 * then takes the fields through `fields`, whose readers check kind and range and write the reason
 * into the caller's `problem`. Results are built in locals and copied to `into` only at the end,
 * so a refused answer leaves the caller's earlier value alone. A `where` prefix is handed down and
 * grows on the way, giving reasons such as "item 3: its author 'key' is missing".
 */
#include "services/boardanswers.h"

#include "services/datafiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace services {

namespace {

using json = nlohmann::json;

// Far deeper than any answer of the board nests.
constexpr int deepest = 16;

// The deepest nesting of arrays and objects, strings passed over; read
// before the parser sees the text.
int nesting(const std::string& text)
{
    // {"a":[1,"]"]} gives 2, as the bracket inside the string is not counted. Stray closers can
    // take `depth` below zero, but the parser stops at the first of them anyway.
    int depth = 0, most = 0;
    bool instring = false, escaped = false;
    for (char c : text) {
        if (instring) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                instring = false;
            continue;
        }
        if (c == '"') instring = true;
        if (c == '[' || c == '{') most = std::max(most, ++depth);
        if (c == ']' || c == '}') --depth;
    }
    return most;
}

bool parse(const std::string& body, json& into, std::string& problem)
{
    if (nesting(body) > deepest) {
        problem = "the answer nests too deep";
        return false;
    }
    // No callback and no exceptions: text that does not parse comes back as a discarded value,
    // tested next.
    into = json::parse(body, nullptr, false);
    if (into.is_discarded()) {
        problem = "the answer is not JSON";
        return false;
    }
    if (!into.is_object()) {
        problem = "the answer is not a JSON object";
        return false;
    }
    return true;
}

// Each reader of a field: false with the field's name in `problem`.
struct fields {
    // Both are references, so a `fields` must not outlive the answer it reads or the caller's
    // `problem`.
    const json& object;
    std::string& problem;
    std::string where;

    // Returns false in every case, so that a reader can name the fault and fail in one statement.
    bool bad(const char* name, const char* what)
    {
        problem = where + "'" + name + "' " + what;
        return false;
    }
    // Null only when the field is absent; a field given as JSON null still returns a pointer,
    // which is why callers test is_null() as well.
    const json* find(const char* name)
    {
        const auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }
    // With `optional`, a missing or null field succeeds as 0 even when 0 lies below `low`: a
    // reply's run has a low bound of 1, and 0 then means none.
    bool number(const char* name, long long low, long long high, long long& into, bool optional = false)
    {
        const json* v = find(name);
        if (!v || v->is_null()) {
            into = 0;
            return optional || bad(name, "is missing");
        }
        if (!v->is_number_integer()) return bad(name, "is not a whole number");
        // An unsigned value too large for long long turns negative here, and the low bounds in use
        // (0 and 1) refuse it.
        const long long n = v->get<long long>();
        if (n < low || n > high) return bad(name, "is out of range");
        into = n;
        return true;
    }
    // The type of `into` picks the overload. The bounds are ints, so once the wide reader has
    // accepted the value the cast loses nothing.
    bool number(const char* name, int low, int high, int& into, bool optional = false)
    {
        long long n = 0;
        if (!number(name, static_cast<long long>(low), static_cast<long long>(high), n, optional)) return false;
        into = static_cast<int>(n);
        return true;
    }
    bool flag(const char* name, bool& into)
    {
        const json* v = find(name);
        if (!v || !v->is_boolean()) return bad(name, "is not true or false");
        into = v->get<bool>();
        return true;
    }
    bool text(const char* name, std::size_t longest, std::string& into, bool optional = false)
    {
        const json* v = find(name);
        if (!v || v->is_null()) {
            into.clear();
            return optional || bad(name, "is missing");
        }
        if (!v->is_string()) return bad(name, "is not a text");
        const std::string& s = v->get_ref<const std::string&>();
        // Two limits: a text over 4096 bytes refuses the answer, while one merely longer than
        // `longest` is cut by plaintext.
        if (s.size() > 4096) return bad(name, "is too long");
        into = plaintext(s, longest);
        return true;
    }
    bool hash(const char* name, std::string& into)
    {
        const json* v = find(name);
        if (!v || !v->is_string() || !contenthashword(v->get<std::string>()))
            return bad(name, "is not a SHA-256 of 64 lower-case hexadecimal digits");
        into = v->get<std::string>();
        return true;
    }
};

bool hexword(const std::string& word, std::size_t length)
{
    return word.size() == length && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool readplayer(const json& v, boardplayer& into, std::string& problem, const std::string& where)
{
    if (!v.is_object()) {
        problem = where + "is not a player";
        return false;
    }
    fields f{v, problem, where};
    std::string key, fingerprint;
    if (!f.text("key", 64, key) || !f.text("fingerprint", 8, fingerprint) || !f.text("name", 12, into.name, true))
        return false;
    if (!hexword(key, 64) || !hexword(fingerprint, 8)) {
        problem = where + "names a player by a key that is not one";
        return false;
    }
    into.key = key;
    into.fingerprint = fingerprint;
    return true;
}

// `ranked` makes the rank required; without it the rank is not read and keeps its default of 0.
bool readrun(const json& v, boardrun& into, std::string& problem, const std::string& where, bool ranked)
{
    if (!v.is_object()) {
        problem = where + "is not a run";
        return false;
    }
    fields f{v, problem, where};
    const json* player = f.find("player");
    // The chain stops at its first failure. A missing player is the one failure that writes no
    // reason, and it is told apart by `problem` still being empty, so `problem` must be empty on
    // entry.
    if (!f.number("run", 1LL, 1LL << 53, into.run) || !f.number("frames", 0, 10000000, into.frames) ||
        !f.number("deaths", 0, 10000000, into.deaths) || !f.flag("atpar", into.atpar) ||
        (ranked && !f.number("rank", 1, 1000000000, into.rank)) || !player ||
        !readplayer(*player, into.player, problem, where + "its player "))
        return problem.empty() ? f.bad("player", "is missing") : false;
    std::string recording;
    if (!f.text("recording", 200, recording, true)) return false;
    if (!recording.empty() && !recordingpath(recording)) return f.bad("recording", "is not a run's recording");
    // An answer without a recording gets the usual path built from its id: run 57 becomes
    // /api/v1/runs/57/recording.
    into.recording = recording.empty() ? "/api/v1/runs/" + std::to_string(into.run) + "/recording" : recording;
    return true;
}

// `items` is set to point into `answer`, so the caller must keep `answer` alive and unchanged
// while it walks the list.
bool readitems(const json& answer, std::string& problem, const json*& items)
{
    const auto it = answer.find("items");
    if (it == answer.end() || !it->is_array()) {
        problem = "the answer has no list of 'items'";
        return false;
    }
    if (it->size() > static_cast<std::size_t>(mostboarditems)) {
        problem = "the answer lists more than " + std::to_string(mostboarditems) + " items";
        return false;
    }
    items = &*it;
    return true;
}

bool readstage(const json& v, boardstage& into, std::string& problem, const std::string& where)
{
    if (!v.is_object()) {
        problem = where + "is not a stage";
        return false;
    }
    fields f{v, problem, where};
    // The order matters: `proven` is read before `par`, because a stage that is not proven may
    // leave its par out, and a proven one may not.
    if (!f.hash("sha256", into.sha256) || !f.text("title", longestboardtitle, into.title) ||
        !f.number("campaign", 0, 4, into.campaign) || !f.flag("proven", into.proven) ||
        !f.number("par", 0, 1000000, into.par, !into.proven) || !f.number("clears", 0, 1000000000, into.clears) ||
        !f.number("plays", 0, 1000000000, into.plays))
        return false;
    // An absent or null author means none; anything else must read as a whole player or the stage
    // is refused. The best below follows the same rule.
    const json* author = f.find("author");
    into.hasauthor = author && !author->is_null();
    if (into.hasauthor && !readplayer(*author, into.author, problem, where + "its author ")) return false;
    const json* best = f.find("best");
    into.hasbest = best && !best->is_null();
    if (into.hasbest && !readrun(*best, into.best, problem, where + "its best ", false)) return false;
    return true;
}

}  // namespace

std::string plaintext(const std::string& text, std::size_t longest)
{
    std::string plain;
    for (unsigned char c : text) {
        if (plain.size() >= longest) break;
        // A character of several bytes is one '?'.
        if (c >= 0x80 && c < 0xc0) continue;
        plain += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return plain;
}

bool recordingpath(const std::string& path)
{
    const std::string head = "/api/v1/runs/", tail = "/recording";
    // Leaves room for an id of 1 to 16 digits, enough for the largest run id readrun accepts (1 <<
    // 53). It also keeps head and tail from overlapping and makes id[0] below valid.
    if (path.size() <= head.size() + tail.size() || path.size() > head.size() + tail.size() + 16) return false;
    if (path.compare(0, head.size(), head) != 0 || path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string id = path.substr(head.size(), path.size() - head.size() - tail.size());
    // A leading zero is refused, so each run has one spelling: 57 passes, 057 and 0 do not.
    return id[0] != '0' && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool readstagelist(const std::string& body, std::vector<boardstage>& into, std::string& problem)
{
    json answer;
    const json* items = nullptr;
    if (!parse(body, answer, problem) || !readitems(answer, problem, items)) return false;
    std::vector<boardstage> read;
    // One bad item refuses the whole list; items are numbered from 1 in the reason. An empty list
    // is a good answer.
    for (std::size_t i = 0; i < items->size(); ++i) {
        boardstage s;
        if (!readstage((*items)[i], s, problem, "item " + std::to_string(i + 1) + ": ")) return false;
        read.push_back(s);
    }
    into = read;
    return true;
}

bool readstageboard(const std::string& body, std::vector<boardrun>& into, std::string& problem)
{
    json answer;
    const json* items = nullptr;
    if (!parse(body, answer, problem) || !readitems(answer, problem, items)) return false;
    std::vector<boardrun> read;
    for (std::size_t i = 0; i < items->size(); ++i) {
        boardrun r;
        // On a stage's board every run must carry a rank, hence the `true`.
        if (!readrun((*items)[i], r, problem, "item " + std::to_string(i + 1) + ": ", true)) return false;
        read.push_back(r);
    }
    into = read;
    return true;
}

bool readboardreply(int status, const std::string& body, boardreply& into, std::string& problem)
{
    json answer;
    // The body is parsed before the status is looked at, so an error page that is not JSON is
    // reported as such, whatever its status.
    if (!parse(body, answer, problem)) return false;
    fields f{answer, problem, ""};
    boardreply r;
    if (status == 200 || status == 202) {
        r.taken = true;
        if (!f.text("state", 20, r.state)) return false;
        const json* stage = f.find("stage");
        // A stage that is absent or not a string is left empty; a string must be a full hash. The
        // check below then asks for a stage or a run.
        if (stage && stage->is_string() && !f.hash("stage", r.stage)) return false;
        if (!f.number("run", 1LL, 1LL << 53, r.run, true)) return false;
        if (r.stage.empty() && r.run == 0) {
            problem = "the answer names neither a stage nor a run";
            return false;
        }
        // The stage wins when both are named. Run 57 in state "queued" alone reads "THE BOARD HAS
        // THE RUN (57): queued".
        r.said = r.stage.empty() ? "THE BOARD HAS THE RUN (" + std::to_string(r.run) + "): " + r.state
                                 : "THE BOARD HAS THE STAGE: " + r.state;
    } else {
        // Only 4xx and 5xx count as the board refusing; any other status, such as 302, fails the
        // read, so the caller does not take it for a refusal.
        if (status < 400 || status > 599) {
            problem = "the board answered with status " + std::to_string(status);
            return false;
        }
        if (!f.text("error", 20, r.error) || !f.text("message", longestboardmessage, r.message)) return false;
        r.said = "THE BOARD SAID NO (" + r.error + "): " + r.message;
    }
    into = r;
    return true;
}

}  // namespace services
