// boardload: drives a running evneb-board on loopback, bounded in time and
// in count, and stops by itself. Two modes:
//
//   boardload read [--connections C] [--seconds S] [--rounds R] NAME=URL...
//     Reads each URL (a stage's board, say, from the board and the same
//     answer as a static file from nginx) over C kept-alive connections for
//     S seconds, the URLs in turn, R rounds, and prints each one's rate and
//     latency (median, 99th percentile, max) and the rate of each URL against
//     the last one's. Each request carries an X-Forwarded-For address of its
//     own from the documentation ranges, so that a board behind a trusted
//     proxy counts it as a player of its own (nginx ignores it).
//
//   boardload mix --db DBURL [options] URL...
//     A launch day: readers reading stage lists, boards, stages and runs
//     (closed loop); runs uploaded at a steady rate (open loop), valid ones
//     and forged ones; a few stages uploaded. The URLs are the board's
//     processes, taken in turn. An upload that fails on the way or is
//     answered 503 or 429 is sent again with the same bytes. Once the time
//     is up, it waits for every verdict and then reads the database: every
//     upload answered 200 or 202 must be there under the id it was given,
//     with the verdict its recording deserves (valid ones verified and
//     ranked, forged ones refused), each verified once, each board's count
//     of clears the count of its ranked runs. It prints throughput and
//     latency per call, the verification lag (upload to verdict, from the
//     database's own times) and the count lost, duplicated and wrong; its
//     status is 1 when any of those is not zero.
//
//   --seconds S     how long the load lasts (mix: 30; read: 5)
//   --requests N    at most this many requests in all (default 2,000,000)
//   --readers R     mix: reading players, each its own connection (8)
//   --rate N        mix: runs uploaded a second (20)
//   --forged P      mix: the percentage of runs forged (10)
//   --stages N      mix: stages uploaded over the run (3)
//   --players N     mix: players (keys and addresses) the uploads come from (200)
//   --drain S       mix: how long to wait for the last verdicts (120)
//   --source DIR    mix: the repository, for its recordings and stages (.)
//
// Only loopback: a URL must name 127.0.0.1, localhost or [::1].
#include "board/signing.h"
#include "board/sql.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;
using steady = std::chrono::steady_clock;

double since(steady::time_point from) { return std::chrono::duration<double>(steady::now() - from).count(); }

struct endpoint {
    std::string name, host, path;
    int port = 0;
};

// "http://127.0.0.1:8080/some/path" into its parts; false when it is not a loopback URL.
bool readurl(const std::string& url, endpoint& into)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    std::size_t slash = rest.find('/');
    std::string hostport = rest.substr(0, slash);
    into.path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::size_t colon = hostport.rfind(':');
    if (colon == std::string::npos || hostport.back() == ']') return false;
    into.host = hostport.substr(0, colon);
    into.port = std::atoi(hostport.substr(colon + 1).c_str());
    if (into.host == "[::1]") into.host = "::1";
    return (into.host == "127.0.0.1" || into.host == "localhost" || into.host == "::1") && into.port > 0 &&
           into.port < 65536;
}

// An address of the documentation range (2001:db8::/32, RFC 3849) of its own
// for each number: a player's, as a trusted proxy names it. Nothing is ever sent there.
std::string playeraddress(unsigned n)
{
    char text[48];
    std::snprintf(text, sizeof text, "2001:db8::%x:%x", (n >> 16) & 0xffff, n & 0xffff);
    return text;
}

// Latencies of one call, in microseconds, and its answers by status.
struct tally {
    std::vector<long> micros;
    std::map<int, long> statuses;  // 0: no answer
    void add(long us, int status)
    {
        micros.push_back(us);
        ++statuses[status];
    }
    void merge(const tally& other)
    {
        micros.insert(micros.end(), other.micros.begin(), other.micros.end());
        for (const auto& [status, n] : other.statuses) statuses[status] += n;
    }
    double quantile(double q)
    {
        if (micros.empty()) return 0;
        std::sort(micros.begin(), micros.end());
        std::size_t at = std::min(micros.size() - 1, static_cast<std::size_t>(q * static_cast<double>(micros.size())));
        return micros[at] / 1000.0;
    }
    std::string answers() const
    {
        std::string text;
        for (const auto& [status, n] : statuses)
            text += (text.empty() ? "" : " ") + (status ? std::to_string(status) : std::string("none")) + "×" +
                    std::to_string(n);
        return text;
    }
};

void printrow(const std::string& name, tally& t, double seconds)
{
    std::printf("  %-22s %8zu  %9.1f/s  median %7.2f ms  p99 %7.2f ms  max %8.2f ms  %s\n", name.c_str(),
                t.micros.size(), t.micros.size() / seconds, t.quantile(0.5), t.quantile(0.99),
                t.micros.empty() ? 0.0 : *std::max_element(t.micros.begin(), t.micros.end()) / 1000.0,
                t.answers().c_str());
}

std::atomic<long> requestsleft{2000000};

bool takerequest() { return requestsleft.fetch_sub(1) > 0; }

std::unique_ptr<httplib::Client> clientfor(const endpoint& e)
{
    auto c = std::make_unique<httplib::Client>(e.host, e.port);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_connection_timeout(2, 0);
    c->set_read_timeout(10, 0);
    c->set_write_timeout(10, 0);
    return c;
}

// ---------------------------------------------------------------- read

int readmode(const std::vector<endpoint>& urls, int connections, double seconds, int rounds)
{
    std::vector<tally> totals(urls.size());
    std::vector<double> spent(urls.size(), 0);
    std::atomic<unsigned> counter{0};
    for (int round = 0; round < rounds; ++round)
        for (std::size_t u = 0; u < urls.size(); ++u) {
            std::vector<tally> parts(static_cast<std::size_t>(connections));
            std::vector<std::thread> crew;
            const steady::time_point start = steady::now();
            for (int c = 0; c < connections; ++c)
                crew.emplace_back([&, c] {
                    auto client = clientfor(urls[u]);
                    while (since(start) < seconds && takerequest()) {
                        httplib::Headers h = {{"X-Forwarded-For", playeraddress(counter++)}};
                        const steady::time_point sent = steady::now();
                        auto answer = client->Get(urls[u].path, h);
                        parts[static_cast<std::size_t>(c)].add(static_cast<long>(since(sent) * 1e6),
                                                               answer ? answer->status : 0);
                    }
                });
            for (std::thread& t : crew) t.join();
            spent[u] += since(start);
            for (const tally& t : parts) totals[u].merge(t);
        }
    std::printf("read: %d connections, %d round%s of %.0f s each per URL\n", connections, rounds,
                rounds == 1 ? "" : "s", seconds);
    std::vector<double> rates;
    for (std::size_t u = 0; u < urls.size(); ++u) {
        rates.push_back(totals[u].micros.size() / spent[u]);
        printrow(urls[u].name, totals[u], spent[u]);
    }
    for (std::size_t u = 0; u + 1 < urls.size(); ++u)
        std::printf("  %s / %s: %.3f of the rate\n", urls[u].name.c_str(), urls.back().name.c_str(),
                    rates[u] / rates.back());
    for (const tally& t : totals)
        for (const auto& [status, n] : t.statuses)
            if (status != 200) return 1;
    return 0;
}

// ---------------------------------------------------------------- mix

std::string readtext(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A recording made another by its first rest: the same play, other bytes.
std::string withfirstrest(const std::string& recording, long extra)
{
    std::size_t plus = recording.find(" +");
    if (plus == std::string::npos) return recording;
    std::size_t end = recording.find('\n', plus);
    long rest = std::atol(recording.substr(plus + 2, end - plus - 2).c_str());
    return recording.substr(0, plus + 2) + std::to_string(rest + extra) + recording.substr(end);
}

// Forged: the last `end` line claims a frame fewer than were played, or the score one more.
std::string forged(const std::string& recording)
{
    std::size_t over = recording.find("\nover score ");
    if (over != std::string::npos) {
        std::size_t end = recording.find('\n', over + 1);
        long score = std::atol(recording.substr(over + 12, end - over - 12).c_str());
        return recording.substr(0, over + 12) + std::to_string(score + 1) + recording.substr(end);
    }
    std::size_t last = recording.rfind("\nend ");
    std::size_t eol = recording.find('\n', last + 1);
    std::size_t space = recording.rfind(' ', eol);
    long frames = std::atol(recording.substr(space + 1, eol - space - 1).c_str());
    return recording.substr(0, space + 1) + std::to_string(frames - 1) + recording.substr(eol);
}

struct player {
    board::keypair keys;
    std::string name, address;
};

struct upload {
    std::string kind;  // "run" or "stage"
    std::string sha256;
    bool forged = false;
    int status = 0;  // the last answer's (0: none)
    long long id = 0;
    int sends = 0;
    std::string refusal;  // an answer that was not 200 or 202
};

class mixrun {
public:
    std::vector<endpoint> boards;
    std::string dburl, source;
    double seconds = 30, drain = 120;
    int readers = 8, rate = 20, forgedpercent = 10, stages = 3, players = 200;

    int run();

private:
    std::vector<player> crowd;
    std::vector<std::string> valid;  // recordings that verify and win
    std::string stagetext;
    std::vector<std::string> stageshas;
    std::mutex guard;
    std::vector<upload> uploads;
    std::vector<long long> runids;
    std::map<std::string, tally> calls;
    std::atomic<unsigned> sent{0};
    std::atomic<bool> stopping{false};

    void note(const std::string& call, long us, int status)
    {
        std::lock_guard<std::mutex> lock(guard);
        calls[call].add(us, status);
    }
    // Sends the same bytes until they are answered or the drain time runs out.
    upload post(const std::string& path, const std::string& body, const player& p, const std::string& call);
    void reader(int number, steady::time_point start);
    bool prepare();
    int check(double uploadseconds);
};

upload mixrun::post(const std::string& path, const std::string& body, const player& p, const std::string& call)
{
    upload u;
    const std::string signature = board::sign(p.keys.secrethex, board::signedmessage("POST", path, body));
    httplib::Headers h = {
        {"Evneb-Key", p.keys.publichex}, {"Evneb-Signature", signature}, {"X-Forwarded-For", p.address}};
    // A fresh connection per send: a retry after a fault goes to the next process.
    const steady::time_point first = steady::now();
    for (unsigned attempt = sent++;; ++attempt) {
        if (!takerequest()) return u;
        const endpoint& e = boards[attempt % boards.size()];
        auto client = clientfor(e);
        const steady::time_point at = steady::now();
        auto answer = client->Post(path, h, body, "application/json");
        ++u.sends;
        u.status = answer ? answer->status : 0;
        note(call, static_cast<long>(since(at) * 1e6), u.status);
        if (u.status == 200 || u.status == 201 || u.status == 202) {
            json j = json::parse(answer->body, nullptr, false);
            if (j.is_object() && j.contains("run") && j["run"].is_number()) u.id = j["run"].get<long long>();
            return u;
        }
        if (u.status != 0 && u.status != 503 && u.status != 429) {
            u.refusal = std::to_string(u.status) + " " + answer->body;
            return u;
        }
        // Away, or too many: the same bytes again, soon.
        if (since(first) > seconds + drain) return u;
        std::this_thread::sleep_for(std::chrono::milliseconds(u.status == 0 ? 200 : 500));
    }
}

void mixrun::reader(int number, steady::time_point start)
{
    const endpoint& e = boards[static_cast<std::size_t>(number) % boards.size()];
    auto client = clientfor(e);
    for (unsigned n = 0; since(start) < seconds && !stopping && takerequest(); ++n) {
        std::string call, path;
        const std::string& stage = stageshas[n % stageshas.size()];
        switch (n % 8) {
        case 0: call = "GET stages", path = "/api/v1/stages?order=played&limit=20"; break;
        case 1:
        case 2:
        case 3: call = "GET stage board", path = "/api/v1/stages/" + stage + "/board?limit=20"; break;
        case 4: call = "GET stage", path = "/api/v1/stages/" + stage; break;
        case 5: call = "GET campaign", path = "/api/v1/campaign?limit=20"; break;
        case 6: call = "GET records", path = "/api/v1/records?limit=20"; break;
        default: {
            long long id = 0;
            {
                std::lock_guard<std::mutex> lock(guard);
                if (!runids.empty()) id = runids[n % runids.size()];
            }
            // Before the first run is answered, the campaign's board again.
            if (id)
                call = "GET run", path = "/api/v1/runs/" + std::to_string(id);
            else
                call = "GET campaign", path = "/api/v1/campaign?limit=20";
        }
        }
        httplib::Headers h = {{"X-Forwarded-For", playeraddress(1000000 + static_cast<unsigned>(number) * 7919 + n)}};
        const steady::time_point at = steady::now();
        auto answer = client->Get(path, h);
        note(call, static_cast<long>(since(at) * 1e6), answer ? answer->status : 0);
        if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool mixrun::prepare()
{
    for (int n = 1; n <= 4; ++n) valid.push_back(readtext(source + "/tests/routes/stage" + std::to_string(n) + ".rec"));
    valid.push_back(readtext(source + "/data/demo.rec"));
    stagetext = readtext(source + "/tests/board/stages/short.stage");
    for (const std::string& r : valid)
        if (r.empty()) return false;
    if (stagetext.empty()) return false;
    for (int n = 0; n < players; ++n)
        crowd.push_back(
            {board::makekeypair(), "LOAD " + std::to_string(n % 10000), playeraddress(static_cast<unsigned>(n))});
    // The listed stages, to read the boards of.
    auto client = clientfor(boards[0]);
    for (int tries = 0; tries < 50; ++tries) {
        auto answer = client->Get("/api/v1/stages?limit=100");
        if (answer && answer->status == 200) {
            json j = json::parse(answer->body, nullptr, false);
            if (j.is_object())
                for (const json& item : j["items"]) stageshas.push_back(item["sha256"].get<std::string>());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return !stageshas.empty();
}

int mixrun::run()
{
    if (!prepare()) {
        std::fprintf(stderr, "boardload: cannot read the recordings in %s or the board's stages\n", source.c_str());
        return 2;
    }
    // Runs of this load are told apart from earlier ones by their first rest.
    const long offset = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count() %
                                          100000000) *
                        10;
    const steady::time_point start = steady::now();
    std::vector<std::thread> crew;
    for (int r = 0; r < readers; ++r) crew.emplace_back([this, r, start] { reader(r, start); });

    // The uploads, at a steady rate whatever the answers take (as long as
    // some of the senders are free): upload n is sent at n / rate seconds.
    const int total = static_cast<int>(seconds * rate);
    const int stagesevery = stages > 0 ? std::max(1, total / stages) : 0;
    std::atomic<int> next{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 64; ++s)
        senders.emplace_back([&] {
            for (int n = next++; n < total && requestsleft > 0; n = next++) {
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(static_cast<long long>(n * 1e6 / rate)));
                const player& p = crowd[static_cast<std::size_t>(n) % crowd.size()];
                upload u;
                if (stagesevery && n % stagesevery == stagesevery / 2) {
                    // A stage of its own, in place of this run.
                    const std::string stage = stagetext + "# a stage of the load, " + std::to_string(offset + n) + "\n";
                    u = post("/api/v1/stages", json({{"name", p.name}, {"stage", stage}}).dump(), p, "POST stages");
                    u.kind = "stage";
                    u.sha256 = board::sha256hex(stage);
                } else {
                    const bool forge = (n * 7919 % 100) < forgedpercent;
                    std::string recording =
                        withfirstrest(valid[static_cast<std::size_t>(n) % valid.size()], offset + n);
                    if (forge) recording = forged(recording);
                    u = post("/api/v1/runs", json({{"name", p.name}, {"recording", recording}}).dump(), p, "POST runs");
                    u.kind = "run";
                    u.sha256 = board::sha256hex(recording);
                    u.forged = forge;
                }
                std::lock_guard<std::mutex> lock(guard);
                if (u.id && u.kind == "run") runids.push_back(u.id);
                uploads.push_back(u);
            }
        });
    for (std::thread& t : senders) t.join();
    const double uploadseconds = since(start);
    stopping = true;
    for (std::thread& t : crew) t.join();
    const double elapsed = since(start);
    std::printf("mix: %.1f s, %d readers, %d runs a second (%d%% forged), %zu board process%s\n", elapsed, readers,
                rate, forgedpercent, boards.size(), boards.size() == 1 ? "" : "es");
    for (auto& [name, t] : calls) printrow(name, t, elapsed);
    return check(uploadseconds);
}

int mixrun::check(double uploadseconds)
{
    std::unique_ptr<board::connection> db;
    const steady::time_point waiting = steady::now();
    std::vector<std::string> ids;
    for (const upload& u : uploads)
        if (u.kind == "run" && u.id) ids.push_back(std::to_string(u.id));
    // The verdicts still to come.
    long open = -1;
    while (since(waiting) < drain) {
        try {
            if (!db) db = board::connect(dburl);
            open = 0;
            for (const upload& u : uploads) {
                if (u.kind != "run" || !u.id) continue;
                std::vector<board::row> r = db->query("SELECT state FROM runs WHERE id = $1", {u.id});
                if (!r.empty() && (r[0].text(0) == "queued" || r[0].text(0) == "waiting")) ++open;
            }
            if (open == 0) break;
        } catch (const board::dberror& e) {
            db.reset();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!db) {
        std::fprintf(stderr, "boardload: cannot read the database\n");
        return 1;
    }
    long answered = 0, unanswered = 0, refused = 0, lost = 0, wrongid = 0, wrong = 0, duplicated = 0, forgedranked = 0,
         retried = 0, faults = 0, verified = 0;
    std::vector<long> lags;
    for (const upload& u : uploads) {
        if (u.sends > 1) ++retried;
        if (!u.refusal.empty()) {
            ++refused;
            if (refused <= 3) std::printf("  refused: %s\n", u.refusal.substr(0, 200).c_str());
            continue;
        }
        if (u.status != 200 && u.status != 202 && u.status != 201) {
            ++unanswered;
            continue;
        }
        ++answered;
        if (u.kind == "stage") {
            if (db->query("SELECT 1 FROM stages WHERE sha256 = $1", {u.sha256}).empty()) ++lost;
            continue;
        }
        std::vector<board::row> r =
            db->query("SELECT id, state, clear, uploaded, verified FROM runs WHERE sha256 = $1", {u.sha256});
        if (r.empty()) {
            ++lost;
            continue;
        }
        if (r[0].number(0) != u.id) ++wrongid;
        const std::string state = r[0].text(1);
        const bool clear = r[0].number(2) != 0;
        if (state == "fault") ++faults;
        if (u.forged && clear) ++forgedranked;
        if (state != "fault" && ((u.forged && state != "refused") || (!u.forged && (state != "verified" || !clear))))
            ++wrong;
        if (state == "verified" || state == "refused") {
            ++verified;
            lags.push_back(static_cast<long>(r[0].number(4) - r[0].number(3)));
        }
        std::vector<board::row> verdicts = db->query(
            "SELECT COUNT(*) FROM verdicts WHERE kind = 'verify' AND target = $1", {std::to_string(r[0].number(0))});
        if (verdicts[0].number(0) > 1) ++duplicated;
    }
    // Each board's count of clears is the count of its ranked runs: none counted twice.
    std::vector<board::row> counts = db->query(
        "SELECT COUNT(*) FROM stages s WHERE s.clears <> (SELECT COUNT(*) FROM runs r WHERE r.stage = s.sha256"
        " AND r.clear = 1 AND r.hidden = 0) OR s.plays <> (SELECT COUNT(*) FROM runs r WHERE r.stage = s.sha256"
        " AND r.state = 'verified')");
    const long miscounted = counts[0].number(0);
    std::sort(lags.begin(), lags.end());
    auto lag = [&](double q) {
        return lags.empty()
                   ? 0.0
                   : lags[std::min(lags.size() - 1, static_cast<std::size_t>(q * static_cast<double>(lags.size())))] /
                         1000.0;
    };
    std::printf("uploads: %zu sent in %.1f s, %ld answered (%ld sent more than once), %ld refused, %ld unanswered\n",
                uploads.size(), uploadseconds, answered, retried, refused, unanswered);
    std::printf("verification lag (upload to verdict): median %.3f s, p99 %.3f s, max %.3f s over %zu verdicts%s\n",
                lag(0.5), lag(0.99), lags.empty() ? 0.0 : lags.back() / 1000.0, lags.size(),
                open > 0 ? (", " + std::to_string(open) + " still waiting").c_str() : "");
    std::printf(
        "after: lost %ld, duplicated %ld, wrong %ld (wrong id %ld), forged ranked %ld, boards miscounted %ld, "
        "verifier faults %ld\n",
        lost, duplicated, wrong, wrongid, forgedranked, miscounted, faults);
    return lost || duplicated || wrong || wrongid || forgedranked || miscounted || open > 0 ? 1 : 0;
}

int usage()
{
    std::fputs(
        "usage: boardload read [--connections C] [--seconds S] [--rounds R] [--requests N] NAME=URL...\n"
        "       boardload mix --db DBURL [--seconds S] [--rate N] [--readers R] [--forged P] [--stages N]\n"
        "                     [--players N] [--drain S] [--requests N] [--source DIR] URL...\n"
        "URLs are loopback ones only: http://127.0.0.1:PORT/...\n",
        stderr);
    return 2;
}

int boardload(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != "read" && args[0] != "mix")) return usage();
    if (!board::startsodium()) return 1;
    const bool reading = args[0] == "read";
    mixrun mix;
    int connections = 8, rounds = 3;
    double seconds = reading ? 5 : 30;
    std::vector<endpoint> urls;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = i + 1 < args.size();
        auto number = [&] { return std::atof(args[++i].c_str()); };
        if (a == "--connections" && valued)
            connections = static_cast<int>(number());
        else if (a == "--seconds" && valued)
            seconds = number();
        else if (a == "--rounds" && valued)
            rounds = static_cast<int>(number());
        else if (a == "--requests" && valued)
            requestsleft = static_cast<long>(number());
        else if (a == "--readers" && valued)
            mix.readers = static_cast<int>(number());
        else if (a == "--rate" && valued)
            mix.rate = static_cast<int>(number());
        else if (a == "--forged" && valued)
            mix.forgedpercent = static_cast<int>(number());
        else if (a == "--stages" && valued)
            mix.stages = static_cast<int>(number());
        else if (a == "--players" && valued)
            mix.players = static_cast<int>(number());
        else if (a == "--drain" && valued)
            mix.drain = number();
        else if (a == "--db" && valued)
            mix.dburl = args[++i];
        else if (a == "--source" && valued)
            mix.source = args[++i];
        else if (!a.empty() && a[0] == '-')
            return usage();
        else {
            endpoint e;
            std::size_t eq = a.find('=');
            std::string url = reading && eq != std::string::npos ? a.substr(eq + 1) : a;
            if (!readurl(url, e)) {
                std::fprintf(stderr, "boardload: %s is not a loopback http URL\n", url.c_str());
                return 2;
            }
            e.name = reading && eq != std::string::npos ? a.substr(0, eq) : url;
            urls.push_back(e);
        }
    }
    // Bounded: a run of a minute at most per URL and round, ten minutes of load at most.
    seconds = std::min(seconds, reading ? 60.0 : 600.0);
    mix.drain = std::min(mix.drain, 600.0);
    if (urls.empty() || connections < 1 || connections > 256 || rounds < 1 || rounds > 20) return usage();
    if (reading) return readmode(urls, connections, seconds, rounds);
    if (mix.dburl.empty() || mix.rate < 1 || mix.rate > 1000 || mix.players < 1 || mix.readers < 0) return usage();
    if (mix.source.empty()) mix.source = ".";
    mix.boards = urls;
    mix.seconds = seconds;
    return mix.run();
}

}  // namespace

int main(int argc, char** argv)
{
    // A failure it does not foresee (a database error while it reads the
    // verdicts, say) is said, and it ends with status 1.
    try {
        return boardload(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "boardload: %s\n", e.what());
        return 1;
    }
}
