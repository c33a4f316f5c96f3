// A copy of the board's SQLite database while the board runs, with SQLite's
// online backup: a consistent copy as of one moment, the board's readers
// and its one writer going on meanwhile (the file is in WAL mode), checked
// (PRAGMA quick_check) and then put in place under its name, never over a
// file that is there. A PostgreSQL board is backed up with pg_dump instead
// (docs/board.md says how).
#pragma once

#include <string>

namespace board {

// Copies the database at `url` ("sqlite:PATH") into the new file `to`; false
// with why when it cannot (a PostgreSQL URL, a file there already, an error).
bool backup(const std::string& url, const std::string& to, std::string& problem);

}  // namespace board
