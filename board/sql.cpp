#include "board/sql.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_map>

namespace board {

const std::string& row::text(std::size_t i) const
{
    static const std::string none;
    const std::optional<std::string>& c = columns.at(i);
    return c ? *c : none;
}

long long row::number(std::size_t i) const
{
    const std::optional<std::string>& c = columns.at(i);
    return c ? std::atoll(c->c_str()) : 0;
}

std::optional<long long> row::maybe(std::size_t i) const
{
    if (null(i)) return std::nullopt;
    return number(i);
}

namespace {

// ------------------------------------------------------------------ SQLite

class sqliteconnection : public connection {
public:
    explicit sqliteconnection(const std::string& path) : serial(++connections)
    {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw dberror("cannot open the SQLite database " + path + ": " + why, true, false);
        }
        // One writer at a time: the others wait for it rather than fail.
        sqlite3_busy_timeout(db, 10000);
        try {
            if (path != ":memory:") walmode();
            run("PRAGMA foreign_keys=ON", {});
            run("PRAGMA synchronous=FULL", {});
        } catch (const dberror&) {
            close();
            throw;
        }
    }
    ~sqliteconnection() override { close(); }

    dialect kind() const override { return dialect::sqlite; }
    bool healthy() override { return db != nullptr; }
    void beginwrite() override { run("BEGIN IMMEDIATE", {}); }
    std::string changes() override
    {
        const std::string version = run("PRAGMA data_version", {}).at(0).text(0);
        return "sqlite " + std::to_string(serial) + " " + version + " " + std::to_string(sqlite3_total_changes64(db));
    }
    std::vector<row> query(const std::string& sql, const std::vector<param>& params) override
    {
        return run(sql, params);
    }

private:
    static inline std::atomic<long long> connections{0};
    const long long serial;  // this connection's number in the process
    sqlite3* db = nullptr;
    // The board's statements are a few dozen texts, run again and again:
    // each is prepared once per connection and kept (SQLite prepares one
    // again by itself when the schema changes under it).
    std::unordered_map<std::string, sqlite3_stmt*> prepared;
    static constexpr std::size_t mostprepared = 128;

    // A statement of the text, ready to bind; reset when the handle ends, so
    // that a statement kept holds no read of the database open.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statementfor(const std::string& sql)
    {
        auto found = prepared.find(sql);
        if (found != prepared.end()) {
            sqlite3_clear_bindings(found->second);
            return {found->second, sqlite3_reset};
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
            fail("cannot prepare");
        if (prepared.size() >= mostprepared) return {statement, sqlite3_finalize};
        prepared.emplace(sql, statement);
        return {statement, sqlite3_reset};
    }

    std::vector<row> run(const std::string& sql, const std::vector<param>& params)
    {
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> held = statementfor(sql);
        sqlite3_stmt* statement = held.get();
        for (std::size_t i = 0; i < params.size(); ++i) {
            int at = sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str());
            if (at == 0) continue;  // a parameter the statement does not use
            const param& p = params[i];
            int done = SQLITE_OK;
            switch (p.type) {
            case param::kind::null: done = sqlite3_bind_null(statement, at); break;
            case param::kind::integer: done = sqlite3_bind_int64(statement, at, std::atoll(p.data.c_str())); break;
            case param::kind::text:
                done = sqlite3_bind_text(statement, at, p.data.data(), static_cast<int>(p.data.size()), SQLITE_STATIC);
                break;
            case param::kind::bytes:
                done = sqlite3_bind_blob(statement, at, p.data.data(), static_cast<int>(p.data.size()), SQLITE_STATIC);
                break;
            }
            if (done != SQLITE_OK) fail("cannot bind");
        }
        std::vector<row> rows;
        for (;;) {
            int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) fail("cannot run");
            row r;
            int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    r.columns.emplace_back();
                    continue;
                }
                const void* data = sqlite3_column_blob(statement, c);
                int size = sqlite3_column_bytes(statement, c);
                r.columns.emplace_back(std::string(static_cast<const char*>(data), data ? size : 0));
            }
            rows.push_back(std::move(r));
        }
        return rows;
    }

    // Processes that open a new database at once (a board and its workers):
    // turning it to WAL needs the file alone, and SQLite answers "locked" at
    // once there rather than wait, so this tries again for as long as the
    // busy timeout would have waited.
    void walmode()
    {
        for (int tries = 1;; ++tries) {
            try {
                run("PRAGMA journal_mode=WAL", {});
                return;
            } catch (const dberror& e) {
                if (!e.retry || tries >= 200) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    void close()
    {
        for (auto& [sql, statement] : prepared) sqlite3_finalize(statement);
        prepared.clear();
        sqlite3_close(db);
        db = nullptr;
    }

    [[noreturn]] void fail(const char* doing)
    {
        int code = sqlite3_extended_errcode(db) & 0xff;
        bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        bool gone = code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_READONLY;
        throw dberror(std::string("SQLite ") + doing + ": " + sqlite3_errmsg(db), gone, busy);
    }
};

// -------------------------------------------------------------- PostgreSQL

class postgresconnection : public connection {
public:
    explicit postgresconnection(const std::string& url) : conn(PQconnectdb(url.c_str()))
    {
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            std::string why = conn ? PQerrorMessage(conn) : "out of memory";
            PQfinish(conn);
            conn = nullptr;
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            throw dberror("cannot reach PostgreSQL at " + redacted(url) + ": " + why, true, false);
        }
        // The board's notices (a table that is there already) are not worth a line on stderr.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
    }
    ~postgresconnection() override { PQfinish(conn); }

    dialect kind() const override { return dialect::postgresql; }
    bool healthy() override { return conn && PQstatus(conn) == CONNECTION_OK; }
    void beginwrite() override { query("BEGIN", {}); }
    std::string changes() override
    {
        return "postgresql " + query("SELECT pg_current_wal_lsn()::text", {}).at(0).text(0);
    }

    std::vector<row> query(const std::string& sql, const std::vector<param>& params) override
    {
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const param& p = params[i];
            values[i] = p.type == param::kind::null ? nullptr : p.data.data();
            lengths[i] = static_cast<int>(p.data.size());
            formats[i] = p.type == param::kind::bytes ? 1 : 0;
        }
        PGresult* result = PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                        lengths.data(), formats.data(), 0);
        std::unique_ptr<PGresult, void (*)(PGresult*)> held(result, PQclear);
        ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
            std::string code = state ? state : "";
            std::string why = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            bool gone = PQstatus(conn) != CONNECTION_OK || code.compare(0, 2, "08") == 0 ||
                        code.compare(0, 3, "57P") == 0 || code == "53300";
            bool race = code == "40001" || code == "40P01";
            throw dberror("PostgreSQL: " + why, gone, race);
        }
        std::vector<row> rows;
        int count = PQntuples(result), columns = PQnfields(result);
        for (int t = 0; t < count; ++t) {
            row r;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, t, c)) {
                    r.columns.emplace_back();
                    continue;
                }
                const char* text = PQgetvalue(result, t, c);
                if (PQftype(result, c) == byteaoid) {
                    std::size_t size = 0;
                    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                    if (!raw) throw dberror("PostgreSQL: cannot read bytes", false, false);
                    r.columns.emplace_back(std::string(reinterpret_cast<const char*>(raw), size));
                    PQfreemem(raw);
                } else {
                    r.columns.emplace_back(std::string(text, PQgetlength(result, t, c)));
                }
            }
            rows.push_back(std::move(r));
        }
        return rows;
    }

private:
    static constexpr Oid byteaoid = 17;
    PGconn* conn = nullptr;
};

}  // namespace

std::unique_ptr<connection> connect(const std::string& url)
{
    if (url.compare(0, 7, "sqlite:") == 0) return std::make_unique<sqliteconnection>(url.substr(7));
    return std::make_unique<postgresconnection>(url);
}

std::string redacted(const std::string& url)
{
    // postgresql://user:secret@host/db → postgresql://user@host/db
    std::size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        std::size_t at = url.find('@', scheme + 3);
        std::size_t colon = url.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            return url.substr(0, colon) + url.substr(at);
        return url;
    }
    // host=… password=… → the password word left out
    std::string out;
    std::size_t from = 0;
    while (from < url.size()) {
        std::size_t end = url.find(' ', from);
        std::string word = url.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (word.compare(0, 9, "password=") != 0) out += (out.empty() ? "" : " ") + word;
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

pool::lease::~lease()
{
    if (!held || !held->healthy()) return;
    std::lock_guard<std::mutex> lock(from->guard);
    from->idle.push_back(std::move(held));
}

pool::lease pool::take()
{
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!idle.empty()) {
            std::unique_ptr<connection> c = std::move(idle.back());
            idle.pop_back();
            return lease(*this, std::move(c));
        }
    }
    return lease(*this, connect(address));
}

void pool::forgetidle()
{
    std::vector<std::unique_ptr<connection>> gone;
    std::lock_guard<std::mutex> lock(guard);
    gone.swap(idle);
}

void transaction(connection& c, const std::function<void()>& work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            c.beginwrite();
            try {
                work();
                c.query("COMMIT");
                return;
            } catch (...) {
                try {
                    c.query("ROLLBACK");
                } catch (const dberror&) {}
                throw;
            }
        } catch (const dberror& e) {
            if (!e.retry || attempt >= 5) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        }
    }
}

}  // namespace board
