#include "board/targets.h"

#include "board/signing.h"

namespace board {

namespace {

bool percentdecode(const std::string& text, std::string& into, bool plus)
{
    into.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            std::string byte;
            if (i + 2 >= text.size() || !fromhex(text.substr(i + 1, 2), byte)) return false;
            into += byte;
            i += 2;
        } else {
            into += plus && c == '+' ? ' ' : c;
        }
    }
    return true;
}

}  // namespace

bool splittarget(const std::string& target, std::vector<std::string>& segments, query& q)
{
    std::size_t mark = target.find('?');
    std::string path = target.substr(0, mark);
    if (path.empty() || path[0] != '/') return false;
    std::size_t from = 1;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        std::string segment, decoded;
        segment = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!percentdecode(segment, decoded, false)) return false;
        if (!decoded.empty() || slash != std::string::npos) segments.push_back(decoded);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    // "/api/v1/" is "/api/v1".
    if (!segments.empty() && segments.back().empty()) segments.pop_back();
    if (mark == std::string::npos) return true;
    std::string rest = target.substr(mark + 1);
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t amp = rest.find('&', at);
        std::string pair = rest.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            std::string key, value;
            if (!percentdecode(pair.substr(0, eq), key, true)) return false;
            if (eq != std::string::npos && !percentdecode(pair.substr(eq + 1), value, true)) return false;
            q.values[key] = value;
        }
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return true;
}

bool wholenumber(const std::string& text, long long low, long long high, long long& into)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    into = std::stoll(text);
    return into >= low && into <= high;
}

bool sha256like(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace board
