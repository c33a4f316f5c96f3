/*
 * Copies a SQLite database into a name not yet taken. The pages go from the source, opened
 * read-only, into a ".part" file beside the target; that file is switched out of WAL mode,
 * checked, and only then linked under its final name. Each of these steps runs only if the one
 * before it succeeded, and the part file is removed at the end either way.
 */
#include "board/backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace board {

namespace {

using database = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

database open(const std::string& path, int flags, std::string& problem)
{
    // SQLite can hand back a handle even when opening fails: it holds the error text and must
    // still be closed, and closing a null one does nothing.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        problem = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return {nullptr, sqlite3_close};
    }
    // The board's one writer holds its lock for a transaction's length: wait for it.
    sqlite3_busy_timeout(db, 10000);
    return {db, sqlite3_close};
}

bool copy(sqlite3* from, sqlite3* into, std::string& problem)
{
    sqlite3_backup* b = sqlite3_backup_init(into, "main", from, "main");
    if (!b) {
        problem = std::string("cannot start the backup: ") + sqlite3_errmsg(into);
        return false;
    }
    // Every page in one step: one read of the database as of one moment.
    int step = SQLITE_OK;
    // Busy and locked are the results worth another try: up to 100 of them with 100 ms after each,
    // about 10 s besides SQLite's own waiting.
    for (int tries = 0; tries < 100; ++tries) {
        step = sqlite3_backup_step(b, -1);
        if (step != SQLITE_BUSY && step != SQLITE_LOCKED) break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(b);
    if (step != SQLITE_DONE) {
        problem = std::string("the backup failed: ") + sqlite3_errstr(step);
        return false;
    }
    return true;
}

bool checked(sqlite3* db, std::string& problem)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK) {
        problem = std::string("cannot check the copy: ") + sqlite3_errmsg(db);
        return false;
    }
    // A sound database gives the one row "ok"; without a row the verdict stays empty and counts as
    // a failure.
    std::string verdict;
    if (sqlite3_step(statement) == SQLITE_ROW)
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    if (verdict != "ok") problem = "the copy does not check out: " + verdict;
    return verdict == "ok";
}

}  // namespace

bool backup(const std::string& url, const std::string& to, std::string& problem)
{
    if (url.compare(0, 7, "sqlite:") != 0) {
        problem = "the board's database is PostgreSQL: back it up with pg_dump (pg_dump -Fc DATABASE > FILE)";
        return false;
    }
    const std::string from = url.substr(7);
    std::error_code error;
    if (std::filesystem::exists(to, error) || error) {
        problem = to + " is there already; a backup never goes over a file";
        return false;
    }
    if (!std::filesystem::is_regular_file(from, error)) {
        problem = "there is no database at " + from;
        return false;
    }
    // A part file left by an interrupted backup would otherwise be opened as the destination.
    const std::string part = to + ".part";
    std::filesystem::remove(part, error);
    bool good = false;
    {
        // Both handles close at the end of this block, before the file gets its final name.
        database source = open(from, SQLITE_OPEN_READONLY, problem);
        database copyto =
            source ? open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, problem) : database{nullptr, sqlite3_close};
        // The copy stands alone: one file, not in WAL mode.
        good = source && copyto && copy(source.get(), copyto.get(), problem) &&
               sqlite3_exec(copyto.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK &&
               checked(copyto.get(), problem);
    }
    // link() puts it in place only where nothing is.
    if (good && link(part.c_str(), to.c_str()) != 0) {
        problem = "cannot put the copy in place as " + to;
        good = false;
    }
    // After link() the file has two names and this drops the spare; after a failure it deletes the
    // unfinished copy.
    std::filesystem::remove(part, error);
    return good;
}

}  // namespace board
