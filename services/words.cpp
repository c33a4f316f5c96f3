/*
 * Checks words by length and characters alone, one helper serving both hash shapes, and shortens
 * long words for messages.
 */
#include "services/words.h"

#include <algorithm>

namespace services {

namespace {

bool lowerhex(const std::string& word, std::size_t length)
{
    // The length is compared first, so a word of another size is never scanned; capitals A to F
    // fail.
    return word.size() == length && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

bool contenthashword(const std::string& word) { return lowerhex(word, contenthashdigits); }

bool formerhashword(const std::string& word) { return lowerhex(word, 16); }

std::string shown(const std::string& word)
{
    constexpr std::size_t longest = 40;
    if (word.size() <= longest) return word;
    // The dots count towards the limit: a word of 41 characters keeps its first 37.
    return word.substr(0, longest - 3) + "...";
}

}  // namespace services
