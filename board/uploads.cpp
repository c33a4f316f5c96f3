#include "board/uploads.h"

#include "services/stagefiles.h"
#include "shell/gamepictures.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace board {

std::string nameproblem(const std::string& name)
{
    if (name.empty()) return "a name is needed";
    if (name.size() > 12) return "a name is at most 12 characters";
    for (char c : name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ') return "a name has only letters, digits and spaces";
    }
    if (name.front() == ' ' || name.back() == ' ') return "a name does not start or end with a space";
    return "";
}

namespace {

// The code points of valid UTF-8 (no overlong forms, no surrogates); false for invalid.
bool codepoints(const std::string& text, std::vector<unsigned>& into)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + extra >= text.size())) return false;
        unsigned point = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) return false;
            point = point << 6 | (next & 0x3f);
        }
        static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        if (point < least[extra] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
        into.push_back(point);
        i += extra + 1;
    }
    return true;
}

bool invisible(unsigned p)
{
    return p == 0xad || p == 0x34f || p == 0x61c || p == 0x115f || p == 0x1160 || p == 0x180e ||
           (p >= 0x200b && p <= 0x200f) || (p >= 0x202a && p <= 0x202e) || (p >= 0x2060 && p <= 0x206f) ||
           p == 0x3164 || p == 0xfeff || p == 0xffa0 || (p >= 0xfff0 && p <= 0xfffb) || (p >= 0xe0000 && p <= 0xe007f);
}

}  // namespace

std::string textproblem(const std::string& text, std::size_t most)
{
    if (text.size() > most) return "it is longer than " + std::to_string(most) + " bytes";
    std::vector<unsigned> points;
    if (!codepoints(text, points)) return "it is not UTF-8";
    for (unsigned p : points) {
        if (p < 0x20 || (p >= 0x7f && p < 0xa0)) return "it holds a control character";
        if (invisible(p)) return "it holds an invisible or direction-changing character";
    }
    return "";
}

stagecheck checkstage(const std::string& bytes)
{
    stagecheck check;
    if (bytes.size() > largeststage) {
        check.problem = "a stage file is at most " + std::to_string(largeststage) + " bytes";
        return check;
    }
    services::stagefile stage;
    try {
        stage = services::readstagefile(bytes, "the stage");
    } catch (const services::badstagefile& bad) {
        check.problem = (bad.line ? "line " + std::to_string(bad.line) + ": " : "") +
                        (bad.word.empty() ? "" : "at '" + bad.word + "': ") + bad.what;
        return check;
    }
    // Only the game's own pictures: an uploaded stage comes without pictures of its own.
    std::vector<std::string> named = {stage.background, stage.stagecard, stage.levelcard};
    for (const services::stageobject& o : stage.objects)
        if (!o.picture.empty()) named.push_back(o.picture);
    for (const std::string& picture : named) {
        const std::string file = "data/" + picture + ".bmp";
        if (std::find(gamepictures.begin(), gamepictures.end(), file) == gamepictures.end()) {
            check.problem = "it names the picture '" + picture + "', which is not one of the game's own";
            return check;
        }
    }
    check.title = stage.title;
    return check;
}

std::string recordedstage(const std::string& recording, std::string& problem)
{
    problem.clear();
    std::istringstream in(recording);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 1, "#") == 0) continue;
        std::istringstream words(line);
        std::string kind, name, hash, more;
        words >> kind;
        if (kind != "stage") return "";
        words >> name >> hash;
        if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
            (words >> more)) {
            problem = "its stage line names the stage by an old hash or a path; record it again with this game";
            return "";
        }
        std::transform(hash.begin(), hash.end(), hash.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? c + 32 : c; });
        return hash;
    }
    return "";
}

}  // namespace board
