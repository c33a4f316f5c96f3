// The game's data files: where they are, and the checks both the picture
// and the sound loaders make before trusting the library's readers; the one
// way a file is read when another file names it (a stranger's stage folder
// may hold anything under any name), and the one way a file the player owns
// is written.
#pragma once

#include "services/words.h"

#include <cstdint>
#include <functional>
#include <string>

namespace services {

// The folder the pictures and sounds are read from: "data" beside the
// program, wherever it is started from.
std::string datafolder();
// Points every reader at another data folder ("" for the usual one; tests and tools).
void setdatafolder(const std::string& folder);

// The game names its files "data/NAME"; they are read from the data folder.
// A whole path (from /) is read where it points.
std::string datapath(const std::string& name);

// Why a file cannot be read at all ("missing", "not a file", "unreadable",
// "empty"), or "" with its size in `size`.
std::string fileproblem(const std::string& path, std::uintmax_t& size);

// The little-endian number in `count` bytes.
std::uint32_t little(const unsigned char* bytes, int count);

// A file's content hash: the SHA-256 of its bytes, as 64 lower-case
// hexadecimal digits. It names stage files and runs wherever they are kept
// or sent, so it must resist a made collision.
std::string contenthash(const std::string& bytes);
// The content hash of the file at `path`, read as readbytes() reads it (at
// most `largest` bytes: a larger file is never read); "" when it cannot be read.
std::string filehash(const std::string& path, std::uintmax_t largest = 16 * 1024 * 1024);
// The hash earlier builds named files by: 64-bit FNV-1a over the bytes, as
// 16 hexadecimal digits. Read, never written.
std::string formerhash(const std::string& bytes);
// Whether `hash`, a content hash or a former one (told apart by their
// lengths), is the hash of `bytes`.
bool hashof(const std::string& hash, const std::string& bytes);

// ---- Reading

// A file's bytes, through one open: only a regular file (a FIFO, a device or
// a folder is refused at once, never waited on) of at most `largest` bytes (a
// larger one is refused before a byte is read). False with why in `problem`:
// "missing", "not a file", "too large", "unreadable".
bool readbytes(const std::string& path, std::uintmax_t largest, std::string& bytes, std::string& problem);

// Why `name`, as one file gives it to name another, names no file of a
// folder: "" for a file's own name (not empty, no "/", not "." or "..").
std::string nameproblem(const std::string& name);
// A file that another file names (a table's run, a stage's picture, the
// stage a recording plays), looked for in `folder` alone: `name` must be a
// file's own name, and the file itself is never a link (one is refused as
// "a link, which the game does not follow"); then read as readbytes() reads.
bool readnamed(const std::string& folder, const std::string& name, std::uintmax_t largest, std::string& bytes,
               std::string& problem);
// Whether `folder` holds anything at all called `name` (a link, a FIFO, a
// folder), so that a search stops at what is there instead of passing it by.
bool namedthere(const std::string& folder, const std::string& name);

// ---- Writing

// Writes the whole text to a temporary file of its own beside the file
// (created new, never an existing name, never through a link), syncs it and
// renames it over the file, so the file is always either the old one or the
// new one; a link in the file's place is replaced, the folder's own links are
// kept. Makes the folder when it is missing. False, with why in `problem`,
// when it cannot (the temporary is removed).
bool writewhole(const std::string& path, const std::string& text, std::string& problem);
// Removes a file (a link itself, never what it points at). False with why.
bool removefile(const std::string& path, std::string& problem);
// Whether `name` is one of writewhole()'s temporaries left by a program
// that is no longer running (a crash, a kill), which the next start removes.
bool lefttemporary(const std::string& name);
// Whether the process is running.
bool running(long pid);
// Removes writewhole()'s leftover temporaries from `folder` (not its subfolders).
void removeleftovers(const std::string& folder);

// ---- Faults, for tests

// Every step that changes a file goes past this hook first, when one is set:
// making a temporary, writing it, syncing it, renaming it into place,
// removing a file. The hook returns false to fail the step as a full disk
// or a failing disk would; it may throw to stop the program there, as a kill
// would (nothing after it happens). Empty: no hook.
enum class filestep { create, write, sync, rename, remove };
using filehook = std::function<bool(filestep step, const std::string& path)>;
void setfilehook(filehook hook);
// The hook's verdict on a step (true when there is no hook).
bool filestepgoes(filestep step, const std::string& path);
// Writes all of `bytes` to the open file `fd` (named `path` for the hook);
// false with errno set when it cannot.
bool writeall(int fd, const std::string& bytes, const std::string& path);

}  // namespace services
