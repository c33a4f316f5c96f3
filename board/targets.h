// A request's target read as the board reads it: the path split into its
// percent-decoded segments, and the query's names and values.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace board {

struct query {
    std::map<std::string, std::string> values;
    std::string get(const std::string& name, const std::string& otherwise = "") const
    {
        auto at = values.find(name);
        return at == values.end() ? otherwise : at->second;
    }
};

// False when the target is not a path ("/…") or has a bad escape ("%zz").
// "/api/v1/" is read as "/api/v1", and "/" as no segment at all.
bool splittarget(const std::string& target, std::vector<std::string>& segments, query& q);

// A whole number of at most 12 digits from `low` to `high`.
bool wholenumber(const std::string& text, long long low, long long high, long long& into);

// 64 lower-case hexadecimal digits: a SHA-256, or a player's key.
bool sha256like(const std::string& text);

}  // namespace board
