// The words of the game's files as the readers check and quote them, with
// no file, library or platform under them: the stage file and recording
// readers use them wherever they run (the browser too).
#pragma once

#include <cstddef>
#include <string>

namespace services {

// A content hash (services/datafiles.h) has this many hexadecimal digits.
constexpr std::size_t contenthashdigits = 64;

// Whether the word has the shape of a content hash (64 lower-case
// hexadecimal digits), or of a former one (16).
bool contenthashword(const std::string& word);
bool formerhashword(const std::string& word);

// A word of a file as a message quotes it: at most 40 characters, a longer
// one cut with "...".
std::string shown(const std::string& word);

}  // namespace services
