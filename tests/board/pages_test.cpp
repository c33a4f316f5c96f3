// The board's pages in-process: each page from what the API holds, every
// stranger's text shown as text, errors answered as pages, the web folder's
// files and nothing else, and the documents' headings and tables.
#include "board/pages.h"
#include "board/html.h"
#include "tests/board/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using boardtest::exited;
using boardtest::fakechild;
using boardtest::proofof;
using boardtest::readtext;
using boardtest::replaced;
using boardtest::source;
using boardtest::stagerecording;
using boardtest::stageverdict;
using boardtest::verifiedcampaign;
using json = nlohmann::json;

// How many times `part` is in `text`.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search resumes one character past each hit, so overlapping matches count too: "aa" is in
    // "aaa" twice.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Fills the board through its own API before a page is read. share() and win() each post, set
// child.answer and run the worker, so the job has been answered when they return. The answer stays
// set afterwards, so a test that posts something else must set its own before it calls work().
class Pages : public boardtest::Board {
protected:
    // A stage shared by `who`, proven at `par` and listed; its SHA-256.
    std::string share(const std::string& stage, const board::keypair& who, const std::string& name, int par)
    {
        std::string sha = board::sha256hex(stage);
        EXPECT_EQ(post("/api/v1/stages", {{"name", name}, {"stage", stage}}, who).status, 202);
        // The post only queues the proof, so the answer can be set after it. The lambda captures
        // by value because it stays in child.answer after this call has returned.
        child.answer = [sha, par](const fakechild::seen&) { return exited(0, proofof(sha, "won", par)); };
        work();
        return sha;
    }
    // A verified win of the stage in `frames`; its id.
    long long win(const std::string& sha, const board::keypair& who, const std::string& name, int frames)
    {
        // The trailing "# 30" line makes recordings of different lengths differ in their bytes,
        // though their keys are the same. The frames that count are those in the double's verdict,
        // not anything played from the recording.
        board::response r =
            post("/api/v1/runs",
                 {{"name", name}, {"recording", stagerecording(sha, "# " + std::to_string(frames) + "\n")}}, who);
        EXPECT_EQ(r.status, 202) << r.body;
        child.answer = [sha, frames](const fakechild::seen&) { return exited(0, stageverdict(sha, frames)); };
        // Moves the test's clock so that wins made one after the other are posted at different
        // times.
        clock += 1000;
        work();
        return json::parse(r.body)["run"].get<long long>();
    }
    // Gets a page as a visitor without a key. The type is checked whatever the status, since an
    // error must come as HTML as well.
    board::response page(const std::string& target, int status = 200)
    {
        board::response r = send("GET", target);
        EXPECT_EQ(r.status, status) << target;
        EXPECT_EQ(r.type, "text/html; charset=utf-8") << target;
        return r;
    }
};

TEST(Html, EscapesEveryCharacterThatMarkupReads)
{
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"plain words", "plain words"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"quoted\" & 'single'", "&quot;quoted&quot; &amp; &#39;single&#39;"},
        {"&amp; already", "&amp;amp; already"},
        {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {"", ""},
    };
    // Input is taken as plain text, never as markup already escaped, so "&amp;" comes out as
    // "&amp;amp;".
    for (const auto& c : cases) EXPECT_EQ(board::html::escape(c.text), c.escaped) << c.text;
    EXPECT_EQ(board::html::link("/a?b=\"c\"", "<d>"), "<a href=\"/a?b=&quot;c&quot;\">&lt;d&gt;</a>");
    // The text shown is cut to the minute, while the datetime attribute keeps the seconds.
    EXPECT_EQ(board::html::time("2025-03-01T14:05:09Z"),
              "<time datetime=\"2025-03-01T14:05:09Z\">2025-03-01 14:05 UTC</time>");
}

// One stage with one run of it, and one campaign run, are enough to put something in each part of
// the page that is checked.
TEST_F(Pages, TheHomePageListsTheNewestTheMostPlayedTheRecordsAndTheCampaign)
{
    const std::string sha = share(boardtest::customstage(), ann, "ANN", 22);
    const long long first = win(sha, bob, "BOB", 22);
    post("/api/v1/runs", {{"name", "BOB"}, {"recording", readtext(source("data/demo.rec"))}}, bob);
    // Replaces the stage verdict that win() left behind; the score of 1631 looked for below comes
    // from this answer.
    child.answer = [&](const fakechild::seen&) { return exited(0, verifiedcampaign); };
    work();
    const std::string home = page("/").body;
    // The newest stage first among the cards, with its picture, and at the top of the most played.
    const std::size_t cards = home.find("class=\"cards\""), played = home.find("id=\"played\"");
    // find gives npos, the largest value, for a missing text. A missing link therefore passes this
    // line but fails the next, where it would have to come before the most played.
    EXPECT_LT(cards, home.find("href=\"/stages/" + sha + "\""));
    EXPECT_LT(home.find("href=\"/stages/" + sha + "\""), played);
    EXPECT_NE(home.find("<img src=\"/api/v1/stages/" + sha + "/picture\""), std::string::npos);
    // Starts at the most played section, so the card's link higher up cannot satisfy it.
    EXPECT_NE(home.find("<td><a href=\"/stages/" + sha + "\">test yard</a></td>", played), std::string::npos);
    // The records: the stage's run and the campaign's, each with its run.
    const std::size_t records = home.find("id=\"records\"");
    EXPECT_NE(home.find("<a href=\"/runs/" + std::to_string(first) + "\">Watch</a>", records), std::string::npos);
    EXPECT_NE(home.find("score 1631", records), std::string::npos);
    EXPECT_NE(
        home.find("<td>1</td><td><a href=\"/players/" + bob.publichex + "\">BOB</a>", home.find("id=\"campaign\"")),
        std::string::npos);
}

TEST_F(Pages, AStagePageShowsItsFactsItsBoardAndItsPlayer)
{
    const std::string sha = share(boardtest::customstage(), ann, "ANN", 22);
    // The order matters: ANN clears first in 30 frames, then BOB in 22, which is the par. So the
    // first clear is ANN's and the first at par BOB's, while the board ranks BOB above ANN.
    const long long slow = win(sha, ann, "ANN", 30), fast = win(sha, bob, "BOB", 22);
    const std::string stage = page("/stages/" + sha).body;
    EXPECT_NE(stage.find("<h1>test yard</h1>"), std::string::npos);
    // The apostrophe is expected in its escaped form, and the match stops after "the hero, ",
    // which leaves the rest of the description free.
    EXPECT_NE(stage.find("<img src=\"/api/v1/stages/" + sha +
                         "/picture\" width=\"640\" height=\"480\" alt=\"The "
                         "stage&#39;s first frame, as the game draws it: the hero, "),
              std::string::npos);
    EXPECT_NE(stage.find("<dt>Par</dt><dd>22 frames, proven by the route finder</dd>"), std::string::npos);
    EXPECT_NE(stage.find("<code class=\"sha\">" + sha + "</code>"), std::string::npos);
    EXPECT_NE(stage.find("<dt>First clear</dt><dd><a href=\"/players/" + ann.publichex + "\">ANN</a>"),
              std::string::npos);
    EXPECT_NE(stage.find("<dt>First at par</dt><dd><a href=\"/players/" + bob.publichex + "\">BOB</a>"),
              std::string::npos);
    // The board, fewest frames first, each with its run and its recording.
    const std::size_t board = stage.find("id=\"board\"");
    // The rank cells mark where the rows begin. The 22-frame run must be linked before the second
    // one, and the 30-frame run's recording after it.
    const std::size_t one = stage.find("<td>1</td>", board), two = stage.find("<td>2</td>", board);
    EXPECT_LT(stage.find("/runs/" + std::to_string(fast) + "\"", one), two);
    EXPECT_NE(stage.find("/api/v1/runs/" + std::to_string(slow) + "/recording\" download", two), std::string::npos);
    EXPECT_NE(stage.find("22 <span class=\"badge\">at par</span>", one), std::string::npos);
    // The markup play.js reads.
    EXPECT_NE(stage.find("<div id=\"player\" data-stage=\"/api/v1/stages/" + sha + "/file\" data-sha256=\"" + sha +
                         "\" data-submit=\"/api/v1/runs\"><canvas width=\"640\" height=\"480\">"),
              std::string::npos);
    EXPECT_EQ(occurrences(stage, "<script"), 1u);
    EXPECT_NE(stage.find("<script type=\"module\" src=\"/web/play.js\"></script>"), std::string::npos);
}

TEST_F(Pages, AStageBeingProvenHasNoPlayerAndNoPictureYet)
{
    const std::string custom = boardtest::customstage(), sha = board::sha256hex(custom);
    // No worker runs in this test, so the proof stays pending and child.answer can stay unset;
    // work() would call an empty function.
    ASSERT_EQ(post("/api/v1/stages", {{"name", "ANN"}, {"stage", custom}}, ann).status, 202);
    const std::string stage = page("/stages/" + sha).body;
    EXPECT_NE(stage.find("<dt>State</dt><dd>being proven by the route finder</dd>"), std::string::npos);
    EXPECT_NE(stage.find("<dt>Par</dt><dd>not proven</dd>"), std::string::npos);
    EXPECT_NE(stage.find("picture is not drawn yet"), std::string::npos);
    EXPECT_EQ(stage.find("<img"), std::string::npos);
    EXPECT_EQ(stage.find("id=\"player\""), std::string::npos);
}

// Sends a title full of markup through the whole path, from the shared stage file to each page
// that shows it, and looks for the escaped form and for no trace of the raw one.
TEST_F(Pages, StrangersTextIsShownAsTextOnEveryPage)
{
    // Holds all five characters that the escaping changes: both angle brackets, both kinds of
    // quote, and the ampersand.
    const std::string title = "<script>alert('x')</script> & \"q\"";
    const std::string shown = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;";
    // The text is changed before share() hashes it, so sha names the altered stage. The spaces
    // after "title" must match custom.stage, or replaced() fails the test.
    const std::string sha =
        share(replaced(boardtest::customstage(), "title        test yard", "title        " + title), ann, "ANN", 22);
    const long long run = win(sha, ann, "ANN", 22);
    for (const std::string& target : {std::string("/"), std::string("/stages?order=title"), "/stages/" + sha,
                                      "/players/" + ann.publichex, "/runs/" + std::to_string(run)}) {
        const std::string body = page(target).body;
        EXPECT_NE(body.find(shown), std::string::npos) << target;
        // The pages' own script tag carries attributes, so a bare "<script>" could only come from
        // the title. That is also why one "<script" is still allowed below.
        EXPECT_EQ(body.find("<script>"), std::string::npos) << target;
        EXPECT_EQ(body.find("alert('x')"), std::string::npos) << target;
        EXPECT_LE(occurrences(body, "<script"), 1u) << target;
    }
    EXPECT_NE(page("/stages/" + sha).body.find("<title>" + shown + " · EV &amp; NEB board</title>"), std::string::npos);
}

// Puts four runs on the board, one for each kind of verdict: a completion, a campaign win, a death
// and a refusal. The double has a single answer for whatever job comes next, so each run is worked
// off before the next answer is set.
TEST_F(Pages, ARunPageGivesTheViewerItsRecordingItsStageAndTheVerdict)
{
    const std::string sha = share(boardtest::customstage(), ann, "ANN", 22);
    const long long won = win(sha, ann, "ANN", 25);
    post("/api/v1/runs", {{"name", "BOB"}, {"recording", readtext(source("data/demo.rec"))}}, bob);
    child.answer = [&](const fakechild::seen&) { return exited(0, verifiedcampaign); };
    work();
    // The last line of the recording makes it differ from the other runs of this stage. The death
    // comes from the verdict set next, not from the key.
    ASSERT_EQ(post("/api/v1/runs", {{"name", "ANN"}, {"recording", stagerecording(sha, "frame L\n")}}, ann).status,
              202);
    child.answer = [&](const fakechild::seen&) { return exited(0, stageverdict(sha, 12, "death")); };
    work();
    ASSERT_EQ(post("/api/v1/runs", {{"name", "ANN"}, {"recording", stagerecording(sha, "frame X\n")}}, ann).status,
              202);
    // The upload itself is taken with 202; it is this answer, with exit status 1 and verified
    // false, that gets the run refused.
    child.answer = [&](const fakechild::seen&) {
        return exited(1, R"({"verified":false,"line":4,"reason":"no such key","verifier":"1.1"})");
    };
    work();
    // Run ids are expected to follow one another, so won + 1 to won + 3 are the posts above in
    // order. A stage run's verdict is its outcome and frames ("completion 25"), a campaign's its
    // score, with data-stage left empty.
    const struct {
        long long run;
        std::string viewer;  // the viewer's markup, or "" for none
    } cases[] = {
        {won, "data-recording=\"/api/v1/runs/" + std::to_string(won) + "/recording\" data-stage=\"/api/v1/stages/" +
                  sha + "/file\" data-verdict=\"completion 25\""},
        {won + 1, "data-recording=\"/api/v1/runs/" + std::to_string(won + 1) +
                      "/recording\" data-stage=\"\" data-verdict=\"score 1631\""},
        {won + 2, "data-recording=\"/api/v1/runs/" + std::to_string(won + 2) +
                      "/recording\" data-stage=\"/api/v1/stages/" + sha + "/file\" data-verdict=\"death 12\""},
        {won + 3, ""},
    };
    for (const auto& c : cases) {
        const std::string body = page("/runs/" + std::to_string(c.run)).body;
        if (c.viewer.empty()) {
            // A refused run has nothing to play, so its page gives the reason with no viewer and
            // no script at all.
            EXPECT_EQ(body.find("id=\"viewer\""), std::string::npos);
            EXPECT_NE(body.find("refused at line 4: no such key"), std::string::npos);
            EXPECT_EQ(body.find("<script"), std::string::npos);
        } else {
            EXPECT_NE(body.find("<div id=\"viewer\" " + c.viewer + "><canvas width=\"640\" height=\"480\">"),
                      std::string::npos)
                << c.viewer;
            EXPECT_NE(body.find("<script type=\"module\" src=\"/web/viewer.js\"></script>"), std::string::npos);
        }
    }
}

TEST_F(Pages, APlayerPageListsTheirBestsAndTheirStages)
{
    const std::string sha = share(boardtest::customstage(), ann, "ANN", 22);
    win(sha, ann, "ANN", 30);
    const long long best = win(sha, ann, "ANN", 24);
    const std::string body = page("/players/" + ann.publichex).body;
    EXPECT_NE(body.find("<h1>ANN</h1>"), std::string::npos);
    EXPECT_NE(body.find("<span class=\"fingerprint\">" + board::fingerprint(ann.publichex) + "</span>"),
              std::string::npos);
    const std::size_t bests = body.find("id=\"bests\""), stages = body.find("id=\"stages\"");
    EXPECT_NE(body.find("<td>24</td>", bests), std::string::npos);
    // ANN's slower win must be gone: only the best run of a stage is listed. The search runs to
    // the end of the page, so a cell of 30 under the stages would fail it too.
    EXPECT_EQ(body.find("<td>30</td>", bests), std::string::npos);
    // The link must stand between the two headings; a missing one gives npos and fails as well.
    EXPECT_LT(body.find("/runs/" + std::to_string(best) + "\"", bests), stages);
    EXPECT_NE(body.find("<a href=\"/stages/" + sha + "\">test yard</a></td><td>listed</td>", stages),
              std::string::npos);
}

TEST_F(Pages, WhatIsNotThereIsAnsweredAsAPage)
{
    const std::string custom = boardtest::customstage();
    const std::string sha = share(custom, ann, "ANN", 22);
    // Signed with the key that SetUp put among the moderators. The stage exists but is hidden,
    // which must give 410, apart from the 404 of a stage that was never shared.
    post("/api/v1/moderation", {{"action", "hide"}, {"what", "stage"}, {"id", sha}, {"reason", "a test"}}, mod);
    // Sixty-four zeros are a well-formed hash that no stage has, while NOTHEX is not a hash. The
    // unknown stage with offset=x expects 400, so a bad offset is reported ahead of the missing
    // stage.
    const struct {
        const char* method;
        std::string target;
        int status;
        const char* says;
    } cases[] = {
        {"GET", "/stages/" + sha, 410, "a moderator has hidden this stage"},
        {"GET", "/stages/" + std::string(64, '0'), 404, "there is no such stage"},
        {"GET", "/stages/NOTHEX", 404, "SHA-256"},
        {"GET", "/stages?order=%3Cb%3E", 400, "The order is new"},
        {"GET", "/stages?offset=-1", 400, "offset"},
        {"GET", "/stages/" + std::string(64, '0') + "?offset=x", 400, "offset"},
        {"GET", "/runs/0", 404, "A run is named"},
        {"GET", "/runs/77", 404, "there is no such run"},
        {"GET", "/players/" + std::string(64, 'a'), 404, "there is no such player"},
        {"GET", "/docs/secrets", 404, "no such document"},
        {"GET", "/docs/board", 404, "built without its documents"},
        {"GET", "/nowhere/at/all", 404, "no such page"},
        {"GET", "/%zz", 400, "cannot be read"},
        {"POST", "/stages", 405, "only read"},
        {"DELETE", "/", 405, "only read"},
    };
    for (const auto& c : cases) {
        board::response r = send(c.method, c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.type, "text/html; charset=utf-8") << c.target;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << c.target << ": " << r.body;
        // The doctype is 15 characters long, and it must open the body, so each error is a whole
        // page and not a fragment.
        EXPECT_EQ(r.body.compare(0, 15, "<!DOCTYPE html>"), 0) << c.target;
    }
    // Compares the full list, order included. The policy's value is taken from an ordinary page,
    // where it must be the first header, so an error page has to carry the same one.
    EXPECT_EQ(send("POST", "/").headers, (std::vector<std::pair<std::string, std::string>>{
                                             {"Content-Security-Policy", send("GET", "/").headers[0].second},
                                             {"Cache-Control", "no-cache"},
                                             {"Referrer-Policy", "same-origin"},
                                             {"Allow", "GET, HEAD"}}));
    // Nothing is expected to listen on port 1, so this pool cannot reach a database; the timeout
    // bounds the wait. A second context is needed because send() uses the fixture's own.
    board::pool away("postgresql://127.0.0.1:1/none?connect_timeout=2");
    board::boardcontext off(config, away, [this] { return clock; });
    board::response a = board::handle({"GET", "/", {}, "", "192.0.2.1"}, off);
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.headers.back(), (std::pair<std::string, std::string>{"Retry-After", "5"}));
}

TEST_F(Pages, TheWebFolderServesItsOwnFilesOfKnownKindsOnly)
{
    // board.cfg is written beside the web folder, not in it. The dot-dot targets therefore name a
    // file that exists, and their 404 shows that the path was turned down rather than that nothing
    // was found.
    const std::string web = folder / "web";
    std::filesystem::create_directories(web + "/pictures");
    boardtest::writetext(web + "/board.css", "main { }\n");
    boardtest::writetext(web + "/pictures/ev.png", "\x89PNG picture");
    boardtest::writetext(web + "/notes.sh", "echo secret\n");
    boardtest::writetext(folder / "board.cfg", "[moderators]\n");
    // The context was built in SetUp, so the test counts on it seeing this later change to config.
    config.web = web;
    // In these targets %2f decodes to a slash and %00 to a null byte, after which a C string would
    // end at "board.css". notes.sh is in the folder, but its kind is not one that is served. The
    // 404s are HTML because errors are pages.
    const struct {
        std::string target;
        int status;
        const char* type;
    } cases[] = {
        {"/web/board.css", 200, "text/css; charset=utf-8"},
        {"/web/pictures/ev.png", 200, "image/png"},
        {"/web/notes.sh", 404, "text/html; charset=utf-8"},
        {"/web/pictures", 404, "text/html; charset=utf-8"},
        {"/web/", 404, "text/html; charset=utf-8"},
        {"/web/..%2fboard.cfg", 404, "text/html; charset=utf-8"},
        {"/web/../board.cfg", 404, "text/html; charset=utf-8"},
        {"/web/pictures/..%2f..%2fboard.cfg", 404, "text/html; charset=utf-8"},
        {"/web/%2fetc%2fpasswd", 404, "text/html; charset=utf-8"},
        {"/web/.board.css", 404, "text/html; charset=utf-8"},
        {"/web/board.css%00.png", 404, "text/html; charset=utf-8"},
        {"/web/nothere.png", 404, "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        board::response r = send("GET", c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.type, c.type) << c.target;
    }
    board::response css = send("GET", "/web/board.css");
    EXPECT_EQ(css.body, "main { }\n");
    // Asked again with its tag, it is not sent again.
    board::request again{"GET", "/web/board.css", {{"If-None-Match", css.headers[0].second}}, "", "192.0.2.1"};
    board::response cached = board::handle(again, *context);
    EXPECT_EQ(cached.status, 304);
    EXPECT_EQ(cached.body, "");
}

TEST(Documents, HeadingsGetTheIdsTheirLinksNameAndTablesTheirNames)
{
    // The same heading stands here twice, others hold code, braces and entities, and the links
    // point to .md files, so each rule for ids and links has a case.
    const std::string fragment =
        "<h1>The board</h1>\n<p><a href=\"#the-calls\">The calls</a>, <a href=\"stages.md\">stages</a>, "
        "<a href=\"board.md#errors\">errors</a></p>\n"
        "<h2>The calls</h2>\n<h3><code>GET /api/v1/stages/{sha256}</code></h3>\n"
        "<h3><code>POST /api/v1/reports</code> (signed)</h3>\n<h2>The calls</h2>\n"
        "<h2>Errors &amp; &quot;codes&quot;</h2>\n<table>\n<thead>\n<tr>\n<th>Status</th>\n<th "
        "align=\"left\">Codes</th>\n"
        "</tr>\n</thead>\n<tbody><tr><td>400</td><td>bad</td></tr></tbody>\n</table>\n<hr />\n";
    const std::string page = board::documentpage(fragment);
    // The table is named after the nearest heading above it, in both the region's label and the
    // caption, with the heading's entities still escaped.
    const std::string region =
        "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"Errors &amp; &quot;codes&quot;\">\n"
        "<table>\n<caption class=\"quiet\">Errors &amp; &quot;codes&quot;</caption>";
    // Ids are in lower case, with spaces turned to hyphens and other punctuation dropped. "Errors
    // & "codes"" loses its ampersand and keeps both spaces, which gives "errors--codes"; the
    // second "The calls" gets "-1" to stay unique.
    for (const std::string& part :
         std::vector<std::string>{"<h1 id=\"the-board\">The board</h1>", "<h2 id=\"the-calls\">The calls</h2>",
                                  "<h3 id=\"get-apiv1stagessha256\"><code>GET /api/v1/stages/{sha256}</code></h3>",
                                  "<h3 id=\"post-apiv1reports-signed\">", "<h2 id=\"the-calls-1\">The calls</h2>",
                                  "<h2 id=\"errors--codes\">", "<a href=\"/docs/stages\">stages</a>",
                                  "<a href=\"/docs/board#errors\">", region, "<th scope=\"col\">Status</th>",
                                  "<th scope=\"col\" align=\"left\">Codes</th>", "</table>\n</div>", "<hr />"})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

}  // namespace
