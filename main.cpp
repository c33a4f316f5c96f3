// EV & NEB: the program's entry. Everything it does is in runprogram().
#include "program.h"
#include "services/scores.h"

#include <allegro.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The high-score table's runs are verified by this very program, with --verify.
    std::error_code error;
    services::setverifier(std::filesystem::read_symlink("/proc/self/exe", error).string());
    try {
        return evneb::runprogram(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // Never an abort: whatever got this far is named, and the program ends.
        std::fprintf(stderr, "EV & NEB: %s\n", e.what());
        return 1;
    }
}
END_OF_MAIN()
