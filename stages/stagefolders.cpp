#include "stages/stages.h"

#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "stages/runner.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace evneb {

std::string stagepicture(const std::string& name, const std::string& folder)
{
    std::error_code error;
    // Whatever stands beside the stage file under the picture's name is its
    // picture, to be read or refused by name (a link or a FIFO there is not
    // passed by for the game's own).
    if (!folder.empty() && services::namedthere(folder, name + ".bmp")) {
        std::filesystem::path beside =
            std::filesystem::absolute(std::filesystem::path(folder) / (name + ".bmp"), error);
        if (!error) return beside.string();
    }
    return "data/" + name + ".bmp";
}

std::string picturetrouble(const std::string& picture, const std::string& folder, const std::string& problem)
{
    const std::string path = stagepicture(picture, folder);
    const std::string file = picture + ".bmp";
    if (path.compare(0, 5, "data/") != 0) return "the picture " + path + " beside the stage file is " + problem;
    if (problem == "missing" && !folder.empty())
        return "the picture " + file + " is neither beside the stage file (in " + folder +
               ") nor in the data folder (" + services::datafolder() + ")";
    return "the picture " + file + " in the data folder (" + services::datafolder() + ") is " + problem;
}

void checkpictures(const services::stagefile& file, const std::string& text, const std::string& name,
                   const std::string& folder)
{
    std::vector<std::string> named = {file.background, file.stagecard, file.levelcard};
    for (const services::stageobject& o : file.objects) named.push_back(o.picture);
    std::map<std::string, std::string> problems;
    for (const std::string& picture : named)
        if (!picture.empty() && !problems.count(picture))
            problems[picture] = services::pictureproblem(stagepicture(picture, folder));
    // The lines that name pictures, in the file's order: a setting's words
    // or an object's last word.
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) words.push_back(word);
        if (words.size() < 2 || words[0][0] == '#') continue;
        const bool setting = words[0] == "background" || words[0] == "cards";
        for (std::size_t i = setting ? 1 : words.size() - 1; i < words.size(); ++i) {
            auto found = problems.find(words[i]);
            if (found == problems.end() || found->second.empty()) continue;
            throw services::badstagefile(name, number, words[i], picturetrouble(words[i], folder, found->second));
        }
    }
}

std::string campaignstagefile(int number)
{
    return services::datafolder() + "/stages/stage" + std::to_string(number) + ".stage";
}

stage makestage(int number) { return buildstage(services::loadstagefile(campaignstagefile(number))); }

namespace {

// Every attempt starts from the stage's own layout: a fresh set of objects.
void playstage(int number)
{
    stage s = makestage(number);
    runstage(s);
}

}  // namespace

void stg1() { playstage(1); }
void stg2() { playstage(2); }
void stg3() { playstage(3); }
void stg4() { playstage(4); }

void playstagefile(const services::stagefile& file, const std::string& folder, const std::string& parline)
{
    stage s = buildstage(file, folder);
    s.parline = parline;
    runstage(s);
}

}  // namespace evneb
