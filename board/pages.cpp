/*
 * Answers requests for the board's HTML pages and the files they load. handlepage splits the
 * target, turns away methods other than GET and HEAD, and hands the path to webfile or to the
 * first route that fits. The stage, player and run pages, the home page and the list get their
 * data as JSON through fetch, which asks the API inside this process, so a refusal there becomes
 * an error page here. Small helpers turn that JSON into pieces of HTML, and pageanswer wraps the
 * result with its headers. Documents take another way: documentpage reworks a ready HTML fragment
 * from the web folder.
 */
#include "board/pages.h"

#include "board/html.h"
#include "board/settings.h"
#include "board/targets.h"
#include "services/datafiles.h"
#include "services/stagefiles.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cctype>
#include <map>

namespace board {

using json = nlohmann::json;
using html::escape;

namespace {

// A request, read.
struct call {
    // A reference, so a call must not outlive its request; handlepage makes one for each request
    // and drops it when the answer is ready.
    const request& req;
    std::vector<std::string> path;  // the decoded segments
    query q;
};

// ------------------------------------------------------------ answers

// What every page is sent with: its type, and a policy that lets the page
// load nothing but the board's own files (a stranger's text can never
// bring a script of its own).
const char* const pagepolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// The pages built here, error pages included, go out through this function and so carry the same
// policy. The content is finished markup: whoever builds it must already have escaped the text in
// it. The title is plain text, as in "EV & NEB board".
response pageanswer(int status, const std::string& title, const std::string& content)
{
    response r;
    r.status = status;
    r.type = "text/html; charset=utf-8";
    r.body = html::page(title, content);
    r.headers.emplace_back("Content-Security-Policy", pagepolicy);
    // no-cache lets a browser keep the page but makes it ask again before showing it, since boards
    // and counts change with each verified run.
    r.headers.emplace_back("Cache-Control", "no-cache");
    r.headers.emplace_back("Referrer-Policy", "same-origin");
    return r;
}

// Takes the message as plain text and escapes it, so markup passed in would show as text. A status
// without a title in the table gets a general one.
response errorpage(int status, const std::string& message)
{
    static const std::map<int, std::string> titles = {
        {400, "This page cannot be read"},  {404, "There is no such page"}, {405, "Pages are only read"},
        {410, "Hidden by a moderator"},     {429, "Too many requests"},     {500, "The board failed"},
        {503, "The board is not available"}};
    auto at = titles.find(status);
    response r = pageanswer(status, at == titles.end() ? "The board cannot answer" : at->second,
                            "<p>" + escape(message) + "</p>\n<p><a href=\"/\">The board's home</a></p>\n");
    // Asks the client to wait 5 seconds before it tries again.
    if (status == 503) r.headers.emplace_back("Retry-After", "5");
    return r;
}

// What the API answers for `target`; on anything but 200, `failed` is the
// page that says why (the API's own sentence).
struct fetched {
    json body;
    // Status 0, which no HTTP answer has, stands for "nothing failed"; the rest of this response
    // means something only when good() is false.
    response failed;
    bool good() const { return failed.status == 0; }
};

// Calls the API as a function, not over the network. Callers must test good() before they touch
// body, and return failed as their own answer when it is false.
fetched fetch(const std::string& target, boardcontext& b)
{
    fetched f;
    f.failed.status = 0;
    response a = apiget(target, b);
    if (a.status == 200 && a.type == "application/json") {
        // With false as the third argument the parser does not throw; a body that is not JSON
        // comes back discarded and falls through to the failure below.
        f.body = json::parse(a.body, nullptr, false);
        if (!f.body.is_discarded()) return f;
    }
    json why = json::parse(a.body, nullptr, false);
    std::string message = why.is_object() && why.contains("message") && why["message"].is_string()
                              ? why["message"].get<std::string>()
                              : "the board could not answer";
    // A 200 that gets this far could not be read as JSON, so it is shown as a 500. Other statuses
    // are kept: a 410 from the API stays a 410 and gets the title "Hidden by a moderator".
    f.failed = errorpage(a.status == 200 ? 500 : a.status, "The board says: " + message + ".");
    return f;
}

// ------------------------------------------------------------ pieces

std::string text(const json& j, const char* key, const std::string& otherwise = "")
{
    // find gives end() for a missing key and also when j is no object, so null, absent and wrongly
    // typed values all end in `otherwise` without an exception.
    auto at = j.find(key);
    return at != j.end() && at->is_string() ? at->get<std::string>() : otherwise;
}

long long number(const json& j, const char* key, long long otherwise = 0)
{
    // Whole numbers alone are taken: 12 gives 12, while 12.5, "12" and null give `otherwise`.
    auto at = j.find(key);
    return at != j.end() && at->is_number_integer() ? at->get<long long>() : otherwise;
}

// A null counts as absent, which is how the pages tell "no score" from a score of 0. The order of
// the tests matters: reading j[key] from a const object that lacks the key is undefined, so
// contains comes first.
bool has(const json& j, const char* key) { return j.is_object() && j.contains(key) && !j[key].is_null(); }

// True for a JSON true alone; a 1 or the string "true" does not count.
bool yes(const json& j, const char* key) { return has(j, key) && j[key].is_boolean() && j[key].get<bool>(); }

// Only 1 takes the singular, so 0 gives "0 frames".
std::string count(long long n, const std::string& one, const std::string& many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A player as a link to their page, with the fingerprint that tells two of
// one name apart; `nobody` when there is none (the game's own stages).
std::string player(const json& p, const std::string& nobody = "the game")
{
    // Anything but an object, such as null for a stage without an author, gives `nobody` with no
    // link.
    if (!p.is_object()) return escape(nobody);
    const std::string key = text(p, "key");
    // A hidden name is replaced by words, while the link and the fingerprint stay, so the player's
    // entries can still be told from others'.
    const std::string name = has(p, "name") ? text(p, "name") : "(name hidden)";
    return "<a href=\"/players/" + escape(key) + "\">" + escape(name) + "</a> <span class=\"fingerprint\">" +
           escape(text(p, "fingerprint")) + "</span>";
}

// Gives the bare address. Code that writes it into an attribute by hand escapes it there, as
// stagecards does.
std::string stagehref(const std::string& sha) { return "/stages/" + sha; }

std::string runhref(long long id) { return "/runs/" + std::to_string(id); }

std::string recordinghref(long long id) { return "/api/v1/runs/" + std::to_string(id) + "/recording"; }

// Plain text, not markup: whoever puts it into HTML by hand must escape it.
std::string stagetitle(const json& s)
{
    std::string title = text(s, "title");
    return title.empty() ? "(untitled)" : title;
}

// A par is shown when the stage is marked proven and has a number; a number without the proof
// still reads "not proven".
std::string par(const json& s)
{
    return yes(s, "proven") && has(s, "par") ? count(number(s, "par"), "frame", "frames") : "not proven";
}

// The watch and download links of a run.
std::string watch(long long id) { return html::link(runhref(id), "Watch"); }
std::string download(long long id)
{
    // The download attribute names the saved file, run12.rec for run 12, where the address itself
    // ends in "recording".
    return "<a href=\"" + escape(recordinghref(id)) + "\" download=\"run" + std::to_string(id) + ".rec\">Recording</a>";
}

// A run as one line: who, in how many frames, when, and where to watch it.
std::string entry(const json& e)
{
    // The API's null for a clear that has not happened ends here.
    if (!e.is_object()) return "none yet";
    // The key "player" must be there, though its value may be null, because [] on const JSON does
    // not allow a missing key. 49 frames and 1 death read "NAME, 49 frames, 1 death", followed by
    // the time and the link; with 0 deaths that part is left out.
    std::string line = player(e["player"]) + ", " + count(number(e, "frames"), "frame", "frames");
    if (number(e, "deaths")) line += ", " + count(number(e, "deaths"), "death", "deaths");
    if (has(e, "verified")) line += ", " + html::time(text(e, "verified"));
    return line + " (" + watch(number(e, "run")) + ")";
}

// Links to the page before and after this one of a list.
std::string pager(const std::string& base, const json& list, long long limit)
{
    const long long offset = number(list, "offset");
    std::string links;
    // The base may carry a query already: /stages?order=new goes on with &offset=25, a stage's own
    // address with ?offset=50.
    const std::string join = base.find('?') == std::string::npos ? "?" : "&";
    // The step back stops at the start: with a limit of 25, offset 50 leads to 25, and offset 10
    // leads to 0, not to -15.
    if (offset > 0)
        links +=
            html::link(base + join + "offset=" + std::to_string(offset > limit ? offset - limit : 0), "Earlier page");
    // The next offset is the API's own; a list without one has no further page, and with no link
    // at all the pager is empty.
    if (has(list, "next"))
        links += (links.empty() ? "" : " ") +
                 html::link(base + join + "offset=" + std::to_string(number(list, "next")), "Next page");
    return links.empty() ? "" : "<p class=\"pager\">" + links + "</p>\n";
}

// What a stage holds, in words: the text alternative of its picture.
std::string describestage(const std::string& bytes)
{
    services::stagefile file;
    // A file that does not read as a stage gives an empty string, and stagepage then uses its
    // short wording.
    try {
        file = services::readstagefile(bytes, "stage.stage");
    } catch (const services::badstagefile&) {
        return "";
    }
    std::map<services::piece, int> counts;
    for (const services::stageobject& o : file.objects) ++counts[o.kind];
    std::vector<std::string> parts;
    // The catalog decides the order of the words, so two stages with the same objects read alike
    // however their files list them. A kind the stage lacks counts 0 and adds nothing.
    for (const services::kindrow& k : services::catalog()) {
        const int n = counts[k.kind];
        // A kind a stage has one of is "the hero"; any other "a patroller".
        const std::string named = k.named;
        // `named` begins with an article, which is cut at the first space: "a hero" becomes "hero"
        // and then "the hero".
        if (n == 1) parts.push_back(k.single ? "the " + named.substr(named.find(' ') + 1) : named);
        if (n > 1) parts.push_back(std::to_string(n) + " " + k.many);
    }
    std::string list;
    // Joins with commas and a last "and": three parts give "the hero, a door and 2 patrollers",
    // two give "the hero and a door", one stands alone.
    for (std::size_t i = 0; i < parts.size(); ++i)
        list += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    std::string what =
        "The stage's first frame, as the game draws it: " + list + " on the " + file.background + " background";
    if (file.countdown) what += ", where the hero holds out until the backup comes";
    return what + ".";
}

// ------------------------------------------------------------ the pages

// The order a list of stages is in, as its heading and as the API's word.
struct order {
    // Used both in the page's address and in the API's query, so a new order needs a word that
    // both know.
    const char* word;
    const char* name;
};
// stagelist takes a word only if it stands here, and draws its row of links in this order. "new"
// must stay, being the default there.
const order orders[] = {{"new", "Newest"}, {"played", "Most played"}, {"par", "Lowest par"}, {"title", "By title"}};

// The cells stand in the order of stageheadings and must change together with it. They are markup,
// so plain text is escaped here; "best" and "author" may be null but must be present.
std::vector<std::string> stagerow(const json& s)
{
    const json& best = s["best"];
    return {html::link(stagehref(text(s, "sha256")), stagetitle(s)),
            player(s["author"]),
            escape(par(s)),
            std::to_string(number(s, "plays")),
            std::to_string(number(s, "clears")),
            best.is_object() ? player(best["player"]) + ", " + count(number(best, "frames"), "frame", "frames")
                             : "none yet"};
}

// Shared by the home page and the list of stages, which both fill their rows with stagerow.
const std::vector<std::string> stageheadings = {"Stage", "Author", "Par", "Plays", "Clears", "Best"};

std::string stagecards(const json& stages)
{
    if (stages.empty()) return "<p class=\"empty\">No stage is listed yet.</p>\n";
    std::string out = "<ul class=\"cards\">\n";
    for (const json& s : stages) {
        // One link holds the picture and the title, so the whole card leads to the stage.
        out += "<li>\n<a href=\"" + escape(stagehref(text(s, "sha256"))) + "\">";
        // The link's text names the stage; the picture only shows it.
        if (has(s, "picture"))
            out += "<img src=\"" + escape(text(s, "picture")) + "\" width=\"320\" height=\"240\" alt=\"\">";
        else
            out += "<span class=\"nopicture\">not drawn yet</span>";
        // The link is closed right after the title, because player() gives a link of its own and
        // HTML does not allow one inside another.
        out += "<span class=\"title\">" + escape(stagetitle(s)) + "</span></a>\n<span>by " + player(s["author"]) +
               ", par " + escape(par(s)) + "</span>\n</li>\n";
    }
    return out + "</ul>\n";
}

// Asks the API four times and builds nothing until all four have answered; the first failure
// becomes the whole page.
response home(const call&, boardcontext& b)
{
    fetched fresh = fetch("/api/v1/stages?order=new&limit=6", b);
    if (!fresh.good()) return fresh.failed;
    fetched played = fetch("/api/v1/stages?order=played&limit=10", b);
    if (!played.good()) return played.failed;
    fetched records = fetch("/api/v1/records?limit=10", b);
    if (!records.good()) return records.failed;
    fetched campaign = fetch("/api/v1/campaign?limit=10", b);
    if (!campaign.good()) return campaign.failed;

    std::string out =
        "<p class=\"lead\">Players of EV &amp; NEB share their stages and their runs here. Every stage is proven "
        "winnable by the game's route finder, which finds its par, the fewest frames that win it (or, when it "
        "cannot decide, by its author's winning run), and every run is verified by playing its recording "
        "through with the game's own rules. Watch any run as it was played, or play a stage here.</p>\n";
    out += "<section aria-labelledby=\"new\">\n<h2 id=\"new\">New stages</h2>\n" + stagecards(fresh.body["items"]) +
           "<p>" + html::link("/stages", "Every stage") + "</p>\n</section>\n";
    // Reused for each table in turn, and cleared before the next is filled.
    std::vector<std::vector<std::string>> rows;
    for (const json& s : played.body["items"]) rows.push_back(stagerow(s));
    out += "<section aria-labelledby=\"played\">\n<h2 id=\"played\">Most played</h2>\n" +
           html::table("The stages with the most verified runs", stageheadings, rows, "No stage is listed yet.") +
           "</section>\n";
    rows.clear();
    for (const json& r : records.body["items"]) {
        // A record without a stage belongs to the campaign and links to that section of this page,
        // whose id is set further down.
        const std::string what = has(r, "stage") ? html::link(stagehref(text(r, "stage")), text(r, "title", "a stage"))
                                                 : html::link("/#campaign", "The campaign");
        // The score is shown where there is one, the frames otherwise. A score of 0 still shows as
        // a score, since has() tests for presence and not for value.
        const std::string result = has(r, "score") ? "score " + std::to_string(number(r, "score"))
                                                   : count(number(r, "frames"), "frame", "frames");
        rows.push_back(
            {what, player(r["player"]), escape(result), html::time(text(r, "verified")), watch(number(r, "run"))});
    }
    out += "<section aria-labelledby=\"records\">\n<h2 id=\"records\">Latest records</h2>\n" +
           html::table("Runs that were the best of their board when they were verified, newest first",
                       {"Stage", "Player", "Result", "Verified", "Run"}, rows, "No record yet.") +
           "</section>\n";
    rows.clear();
    for (const json& e : campaign.body["items"])
        rows.push_back({std::to_string(number(e, "rank")), player(e["player"]), std::to_string(number(e, "score")),
                        std::to_string(number(e, "frames")), std::to_string(number(e, "deaths")),
                        html::time(text(e, "verified")), watch(number(e, "run")), download(number(e, "run"))});
    out += "<section aria-labelledby=\"campaign\">\n<h2 id=\"campaign\">The campaign</h2>\n" +
           html::table("The campaign's board: won campaigns, the best score first",
                       {"Rank", "Player", "Score", "Frames", "Deaths", "Verified", "Watch", "Download"}, rows,
                       "No campaign has been won here yet.") +
           "</section>\n";
    return pageanswer(200, "EV & NEB board", out);
}

response stagelist(const call& c, boardcontext& b)
{
    const std::string word = c.q.get("order", "new");
    // Stays null when the word matches no order, which is then answered with a 400.
    const order* chosen = nullptr;
    for (const order& o : orders)
        if (word == o.word) chosen = &o;
    long long offset = 0;
    // The offset must lie between 0 and 1000000000. Nothing of the request's own text reaches the
    // API's address: the word comes from the table, and the offset is written anew from the parsed
    // number.
    if (!chosen || !wholenumber(c.q.get("offset", "0"), 0, 1000000000, offset))
        return errorpage(400, "The order is new, played, par or title, and the offset a whole number.");
    // The API and the pager get the same limit; if they differed, "Earlier page" would skip stages
    // or repeat them.
    const long long limit = 25;
    fetched list = fetch(std::string("/api/v1/stages?order=") + chosen->word + "&limit=" + std::to_string(limit) +
                             "&offset=" + std::to_string(offset),
                         b);
    if (!list.good()) return list.failed;
    std::string out = "<nav aria-label=\"Order\" class=\"orders\"><ul>\n";
    // Taken by reference, because the current order is found by comparing addresses; a copy would
    // never equal `chosen`.
    for (const order& o : orders)
        out += std::string("<li>") +
               (&o == chosen ? "<a href=\"/stages?order=" + std::string(o.word) + "\" aria-current=\"page\">"
                             : "<a href=\"/stages?order=" + std::string(o.word) + "\">") +
               o.name + "</a></li>\n";
    out += "</ul></nav>\n";
    std::vector<std::vector<std::string>> rows;
    for (const json& s : list.body["items"]) rows.push_back(stagerow(s));
    // No rows at offset 0 means there are no stages; further on it means that the offset lies past
    // the end.
    out += html::table(std::string("Listed stages, ") + chosen->name, stageheadings, rows,
                       offset ? "No more stages." : "No stage is listed yet.");
    out += pager(std::string("/stages?order=") + chosen->word, list.body, limit);
    return pageanswer(200, "Stages", out);
}

// The words of the verdict the viewer must end on, as the verifier's JSON
// gives it: "score 1631", "completion 49", "death 12".
std::string verdictwords(const json& run)
{
    // A score stands alone, without outcome or frames. This text goes to the viewer through
    // data-verdict, so its form must stay the bare word, a space and the number, unlike the
    // sentence runpage writes for readers.
    if (has(run, "score")) return "score " + std::to_string(number(run, "score"));
    return text(run, "outcome") + " " + std::to_string(number(run, "frames"));
}

// The stage and its ranks are needed and fail the page; the file is fetched only to describe the
// picture, and its failure is passed over.
response stagepage(const call& c, boardcontext& b)
{
    // The route's pattern has two segments, so path[1] is there.
    const std::string& sha = c.path[1];
    // Checked before sha goes into the API's addresses and into the markup below.
    if (!sha256like(sha)) return errorpage(404, "A stage is named by the SHA-256 of its file, 64 hex digits.");
    long long offset = 0;
    if (!wholenumber(c.q.get("offset", "0"), 0, 1000000000, offset))
        return errorpage(400, "The offset is a whole number.");
    fetched stage = fetch("/api/v1/stages/" + sha, b);
    if (!stage.good()) return stage.failed;
    const long long limit = 50;
    fetched ranks = fetch(
        "/api/v1/stages/" + sha + "/board?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset), b);
    if (!ranks.good()) return ranks.failed;
    // A reference into `stage`, which therefore has to stay alive to the end of the function.
    const json& s = stage.body;
    const std::string title = stagetitle(s), state = text(s, "state");
    // One address for three uses: reading the file for the picture's description, the download
    // link and the stage the player loads.
    const std::string fileurl = "/api/v1/stages/" + sha + "/file";

    std::string out;
    if (has(s, "picture")) {
        // An apiget and not a fetch, since the answer is the stage's bytes and not JSON.
        response file = apiget(fileurl, b);
        std::string alt = file.status == 200 ? describestage(file.body) : "";
        out += "<figure class=\"picture\"><img src=\"" + escape(text(s, "picture")) +
               "\" width=\"640\" height=\"480\" alt=\"" + escape(alt.empty() ? "The stage's first frame" : alt) +
               "\"></figure>\n";
    } else {
        out += "<p class=\"nopicture\">The stage's picture is not drawn yet.</p>\n";
    }
    std::vector<std::pair<std::string, std::string>> facts;
    facts.emplace_back("Author", player(s["author"]));
    // A listed stage gets no State row. A state the table does not know is shown by its own word.
    if (state != "listed") {
        static const std::map<std::string, std::string> states = {
            {"proving", "being proven by the route finder"},
            {"verifying", "waiting for its author's run to be verified"},
            {"refused", "refused"},
            {"fault", "not proven: the board failed"}};
        auto at = states.find(state);
        std::string said = at == states.end() ? state : at->second;
        // The reason is added as plain text, and the whole is escaped once in the next line;
        // escaping it here too would show entities such as &amp;amp; to the reader.
        if (has(s, "reason")) said += ": " + text(s, "reason");
        facts.emplace_back("State", escape(said));
    }
    std::string parline = escape(par(s));
    if (yes(s, "proven")) parline += ", proven by the route finder";
    facts.emplace_back("Par", parline);
    if (has(s, "proof")) facts.emplace_back("Proof", escape(text(s, "proof")));
    facts.emplace_back("Fingerprint", "<code class=\"sha\">" + escape(sha) + "</code> (the SHA-256 of its file)");
    facts.emplace_back("First clear", entry(s["firstclear"]));
    // Without a proven par there is nothing to reach, which is not the same as "none yet", the
    // words entry() gives when nobody has reached it.
    facts.emplace_back("First at par", yes(s, "proven") ? entry(s["firstpar"]) : "no par to be at");
    facts.emplace_back("Played", count(number(s, "plays"), "verified run", "verified runs") + ", " +
                                     count(number(s, "clears"), "win", "wins"));
    if (has(s, "listed")) facts.emplace_back("Listed", html::time(text(s, "listed")));
    // The saved file is named by the first 12 of the 64 digits, enough to tell it from other
    // downloads.
    facts.emplace_back("Stage file", "<a href=\"" + escape(fileurl) + "\" download=\"" + escape(sha.substr(0, 12)) +
                                         ".stage\">Download</a> (play it with <code>evneb --stage FILE</code>)");
    out += html::facts(facts);

    std::vector<std::vector<std::string>> rows;
    for (const json& e : ranks.body["items"]) {
        std::string frames = std::to_string(number(e, "frames"));
        // The frames cell is markup for the sake of this badge; the number before it needs no
        // escaping.
        if (yes(e, "atpar")) frames += " <span class=\"badge\">at par</span>";
        rows.push_back({std::to_string(number(e, "rank")), player(e["player"]), frames,
                        std::to_string(number(e, "deaths")), html::time(text(e, "verified")), watch(number(e, "run")),
                        download(number(e, "run"))});
    }
    out += "<section aria-labelledby=\"board\">\n<h2 id=\"board\">Board</h2>\n" +
           html::table("Verified wins of " + title + ", fewest frames first",
                       {"Rank", "Player", "Frames", "Deaths", "Verified", "Watch", "Download"}, rows,
                       offset ? "No more runs." : "No one has won it here yet.") +
           pager(stagehref(sha), ranks.body, limit) + "</section>\n";

    // Only a listed stage can be played here. For the others neither the canvas nor its script is
    // sent, so their pages offer no way to send a run.
    if (state == "listed") {
        out +=
            "<section aria-labelledby=\"play\">\n<h2 id=\"play\">Play</h2>\n"
            "<div id=\"player\" data-stage=\"" +
            escape(fileurl) + "\" data-sha256=\"" + escape(sha) +
            "\" data-submit=\"/api/v1/runs\"><canvas width=\"640\" height=\"480\">The stage, played in the "
            "browser.</canvas></div>\n"
            "<p>The arrows move and Up jumps, Esc pauses (then Y quits and N goes on), R starts again. A win "
            "can be sent to the board, signed with a key pair this browser makes and keeps in its local "
            "storage: that key is you on this board, and clearing the browser's storage loses it.</p>\n"
            "<noscript><p>Playing in the browser needs JavaScript. Without it, download the stage file and "
            "play it in the game.</p></noscript>\n"
            "<script type=\"module\" src=\"/web/play.js\"></script>\n</section>\n";
    }

    // The commands have this stage's digest filled in. The file that is signed must be the file
    // that is sent, byte for byte, hence --data-binary: curl's plain -d strips line breaks from a
    // file, and the signature would no longer fit.
    out +=
        "<section aria-labelledby=\"report\">\n<h2 id=\"report\">Report</h2>\n"
        "<p>A stage that should not be here (someone else's, or offensive) can be reported to the board's "
        "moderators with a report signed by your key, as <a href=\"/docs/board#post-apiv1reports-signed\">the "
        "API says</a>: with the board's own program, where BOARD is this board's address,</p>\n"
        "<pre><code>jq -n '{what: \"stage\", id: \"" +
        escape(sha) +
        "\", reason: \"why\"}' &gt; report.json\n"
        "evneb-board sign me.key POST /api/v1/reports report.json &gt; headers.txt\n"
        "curl -H @headers.txt --data-binary @report.json BOARD/api/v1/reports</code></pre>\n</section>\n";
    return pageanswer(200, title, out);
}

// Needs three answers from the API: the player, their best runs and their stages. Each list is
// asked for up to 100 entries, and the page has no links to further ones.
response playerpage(const call& c, boardcontext& b)
{
    const std::string& key = c.path[1];
    if (!sha256like(key)) return errorpage(404, "A player is named by their key, 64 hex digits.");
    fetched p = fetch("/api/v1/players/" + key, b);
    if (!p.good()) return p.failed;
    fetched bests = fetch("/api/v1/players/" + key + "/bests?limit=100", b);
    if (!bests.good()) return bests.failed;
    fetched stages = fetch("/api/v1/players/" + key + "/stages?limit=100", b);
    if (!stages.good()) return stages.failed;
    const json& who = p.body;
    // Serves as the page's title and inside the captions of both tables, so the replacement has to
    // read as a name.
    const std::string name = has(who, "name") ? text(who, "name") : "A player whose name is hidden";

    std::vector<std::pair<std::string, std::string>> facts = {
        {"Fingerprint", "<span class=\"fingerprint\">" + escape(text(who, "fingerprint")) + "</span>"},
        {"Key", "<code class=\"sha\">" + escape(key) + "</code>"},
        {"First seen", html::time(text(who, "firstseen"))},
        {"Shared", count(number(who, "stages"), "stage", "stages") + ", " + count(number(who, "runs"), "run", "runs")}};
    // The key must be present; null stands for a player who has won no campaign here.
    const json& campaign = who["campaign"];
    facts.emplace_back("Best campaign", campaign.is_object() ? "score " + std::to_string(number(campaign, "score")) +
                                                                   " (" + watch(number(campaign, "run")) + ")"
                                                             : "none won here");
    std::string out = html::facts(facts);

    std::vector<std::vector<std::string>> rows;
    for (const json& e : bests.body["items"]) {
        std::string frames = std::to_string(number(e, "frames"));
        if (yes(e, "atpar")) frames += " <span class=\"badge\">at par</span>";
        rows.push_back({html::link(stagehref(text(e, "stage")), text(e, "title", "(untitled)")), frames,
                        std::to_string(number(e, "deaths")),
                        has(e, "par") ? std::to_string(number(e, "par")) : "not proven",
                        html::time(text(e, "verified")), watch(number(e, "run"))});
    }
    out += "<section aria-labelledby=\"bests\">\n<h2 id=\"bests\">Bests</h2>\n" +
           html::table("The best run of " + name + " on each stage won",
                       {"Stage", "Frames", "Deaths", "Par", "Verified", "Run"}, rows, "No stage won yet.") +
           "</section>\n";
    // Emptied of the best runs before the stages' rows, which have five cells and not six.
    rows.clear();
    for (const json& s : stages.body["items"])
        rows.push_back({html::link(stagehref(text(s, "sha256")), stagetitle(s)), escape(text(s, "state")),
                        escape(par(s)), std::to_string(number(s, "plays")), std::to_string(number(s, "clears"))});
    out += "<section aria-labelledby=\"stages\">\n<h2 id=\"stages\">Stages</h2>\n" +
           html::table("The stages " + name + " shared, newest first", {"Stage", "State", "Par", "Plays", "Clears"},
                       rows, "No stage shared yet.") +
           "</section>\n";
    return pageanswer(200, name, out);
}

response runpage(const call& c, boardcontext& b)
{
    long long id = 0;
    // Numbers below 1 or above 2 to the power of 53 are turned away like text that is no number.
    // From here on the parsed id is used, not the request's text.
    if (!wholenumber(c.path[1], 1, 1LL << 53, id)) return errorpage(404, "A run is named by its number.");
    fetched run = fetch("/api/v1/runs/" + std::to_string(id), b);
    if (!run.good()) return run.failed;
    const json& r = run.body;
    // An empty sha means that the recording names no stage; the title, the Stage row and the link
    // of the rank depend on it.
    const std::string state = text(r, "state"), sha = text(r, "stage");
    // A recording that names no stage is a campaign, or one of the
    // campaign's stages, which only the verifier tells apart.
    std::string stagetext = text(r, "recording") == "campaign" ? html::link("/#campaign", "the campaign")
                                                               : "none named (the campaign or one of its stages)";
    std::string title = text(r, "recording") == "campaign" ? "Run " + std::to_string(id) + ", the campaign"
                                                           : "Run " + std::to_string(id);
    if (!sha.empty()) {
        // A stage that can no longer be fetched, a hidden one for example, does not fail the run's
        // page: the row says so in words, and the title goes without its name.
        fetched stage = fetch("/api/v1/stages/" + sha, b);
        stagetext = stage.good() ? html::link(stagehref(sha), stagetitle(stage.body)) : "a stage no longer shown";
        if (stage.good()) title += ", " + stagetitle(stage.body);
    }
    std::string verdict;
    // The verdict is built as plain text and escaped once, where it enters the facts.
    if (state == "verified") {
        const std::string outcome = text(r, "outcome");
        // A score comes before the outcome. Without one, "completion" with 49 frames reads
        // "completed in 49 frames", and "death" with 12 reads "death after 12 frames".
        if (has(r, "score"))
            verdict = "won, with a score of " + std::to_string(number(r, "score"));
        else if (outcome == "completion")
            verdict = "completed in " + count(number(r, "frames"), "frame", "frames");
        else
            verdict = outcome + " after " + count(number(r, "frames"), "frame", "frames");
        verdict = "verified: " + verdict;
    } else if (state == "refused") {
        verdict = "refused";
        if (has(r, "line") && number(r, "line") > 0) verdict += " at line " + std::to_string(number(r, "line"));
        if (has(r, "reason")) verdict += ": " + text(r, "reason");
    } else if (state == "fault") {
        verdict = "not verified: the board failed (" + text(r, "reason") + ")";
    } else {
        // Any state other than the three above lands here, so a new one would read as waiting
        // until it gets a branch.
        verdict = "waiting to be verified";
    }
    // The player and the stage are markup by now; the verdict is not, as it may hold the reason as
    // the API gave it.
    std::vector<std::pair<std::string, std::string>> facts = {
        {"Player", player(r["player"])}, {"Stage", stagetext}, {"Verdict", escape(verdict)}};
    // Frames, deaths, rank and time are shown for a verified run alone, because without a verdict
    // there is nothing that vouches for them.
    if (state == "verified") {
        facts.emplace_back("Frames", std::to_string(number(r, "frames")) +
                                         (yes(r, "atpar") ? " <span class=\"badge\">at par</span>" : ""));
        facts.emplace_back("Deaths", std::to_string(number(r, "deaths")));
        if (has(r, "rank")) {
            // The fragments are the ids of the sections that home and stagepage write; renaming an
            // id there would leave this link at the top of the page.
            const std::string where = sha.empty() ? "/#campaign" : stagehref(sha) + "#board";
            facts.emplace_back("Rank", html::link(where, std::to_string(number(r, "rank"))) +
                                           (yes(r, "record") ? " (a record when it was verified)" : ""));
        }
        facts.emplace_back("Verified", html::time(text(r, "verified")));
    }
    facts.emplace_back("Sent", html::time(text(r, "uploaded")));
    // The three facts share one row, present when the run has its rules; a missing verifier shows
    // as "-".
    if (has(r, "rules"))
        facts.emplace_back("Played under", "rules " + std::to_string(number(r, "rules")) + ", the game " +
                                               escape(text(r, "game")) + "; verified by " +
                                               escape(text(r, "verifier", "-")));
    facts.emplace_back("Recording", download(id) + " (watch it in the game with <code>evneb --replay FILE</code>)");
    std::string out = html::facts(facts);
    // The viewer needs a verdict to hold its replay against, so a run that is waiting, refused or
    // failed gets the download alone.
    if (state == "verified") {
        const std::string stagefile = text(r, "recording") == "campaign" ? "" : "/api/v1/stages/" + sha + "/file";
        out +=
            "<section aria-labelledby=\"watch\">\n<h2 id=\"watch\">Watch</h2>\n"
            "<div id=\"viewer\" data-recording=\"" +
            escape(recordinghref(id)) + "\" data-stage=\"" + escape(stagefile) + "\" data-verdict=\"" +
            escape(verdictwords(r)) +
            "\"><canvas width=\"640\" height=\"480\">The run, played again frame by frame from its "
            "recording.</canvas></div>\n"
            "<noscript><p>Watching the run in the page needs JavaScript. Without it, download the recording and "
            "watch it in the game.</p></noscript>\n"
            "<script type=\"module\" src=\"/web/viewer.js\"></script>\n</section>\n";
        out += "<p class=\"meaning\">" + escape(text(r, "meaning")) + "</p>\n";
    }
    return pageanswer(200, title, out);
}

// ------------------------------------------------------------ the web folder

// The type of each kind of file the web folder may serve; any other is not served.
const std::map<std::string, std::string>& filetypes()
{
    // Built once, on the first call, and handed out by reference. webfile compares an iterator
    // with end() from a second call, which works only because both come from this one map.
    static const std::map<std::string, std::string> types = {{".png", "image/png"},
                                                             {".css", "text/css; charset=utf-8"},
                                                             {".js", "text/javascript; charset=utf-8"},
                                                             {".mjs", "text/javascript; charset=utf-8"},
                                                             {".wasm", "application/wasm"},
                                                             {".json", "application/json"},
                                                             {".stage", "text/plain; charset=utf-8"},
                                                             {".txt", "text/plain; charset=utf-8"},
                                                             {".html", "text/html; charset=utf-8"}};
    return types;
}

// A segment of a path under /web/: letters, digits, - and _, and dots inside.
bool plainsegment(const std::string& s)
{
    // "viewer.js" passes; "", "..", ".hidden" and "name." are refused here, and "a..b" by the last
    // line.
    if (s.empty() || s.size() > 100 || s.front() == '.' || s.back() == '.') return false;
    // A slash inside a decoded segment is refused with the other characters, so a segment cannot
    // grow into two. The cast matters because isalnum is undefined for a negative char.
    for (char ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.') return false;
    return s.find("..") == std::string::npos;
}

response webfile(const call& c, boardcontext& b)
{
    std::string relative;
    // Starts at 1, since path[0] is "web" itself. /web/lib/a.js gives "/lib/a.js", which is put
    // after the folder's name.
    for (std::size_t i = 1; i < c.path.size(); ++i) {
        if (!plainsegment(c.path[i])) return errorpage(404, "There is no such file.");
        relative += "/" + c.path[i];
    }
    // The last dot of the whole path counts, not of the last segment: "/play.js" gives ".js",
    // while "/v1.2/notes" gives ".2/notes", which is no known type and ends in a 404.
    const std::size_t dot = relative.rfind('.');
    auto type = dot == std::string::npos ? filetypes().end() : filetypes().find(relative.substr(dot));
    const std::string path = b.config.web + relative;
    struct stat info {};
    // The cheap tests come first, so stat is reached only for a name of a known type. Folders,
    // devices and missing files get the same answer, which does not tell which of these it was.
    if (b.config.web.empty() || relative.empty() || type == filetypes().end() || stat(path.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return errorpage(404, "There is no such file.");
    // The file's size and time name its version: a browser asks again and
    // is told "not modified" while they hold.
    const std::string tag = "\"" + std::to_string(info.st_size) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
                            std::to_string(info.st_mtim.tv_nsec) + "\"";
    response r;
    r.type = type->second;
    r.headers.emplace_back("ETag", tag);
    r.headers.emplace_back("Cache-Control", "no-cache");
    // The 304 goes out without a body but with the ETag and Cache-Control set above, so the
    // browser goes on with its copy on the same terms.
    if (c.req.header("If-None-Match") == tag) {
        r.status = 304;
        return r;
    }
    std::string why;
    // The read can still fail after stat found the file, for example when it was removed in
    // between; that is a 404 as well.
    if (!services::readbytes(path, largestfile, r.body, why)) return errorpage(404, "There is no such file.");
    return r;
}

response docpage(const call& c, boardcontext& b)
{
    // Two names are served, and the file's path is built from the table's key, not from the
    // request. A third document needs an entry here, and its name in documentpage's last loop if
    // others link to it.
    static const std::map<std::string, std::string> documents = {{"board", "The board's API"},
                                                                 {"stages", "Stage files"}};
    auto at = documents.find(c.path[1]);
    std::string fragment, why;
    if (at == documents.end()) return errorpage(404, "There is no such document.");
    if (b.config.web.empty() ||
        !services::readbytes(b.config.web + "/docs/" + at->first + ".html", largestfile, fragment, why))
        return errorpage(404,
                         "This board was built without its documents (the build makes them with cmark-gfm); "
                         "they are docs/" +
                             at->first + ".md in the game's source.");
    // The document's own first heading is the page's.
    std::string page = documentpage(fragment);
    // The page has its title from the table, so the heading would stand twice. The search is for
    // "<h1" without the bracket because documentpage has added an id, and the 5 is the length of
    // "</h1>". If either tag is missing, nothing is cut.
    std::size_t open = page.find("<h1"), close = page.find("</h1>");
    if (open != std::string::npos && close != std::string::npos) page.erase(open, close + 5 - open);
    response r = pageanswer(200, at->second, "<div class=\"document\">\n" + page + "</div>\n");
    return r;
}

// ------------------------------------------------------------ routes

struct pageroute {
    std::vector<const char*> pattern;  // "*" stands for any one segment
    // The handlers share this signature so that they fit in one table; home needs nothing of the
    // call and leaves it unnamed.
    response (*run)(const call&, boardcontext&);
};

// The empty pattern is the home page. Handlers that read path[1] rely on a pattern of two segments
// here, so shortening one would make them read past the end.
const std::vector<pageroute>& pageroutes()
{
    static const std::vector<pageroute> table = {
        {{}, home},
        {{"stages"}, stagelist},
        {{"stages", "*"}, stagepage},
        {{"players", "*"}, playerpage},
        {{"runs", "*"}, runpage},
        {{"docs", "*"}, docpage},
    };
    return table;
}

}  // namespace

response handlepage(const request& r, boardcontext& b)
{
    std::vector<std::string> path;
    query q;
    // The length is tested first, so an overlong target is refused without being split.
    if (r.target.size() > 4096 || !splittarget(r.target, path, q))
        return errorpage(400, "The request's path cannot be read.");
    // HEAD gets the same answer as GET from here, body included. The Allow header names both, as
    // HTTP asks of a 405.
    if (r.method != "GET" && r.method != "HEAD") {
        response no = errorpage(405, "The board's pages are only read (GET); uploads go to the API, /api/v1.");
        no.headers.emplace_back("Allow", "GET, HEAD");
        return no;
    }
    const call c{r, path, q};
    // Handled apart from the table because files may lie in folders at any depth, while a pattern
    // fits one number of segments.
    if (!path.empty() && path[0] == "web") return webfile(c, b);
    for (const pageroute& route : pageroutes()) {
        // With equal lengths assured, the loop below can index both lists by the same i.
        if (route.pattern.size() != path.size()) continue;
        bool matched = true;
        for (std::size_t i = 0; i < path.size(); ++i)
            matched = matched && (std::string(route.pattern[i]) == "*" || path[i] == route.pattern[i]);
        if (matched) return route.run(c, b);
    }
    return errorpage(404, "There is no such page on this board.");
}

namespace {

// A heading's text: its markup left out, its references read.
std::string plaintext(const std::string& inner)
{
    // The flag goes up before the test and comes down after it, so both brackets are left out with
    // what they enclose: "The <code>par</code> line" gives "The par line".
    std::string plain;
    bool tag = false;
    for (char ch : inner) {
        if (ch == '<') tag = true;
        if (!tag) plain += ch;
        if (ch == '>') tag = false;
    }
    // &amp; comes last. Were it first, the text &amp;lt; would turn into &lt; and then into a
    // bracket, though its author wrote the entity's name.
    for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (std::size_t at; (at = plain.find(entity)) != std::string::npos;) plain.replace(at, entity.size(), ch);
    return plain;
}

// The id GitHub gives a heading: its text in lower case, without what is
// neither a letter, a digit, a space, - nor _, its spaces made hyphens.
std::string headingid(const std::string& inner)
{
    // "POST /api/v1/reports (signed)" gives "post-apiv1reports-signed": the slashes and brackets
    // vanish and the two spaces become hyphens. stagepage links to that very id, so a change here
    // breaks its link.
    std::string id;
    for (char ch : plaintext(inner)) {
        unsigned char u = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are parts of UTF-8 letters and are kept, so an accented letter stays
        // whole; tolower leaves them alone in the C locale.
        if (std::isalnum(u) || ch == '-' || ch == '_' || u >= 0x80)
            id += static_cast<char>(std::tolower(u));
        else if (ch == ' ')
            id += '-';
    }
    return id;
}

}  // namespace

// Copies the fragment once from front to back, changing headings, tables and table heads on the
// way. The text goes out as it stands, so the fragment must already be HTML, and these tags are
// recognised only in the plain lower-case form the code compares with.
std::string documentpage(const std::string& fragment)
{
    std::string out;
    // How often each id has been wanted so far, within this one document.
    std::map<std::string, int> seen;
    std::string heading;  // the text of the last heading, which names the tables under it
    // The first byte not yet copied. Each branch below writes its own text and then moves this on
    // past the tag or its beginning, so nothing is lost or copied twice and the loop comes to an
    // end.
    std::size_t at = 0;
    for (;;) {
        std::size_t open = fragment.find('<', at);
        if (open == std::string::npos) break;
        out += fragment.substr(at, open - at);
        // Stays 0 when fewer than four characters are left, and then the test for a heading fails
        // before it reads the fourth. "<hr>" has 'r' in this place and is not taken for a heading.
        const char level = open + 3 < fragment.size() ? fragment[open + 2] : 0;
        if (fragment[open + 1] == 'h' && level >= '1' && level <= '6' && fragment[open + 3] == '>') {
            const std::string closing = std::string("</h") + level + ">";
            const std::size_t end = fragment.find(closing, open);
            if (end == std::string::npos) {
                at = open;  // an unclosed heading goes out as it is
                break;
            }
            const std::string inner = fragment.substr(open + 4, end - open - 4);
            std::string id = headingid(inner);
            // The count before the increment is used: the first "Errors" gets "errors", the second
            // "errors-1", the third "errors-2".
            if (int n = seen[id]++) id += "-" + std::to_string(n);
            // Without tags, because it goes into an attribute and a caption below, where it is
            // escaped again; the heading itself keeps its markup.
            heading = plaintext(inner);
            out += "<h" + std::string(1, level) + " id=\"" + escape(id) + "\">" + inner + closing;
            at = end + closing.size();
        } else if (fragment.compare(open, 7, "<table>") == 0) {
            // A table scrolls sideways in a region of its own, named as its heading.
            out += "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"" + escape(heading) +
                   "\">\n<table>\n<caption class=\"quiet\">" + escape(heading) + "</caption>";
            // 7 is the length of "<table>", which has been written already.
            at = open + 7;
        } else if (fragment.compare(open, 8, "</table>") == 0) {
            // Closes the region opened together with the table, so the two branches must stay a
            // pair.
            out += "</table>\n</div>";
            at = open + 8;
        } else if (fragment.compare(open, 3, "<th") == 0 && (fragment[open + 3] == '>' || fragment[open + 3] == ' ')) {
            // The character after "<th" was tested to keep "<thead>" out. The rest of the tag
            // follows with the next copy: <th align="right"> becomes <th scope="col"
            // align="right">.
            out += "<th scope=\"col\"";
            at = open + 3;
        } else {
            // For other tags just the bracket is written, and the search goes on behind it; their
            // names and attributes are copied as text.
            out += '<';
            at = open + 1;
        }
    }
    // Takes what follows the last bracket, or everything from an unclosed heading on. At the very
    // end `at` equals the size, for which substr gives an empty string.
    out += fragment.substr(at);
    // The documents' links to each other, as the board serves them.
    for (const char* name : {"board", "stages"}) {
        // The closing quote is left out of the search so that anchors survive:
        // href="stages.md#tiles" becomes href="/docs/stages#tiles". The new text does not contain
        // the old, so the loop ends.
        const std::string from = std::string("href=\"") + name + ".md", to = std::string("href=\"/docs/") + name;
        for (std::size_t pos; (pos = out.find(from)) != std::string::npos;) out.replace(pos, from.size(), to);
    }
    return out;
}

}  // namespace board
