/*
 * Carries out one HTTP exchange per transfer, each on its own thread with its own libcurl easy
 * handle. starttransfer() checks the address first; a refused one yields a transfer that is
 * already over, with the reason as its answer and no thread. Otherwise run() builds the answer
 * privately and publishes it under the lock, where transferdone() polls for it and waittransfer()
 * sleeps until it is there. Stopping is a request through an atomic flag, which the worker notices
 * when libcurl next calls progress().
 */
#include "platform/transfer.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// libcurl's own set-up, once, before any transfer's thread starts. It is
// never undone: a transfer abandoned as the program ends may still be
// letting go on its thread while the program's statics go.
std::once_flag curlready;

std::string lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool loopback(const std::string& host)
{
    if (host == "localhost" || host == "[::1]") return true;
    unsigned char address[4];
    return inet_pton(AF_INET, host.c_str(), address) == 1 && address[0] == 127;
}

// Words a player reads for what went wrong.
std::string failure(CURLcode code, bool toolarge, long timelimit)
{
    // Comes before the switch because take() refusing bytes surfaces as a plain write error, which
    // would otherwise fall to the default text.
    if (toolarge || code == CURLE_FILESIZE_EXCEEDED) return "the answer is too large";
    switch (code) {
    // Rounded up to whole seconds: 10000 ms reads "10 s", 1500 ms reads "2 s".
    case CURLE_OPERATION_TIMEDOUT: return "no answer within " + std::to_string((timelimit + 999) / 1000) + " s";
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "the board cannot be reached";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return "the answer was cut short";
    case CURLE_PEER_FAILED_VERIFICATION: return "the board's certificate is not one the system trusts";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE: return "no secure connection could be made";
    case CURLE_ABORTED_BY_CALLBACK: return "it was abandoned";
    default: return std::string("it failed (") + curl_easy_strerror(code) + ")";
    }
}

}  // namespace

// Owns its worker thread, which holds a bare pointer to the object; the object must therefore
// outlive run(), and the destructor sees to that by joining.
class transfer {
public:
    explicit transfer(request r) : wanted(std::move(r)) {}
    ~transfer()
    {
        // Set before the join, so that an exchange still under way gives up rather than running on
        // to its time limit. The join still waits for that, which is why an abandoned transfer is
        // kept until it is over.
        stopping = true;
        if (worker.joinable()) worker.join();
    }
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;

    void start()
    {
        std::call_once(curlready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        worker = std::thread([this] { run(); });
    }

    // Read by the worker without the lock, so it must not change once start() has been called.
    request wanted;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable ended;
    // Guarded by lock, together with got: once over is true, got is complete and no longer
    // written.
    bool over = false;
    answer got;

private:
    std::thread worker;
    // Filled by take() on the worker's thread alone, so it needs no lock.
    std::string body;
    bool toolarge = false;

    static std::size_t take(char* bytes, std::size_t size, std::size_t count, void* self)
    {
        transfer& t = *static_cast<transfer*>(self);
        const std::size_t n = size * count;
        // Checked before appending, so body never exceeds the limit. This also covers an answer
        // whose length is not announced beforehand, which CURLOPT_MAXFILESIZE_LARGE cannot refuse
        // at the start.
        if (t.body.size() + n > t.wanted.largest) {
            t.toolarge = true;
            return 0;  // libcurl stops the transfer
        }
        t.body.append(bytes, n);
        return n;
    }
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // Any value but 0 makes libcurl end the exchange with CURLE_ABORTED_BY_CALLBACK.
        return static_cast<transfer*>(self)->stopping ? 1 : 0;
    }

    void run()
    {
        answer a;
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        if (!curl) {
            a.problem = "it could not be sent";
        } else {
            // No "Expect: 100-continue" wait before a body.
            headers = curl_slist_append(headers, "Expect:");
            for (const std::string& h : wanted.headers) headers = curl_slist_append(headers, h.c_str());
            curl_easy_setopt(curl, CURLOPT_URL, wanted.url.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            // A redirect would lead to an address that addressallowed() has not checked; it comes
            // back as an ordinary answer with its 3xx status instead.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
            // Keeps libcurl from using signals for its timeouts, which does not go with several
            // threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(wanted.timelimit));
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(wanted.timelimit, 5000)));
            curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(wanted.largest));
            curl_easy_setopt(curl, CURLOPT_USERAGENT, "evneb");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
            // Without this libcurl never calls progress(), and stopping would go unnoticed.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
            if (wanted.method == "POST") {
                // libcurl keeps only the pointer, so wanted.body must stay put until the exchange
                // ends. The size is given apart, so a zero byte does not cut the body short.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, wanted.body.data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(wanted.body.size()));
            } else if (wanted.method != "GET") {
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, wanted.method.c_str());
            }
            const CURLcode code = curl_easy_perform(curl);
            if (code == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                // Means a whole HTTP answer came, whatever its status: a 404 or 500 counts as
                // reached too.
                a.reached = true;
                a.status = static_cast<int>(status);
                a.body = std::move(body);
            } else {
                a.problem = failure(code, toolarge, wanted.timelimit);
            }
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        // Taken only after the exchange is over, so a caller polling transferdone() never waits on
        // the network.
        std::lock_guard<std::mutex> hold(lock);
        got = std::move(a);
        over = true;
        ended.notify_all();
    }
};

bool addressallowed(const std::string& url, std::string& problem)
{
    const std::string lower = lowercase(url.substr(0, 8));
    const bool secure = lower.rfind("https://", 0) == 0, plain = lower.rfind("http://", 0) == 0;
    if (!secure && !plain) {
        problem = "the address is not allowed: it must start with https:// (or http:// to this machine)";
        return false;
    }
    std::string host;
    // The host is taken apart by libcurl's own parser rather than by hand, so a user name or port
    // in the address is not mistaken for part of it.
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK)
        host = lowercase(part);
    curl_free(part);
    curl_url_cleanup(parsed);
    if (host.empty()) {
        problem = "the address is not allowed: " + url + " is not an address";
        return false;
    }
    if (plain && !loopback(host)) {
        problem =
            "the address is not allowed: plain http:// goes only to this machine (127.0.0.1, localhost, "
            "[::1]); use https://";
        return false;
    }
    return true;
}

std::shared_ptr<transfer> starttransfer(const request& r)
{
    auto t = std::make_shared<transfer>(r);
    std::string problem;
    if (!addressallowed(r.url, problem)) {
        // No lock is needed: no thread has started and nobody else holds the transfer yet.
        t->got.problem = problem;
        t->over = true;
        return t;
    }
    t->start();
    return t;
}

bool transferdone(transfer& t, answer& into)
{
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.over) return false;
    // Copied, not moved, so asking again gives the same answer. While the transfer is not over,
    // into is left untouched.
    into = t.got;
    return true;
}

void waittransfer(transfer& t)
{
    std::unique_lock<std::mutex> hold(t.lock);
    // The condition is tested before sleeping, so a transfer that ended earlier, or never started
    // a thread, returns at once.
    t.ended.wait(hold, [&] { return t.over; });
}

// Returns without waiting; the transfer becomes over only once its worker has let go.
void stoptransfer(transfer& t) { t.stopping = true; }

}  // namespace platform
