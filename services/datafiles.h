// The game's data files: where they are, and the checks both the picture
// and the sound loaders make before trusting the library's readers.
#pragma once

#include <cstdint>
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
// The content hash of the file at `path`, "" when it cannot be read.
std::string filehash(const std::string& path);
// The hash earlier builds named files by: 64-bit FNV-1a over the bytes, as
// 16 hexadecimal digits. Read, never written.
std::string formerhash(const std::string& bytes);
// Whether `hash`, a content hash or a former one (told apart by their
// lengths), is the hash of `bytes`.
bool hashof(const std::string& hash, const std::string& bytes);
// Whether the word has the shape of a content hash, or of a former one.
bool contenthashword(const std::string& word);
bool formerhashword(const std::string& word);

// A file's bytes, when it is a file of at most `largest` bytes that can be
// read; otherwise false, with why in `problem` ("missing", "not a file",
// "too large", "unreadable").
bool readbytes(const std::string& path, std::uintmax_t largest, std::string& bytes, std::string& problem);

// Writes the whole text beside the file, then renames it over the file, so
// the file is always either the old one or the new one; makes its folder
// when it is missing. False, with why in `problem`, when it cannot.
bool writewhole(const std::string& path, const std::string& text, std::string& problem);

}  // namespace services
