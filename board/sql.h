// The board's one SQL layer, over SQLite (the embedded default, one file in
// WAL mode) and PostgreSQL (several board processes and workers sharing one
// database). Every statement is written with numbered parameters ($1, $2 …)
// and every value is bound, never spliced into the text; the two dialects
// differ only where a caller asks which one it speaks to.
//
// A connection belongs to one thread at a time; a pool lends them out.
// Failures are thrown as dberror: `unavailable` when the database cannot be
// reached (the board answers 503 and tries again later), `retry` when the
// transaction lost a race and may simply be run again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

enum class dialect { sqlite, postgresql };

struct dberror : std::runtime_error {
    bool unavailable = false;  // the database cannot be reached now
    bool retry = false;        // a lost race (busy, serialization, deadlock): run it again
    dberror(const std::string& what, bool unavailable_, bool retry_)
        : std::runtime_error(what), unavailable(unavailable_), retry(retry_)
    {}
};

// A value bound to a parameter: text, a whole number, bytes, or null.
struct param {
    enum class kind { null, integer, text, bytes };
    kind type = kind::null;
    std::string data;  // the text, the bytes, or the number in decimal

    param() = default;
    param(std::nullopt_t) {}
    param(const std::string& text) : type(kind::text), data(text) {}
    param(const char* text) : type(kind::text), data(text) {}
    param(long long number) : type(kind::integer), data(std::to_string(number)) {}
    param(int number) : type(kind::integer), data(std::to_string(number)) {}
    static param bytes(const std::string& raw)
    {
        param p;
        p.type = kind::bytes;
        p.data = raw;
        return p;
    }
    static param maybe(const std::optional<long long>& number) { return number ? param(*number) : param(); }
};

// A row as read: each column's text (a number in decimal, bytes as they
// are), or none for null.
struct row {
    std::vector<std::optional<std::string>> columns;
    bool null(std::size_t i) const { return !columns.at(i); }
    const std::string& text(std::size_t i) const;  // "" for null
    long long number(std::size_t i) const;         // 0 for null
    std::optional<long long> maybe(std::size_t i) const;
};

class connection {
public:
    virtual ~connection() = default;
    virtual dialect kind() const = 0;
    // Runs one statement with its parameters bound; the rows it gives.
    virtual std::vector<row> query(const std::string& sql, const std::vector<param>& params = {}) = 0;
    // Whether the connection is still usable (a broken one is dropped by the pool).
    virtual bool healthy() = 0;
    // Starts a transaction that will write (SQLite takes its one writer's lock at once).
    virtual void beginwrite() = 0;
    // A token that equals one this connection gave before only when nothing
    // can have been committed to the database in between: on SQLite the
    // connection's own number, the file's data version (others' commits) and
    // the connection's own changes; on PostgreSQL the position of the
    // server's write-ahead log, which every commit moves. Throws dberror.
    virtual std::string changes() = 0;
};

// Opens "sqlite:PATH" (PATH ":memory:" for a private database) or a
// PostgreSQL connection string ("postgresql://…" or "host=… dbname=…").
// Throws dberror.
std::unique_ptr<connection> connect(const std::string& url);
// The URL without its password, for messages.
std::string redacted(const std::string& url);

// Connections lent to threads, opened when none is free.
class pool {
public:
    explicit pool(std::string url) : address(std::move(url)) {}
    // A connection, given back by its handle's end unless it has broken.
    class lease {
    public:
        lease(pool& owner, std::unique_ptr<connection> c) : from(&owner), held(std::move(c)) {}
        lease(lease&&) = default;
        ~lease();
        connection& operator*() { return *held; }
        connection* operator->() { return held.get(); }

    private:
        pool* from;
        std::unique_ptr<connection> held;
    };
    lease take();
    // Closes the connections not lent out (after the database went away, they are broken).
    void forgetidle();
    const std::string& url() const { return address; }

private:
    std::string address;
    std::mutex guard;
    std::vector<std::unique_ptr<connection>> idle;
};

// Runs `work` in one write transaction, committed when it returns and
// rolled back when it throws; run again (up to a few times) after a lost race.
void transaction(connection& c, const std::function<void()>& work);

}  // namespace board
