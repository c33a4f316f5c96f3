// replay STAGE < script
// Plays stage STAGE (1 to 4) headless from its intro on a script of one line
// per loop iteration (the keys held: L R U E Y N) and prints the state after
// the intro and after every iteration as one JSON object per line.
#include "platform/platform.h"
#include "tools/scripted.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    int number = argc == 2 ? std::atoi(argv[1]) : 0;
    if (number < 1 || number > 4) {
        std::fprintf(stderr, "usage: replay STAGE < script   (STAGE is 1 to 4)\n");
        return 2;
    }
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "replay: %s\n", problem.c_str());
        return 1;
    }
    evneb::hero::life = 5;
    evneb::hero::level = number;
    evneb::hero::timebonus = 2000;
    try {
        evneb::playscript(number, evneb::readscript(std::cin),
                          [](const evneb::snapshot& s) { std::cout << evneb::tojson(s) << '\n'; });
    } catch (const platform::badpicture& bad) {
        std::fprintf(stderr, "replay: %s in %s is %s\n", bad.file.c_str(), bad.folder.c_str(), bad.reason.c_str());
        platform::stop();
        return 1;
    }
    platform::stop();
    return 0;
}
END_OF_MAIN()
