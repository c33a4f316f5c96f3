// EV & NEB: the program's entry. Everything it does is in runprogram().
#include "program.h"

#include <allegro.h>

#include <string>
#include <vector>

int main(int argc, char** argv) { return evneb::runprogram(std::vector<std::string>(argv + 1, argv + argc)); }
END_OF_MAIN()
